#pragma once
// A short notice on screen when the game could not be saved: the player
// learns that progress since the last save may be lost. Shown for a few
// seconds of real time each time a save fails.

#include "platform/event.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace sc {

class DataManager;

class SaveNotice : public Component {
public:
    static constexpr double SHOW_SECONDS = 4.0;
    static constexpr const char* TEXT = "The game could not be saved";

    // Set in the scene: the notice, a child of this object, hidden at first,
    // and the scene's data manager, whose failed saves it shows (the one
    // already running, when an earlier scene started one).
    Ref<GameObject> notice;
    Ref<DataManager> manager;

protected:
    void awake() override;
    void update() override;
    void onDestroy() override;

private:
    double hideAt_ = 0.0;
    Ref<DataManager> heard_;
    Event<const std::string&>::HandlerId handler_ = 0;
};

}  // namespace sc
