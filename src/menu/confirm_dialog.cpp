/*
 * Drives one pending question: awake wires the two buttons and hides the object, ask fills in the
 * texts and shows it, and either answer hides it again. The step waits in onYes_, which both
 * answers empty, so one question runs its step at most once.
 */
#include "menu/confirm_dialog.h"

#include "platform/scene.h"

namespace sc {

void ConfirmDialog::awake() {
    Ref<ConfirmDialog> self(this);
    if (Button* b = yes.get()) {
        b->onClick += [self] {
            if (self) self->confirm();
        };
    }
    if (Button* b = no.get()) {
        b->onClick += [self] {
            if (self) self->cancel();
        };
    }
    gameObject().setActive(false);
}

void ConfirmDialog::ask(std::string questionText, std::string yesText, std::function<void()> onYes) {
    if (Text* q = question.get()) {
        q->setText(std::move(questionText));
    }
    if (Text* y = yesLabel.get()) {
        y->setText(std::move(yesText));
    }
    onYes_ = std::move(onYes);
    gameObject().setActive(true);
}

void ConfirmDialog::cancel() {
    onYes_ = nullptr;
    gameObject().setActive(false);
}

// The step is moved out and the dialog closed before it runs, so a step that asks a further
// question does not have it wiped or hidden on return.
void ConfirmDialog::confirm() {
    std::function<void()> step = std::move(onYes_);
    onYes_ = nullptr;
    gameObject().setActive(false);
    if (step) {
        step();
    }
}

ConfirmDialog* ConfirmDialog::find() {
    for (int i = 0; i < SceneManager::sceneCount(); ++i) {
        if (GameObject* o = SceneManager::sceneAt(i)->findObject(NAME)) {
            if (auto* d = o->getComponent<ConfirmDialog>()) {
                return d;
            }
        }
    }
    return nullptr;
}

}  // namespace sc
