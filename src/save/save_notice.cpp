/*
 * Subscribes to the data manager's saveFailed on waking; each failure shows the notice and sets
 * hideAt_ afresh, update hides it once that time passes, and onDestroy removes the handler.
 */
#include "save/save_notice.h"

#include "platform/time.h"
#include "save/data_manager.h"

namespace sc {

void SaveNotice::awake() {
    if (GameObject* n = notice.get()) {
        n->setActive(false);
    }
    Ref<SaveNotice> self(this);
    // A manager that is already running wins; the scene's own is the fallback while Instance is
    // still null.
    heard_ = DataManager::Instance() ? Ref<DataManager>(DataManager::Instance()) : manager;
    if (!heard_) {
        return;
    }
    handler_ = heard_->saveFailed.add([self](const std::string&) {
        if (!self || !self->notice) return;
        self->notice->setActive(true);
        self->hideAt_ = Time::realtimeSinceStartup() + SHOW_SECONDS;
    });
}

void SaveNotice::update() {
    if (notice && notice->activeSelf() && Time::realtimeSinceStartup() >= hideAt_) {
        notice->setActive(false);
    }
}

void SaveNotice::onDestroy() {
    if (DataManager* dm = heard_.get()) {
        dm->saveFailed.remove(handler_);
    }
}

}  // namespace sc
