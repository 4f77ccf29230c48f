#pragma once
// A question before a step the player cannot take back: coins spent on a
// song or a draw, an advert started for a cat. It says what is bought and
// for how much, and offers the step (Buy, Draw, Watch) and Cancel. One
// dialog lives on the menu scene, found by its name; the step runs only on
// its own button, and a new question replaces one still open. The back key
// cancels it (the open panel's back key handling asks it first).

#include <functional>
#include <string>

#include "platform/object.h"
#include "platform/ui.h"

namespace sc {

class ConfirmDialog : public Component {
public:
    static constexpr const char* NAME = "ConfirmDialog";

    // Set in the scene.
    Ref<Text> question;
    Ref<Text> yesLabel;
    Ref<Button> yes;
    Ref<Button> no;

    // Shows the question; `onYes` runs when the player takes the step.
    void ask(std::string questionText, std::string yesText, std::function<void()> onYes);
    void cancel();
    bool isAsking() const { return gameObject().activeSelf(); }

    // The menu's dialog, or null (then the caller says so in the log).
    static ConfirmDialog* find();

protected:
    void awake() override;

private:
    void confirm();
    std::function<void()> onYes_;
};

}  // namespace sc
