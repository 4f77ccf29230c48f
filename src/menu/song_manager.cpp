#include "menu/song_manager.h"

#include "platform/log.h"

namespace sc {

void SongManager::start() { started_ = this; }

void SongManager::onDestroy() {
    if (started_.get() == this) {
        started_ = {};
    }
}

void SongManager::UpdateButtons() {
    if (!started_) {
        return;
    }
    Log::debug("song list: refresh");
}

}  // namespace sc
