#pragma once
// A menu panel (songs, characters, store, settings, ranking): shows its
// object exactly while the shell's open panel is this one, and closes it on
// the back key.

#include "menu/master.h"
#include "platform/object.h"

namespace sc {

class Panel : public Component {
public:
    // Set in the scene: the panel this object stands for.
    Master::Panel panelName = Master::Panel::Closed;

    // Closes whichever panel is open. Bound to the close buttons.
    void ClosePanel();
    // Follows the shell's open panel from now on; called at creation, and by
    // the scene for a panel built hidden (whose creation waits for its first
    // showing). Binding twice subscribes once.
    void BindUIControl();

protected:
    void awake() override;
    void update() override;

private:
    bool bound_ = false;
};

}  // namespace sc
