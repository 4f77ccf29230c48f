#pragma once
// The song panel: the catalogue, the shop and the choice of song. For now
// only the refresh that other parts call after they change the saved game.

#include "platform/object.h"

namespace sc {

class SongManager : public Component {
public:
    // Rebuilds every mark of the song list from the saved game. Before the
    // song panel has started there is no list, and it does nothing.
    static void UpdateButtons();

protected:
    void start() override;
    void onDestroy() override;

private:
    static inline Ref<SongManager> started_;
};

}  // namespace sc
