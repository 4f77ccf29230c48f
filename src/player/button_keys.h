#pragma once
// Choosing a panel's buttons with keys: the arrow keys (a game controller's
// d-pad) move the choice, Enter or Space (its A button) presses the chosen
// button. The chosen one stands a little larger. Each showing of the panel
// starts at its first button.

#include <vector>

#include "platform/engine.h"

namespace sc {

class ButtonKeys : public Component {
public:
    static constexpr float CHOSEN_SCALE = 1.12f;

    // In the order the keys walk them: Down or Right goes to the next.
    std::vector<Ref<Button>> buttons;
    int chosen() const { return chosen_; }

protected:
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    void mark();
    int chosen_ = 0;
    // A key pressed in the frame that showed the panel was meant for what
    // was there before it.
    long long shownInFrame_ = -1;
};

}  // namespace sc
