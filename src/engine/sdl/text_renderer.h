#pragma once
// Text through SDL2_ttf, with a font that has Latin and Hangul glyphs (the
// Nanum fonts). Runs are rendered at the output resolution (so text stays
// sharp on a high-DPI screen) and kept by (string, size, colour, outline);
// an entry not drawn for a while is dropped, so a changing score does not
// fill memory.

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <string>
#include <unordered_map>

#include "engine/sdl/output_map.h"
#include "engine/sdl/rich_text.h"
#include "platform/sprites.h"
#include "platform/ui.h"

namespace sc::detail {

struct TextStyle {
    int fontSize = 36;  // canvas pixels
    Color color;
    TextAlign align = TextAlign::Center;
    bool bold = true;
    Color outline{0, 0, 0, 0};
    bool wrap = false;  // break lines between words to fit the width
    // Typed text: no tags, a word wider than the box breaks between its
    // characters, and what does not fit keeps its end in view (the last
    // lines, or the right end of one line) instead of spilling out.
    bool typed = false;
};

class TextRenderer {
public:
    explicit TextRenderer(SDL_Renderer* renderer);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    bool hasFont() const { return !fontFile_.empty(); }

    // Draws text in a rectangle of logical pixels, centred vertically and
    // aligned as the style says. `unitPixels` is logical pixels per canvas
    // unit, `output` where logical pixels lie on the output (runs are
    // rasterised for it and, at the object's own scale of 1 and no turn,
    // copied on whole output pixels, unscaled), `scale` the object's own
    // scale; `alpha` multiplies the colour's. Rotation in degrees clockwise
    // about `pivot` (logical pixels).
    void draw(const std::string& text, const TextStyle& style, const SDL_FRect& rect, float unitPixels,
              const OutputMap& output, float scale, float alpha, float angle, SDL_FPoint pivot);

    // Drops the runs unused for a while. Once a frame.
    void endFrame();

private:
    struct Run {
        SDL_Texture* texture = nullptr;
        int width = 0;  // output pixels
        int height = 0;
        long long lastUsed = 0;
    };
    TTF_Font* font(bool bold, int pixels);
    Run* run(const TextRun& r, const TextStyle& style, int pixels, int outline);

    SDL_Renderer* renderer_;
    std::string fontFile_;
    std::string boldFontFile_;
    std::map<std::pair<bool, int>, TTF_Font*> fonts_;
    std::unordered_map<std::string, Run> runs_;
    long long frame_ = 0;
    bool ttfStarted_ = false;
};

}  // namespace sc::detail
