/*
 * Steps a choice through the buttons, wrapping at both ends, and shows it only by scale, so each
 * change rescales them all.
 */
#include "player/button_keys.h"

namespace sc {

void ButtonKeys::onEnable() {
    chosen_ = 0;
    shownInFrame_ = Time::frameCount();
    mark();
}

void ButtonKeys::onDisable() {
    for (auto& b : buttons) {
        if (b) b->gameObject().setLocalScale({1.0f, 1.0f});
    }
}

void ButtonKeys::update() {
    // An empty list must leave here: the steps below take a remainder by its size.
    if (Time::frameCount() == shownInFrame_ || buttons.empty()) {
        return;
    }
    const int count = static_cast<int>(buttons.size());
    if (Input::keyPressed(Key::Down) || Input::keyPressed(Key::Right)) {
        chosen_ = (chosen_ + 1) % count;
        mark();
    } else if (Input::keyPressed(Key::Up) || Input::keyPressed(Key::Left)) {
        // Adding count first keeps the remainder from going negative: from 0 of 3, (0 + 3 - 1) % 3
        // is 2.
        chosen_ = (chosen_ + count - 1) % count;
        mark();
    } else if (Input::keyPressed(Key::Enter) || Input::keyPressed(Key::Space)) {
        // A null or non-interactable entry can still be chosen; pressing it does nothing.
        if (Button* b = buttons[static_cast<std::size_t>(chosen_)].get(); b && b->interactable()) {
            b->click();
        }
    }
}

void ButtonKeys::mark() {
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
        if (Button* b = buttons[static_cast<std::size_t>(i)].get()) {
            const float s = i == chosen_ ? CHOSEN_SCALE : 1.0f;
            b->gameObject().setLocalScale({s, s});
        }
    }
}

}  // namespace sc
