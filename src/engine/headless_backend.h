#pragma once
// The backend without a window or sound card: input comes from the script of
// HeadlessControls, the screen is a size, and nothing is drawn.

#include "engine/world.h"

namespace sc::detail {

class HeadlessBackend : public Backend {
public:
    HeadlessBackend(int width, int height) {
        scriptedWidth = width;
        scriptedHeight = height;
    }
    void pollEvents(std::vector<InputEvent>& out) override {
        out.insert(out.end(), scripted.begin(), scripted.end());
        scripted.clear();
    }
    void present(World&) override {}
    int width() const override { return scriptedWidth; }
    int height() const override { return scriptedHeight; }
};

}  // namespace sc::detail
