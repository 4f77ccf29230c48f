#include "menu/panel.h"

#include "menu/confirm_dialog.h"

#include "platform/input.h"

namespace sc {

void Panel::awake() {
    BindUIControl();
    const auto open = Master::openedPanel();
    gameObject().setActive(open && *open == Master::memberName(panelName));
}

void Panel::BindUIControl() {
    if (bound_) {
        return;
    }
    bound_ = true;
    // The handler lives in a static event that outlasts this panel when its
    // scene goes, so it holds a checked reference rather than `this`.
    Ref<Panel> self(this);
    Master::togglePanel += [self](Master::Panel panel) {
        if (Panel* p = self.get()) {
            p->gameObject().setActive(panel == p->panelName);
        }
    };
}

void Panel::update() {
    if (Input::keyPressed(Key::Escape)) {
        // A question over the panel is answered first: the back key cancels it.
        if (ConfirmDialog* dialog = ConfirmDialog::find(); dialog && dialog->isAsking()) {
            dialog->cancel();
            return;
        }
        ClosePanel();
    }
}

void Panel::ClosePanel() { Master::setOpenedPanel(Master::memberName(Master::Panel::Closed)); }

}  // namespace sc
