#pragma once
// Where the logical screen (Screen::width() x Screen::height() pixels) lies
// on the renderer's output: scaled by one factor to fit, centred, with bars
// on the sides that do not fit. The scene is drawn straight in output pixels
// through this map, so a sprite rasterised for the size it is drawn at is
// copied pixel for pixel, never stretched on the copy.
//
// The fit follows SDL's own for a renderer's logical size (the same scale,
// bars and rounding), so the pointer positions SDL maps to logical pixels
// land where the scene is drawn.

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace sc::detail {

struct OutputMap {
    float scale = 1.0f;  // output pixels per logical pixel
    int x = 0;           // output pixels left of the logical screen
    int y = 0;           // output pixels above it
    int width = 0;       // output pixels the logical screen covers
    int height = 0;

    // The fit of a logical screen of logicalWidth x logicalHeight on an
    // output of outputWidth x outputHeight pixels.
    static OutputMap fit(int logicalWidth, int logicalHeight, int outputWidth, int outputHeight) {
        OutputMap m;
        if (logicalWidth <= 0 || logicalHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) {
            return m;
        }
        const float want = static_cast<float>(logicalWidth) / static_cast<float>(logicalHeight);
        const float real = static_cast<float>(outputWidth) / static_cast<float>(outputHeight);
        if (std::abs(want - real) < 0.0001f) {
            m.scale = static_cast<float>(outputWidth) / static_cast<float>(logicalWidth);
            m.width = outputWidth;
            m.height = outputHeight;
        } else if (want > real) {  // wider than the output: bars above and below
            m.scale = static_cast<float>(outputWidth) / static_cast<float>(logicalWidth);
            m.width = outputWidth;
            m.height = static_cast<int>(std::floor(static_cast<float>(logicalHeight) * m.scale));
            m.y = (outputHeight - m.height) / 2;
        } else {  // narrower: bars left and right
            m.scale = static_cast<float>(outputHeight) / static_cast<float>(logicalHeight);
            m.height = outputHeight;
            m.width = static_cast<int>(std::floor(static_cast<float>(logicalWidth) * m.scale));
            m.x = (outputWidth - m.width) / 2;
        }
        return m;
    }

    // Output pixels of a logical position, or of a logical length.
    float outX(float logicalX) const { return static_cast<float>(x) + logicalX * scale; }
    float outY(float logicalY) const { return static_cast<float>(y) + logicalY * scale; }
    SDL_FPoint out(SDL_FPoint p) const { return {outX(p.x), outY(p.y)}; }
    SDL_FRect out(const SDL_FRect& r) const { return {outX(r.x), outY(r.y), r.w * scale, r.h * scale}; }
    // A logical rectangle on whole output pixels (its edges rounded, at
    // least one pixel each way): copied there, a texture of its size is
    // not scaled.
    SDL_Rect pixels(const SDL_FRect& r) const {
        const int left = static_cast<int>(std::lround(outX(r.x)));
        const int top = static_cast<int>(std::lround(outY(r.y)));
        const int right = static_cast<int>(std::lround(outX(r.x + r.w)));
        const int bottom = static_cast<int>(std::lround(outY(r.y + r.h)));
        return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
    }
    // The same map drawn into a texture that holds just the logical screen.
    OutputMap withoutBars() const {
        OutputMap m = *this;
        m.x = 0;
        m.y = 0;
        return m;
    }
};

}  // namespace sc::detail
