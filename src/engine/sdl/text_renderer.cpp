/*
 * Turns strings into cached textures and copies them to the output. draw() splits the text into
 * lines of runs, measures them through font(), gets their textures from run(), then places the
 * lines in the box. Fonts and rasters are sized in output pixels, the layout in logical pixels.
 * run() stamps a cache entry with the frame counter, which endFrame() advances before it drops
 * stale entries. The renderer has to outlive the object, since the cached textures belong to it.
 */
#include "engine/sdl/text_renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/log.h"

namespace sc::detail {

namespace {

// Lines of typed text: split at line breaks only, no tags.
std::vector<TextLine> plainLines(const std::string& text, int size) {
    // A text with n line breaks gives n + 1 lines: "a\n" becomes "a" and an empty line, which
    // draw() still gives a height.
    std::vector<TextLine> lines;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find('\n', at);
        lines.push_back({{text.substr(at, end == std::string::npos ? std::string::npos : end - at), size}});
        if (end == std::string::npos) {
            return lines;
        }
        at = end + 1;
    }
}

constexpr const char* FONT_DIR = "/usr/share/fonts/truetype/nanum/";
constexpr long long KEEP_FRAMES = 240;  // frames a run stays cached without use

std::string firstFont(std::initializer_list<const char*> names) {
    for (const char* n : names) {
        const std::string f = std::string(FONT_DIR) + n;
        if (std::filesystem::exists(f)) {
            return f;
        }
    }
    return {};
}

SDL_Color toSdl(const Color& c) {
    auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

}  // namespace

TextRenderer::TextRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
    if (TTF_Init() != 0) {
        Log::error("text cannot be drawn: {}", TTF_GetError());
        return;
    }
    ttfStarted_ = true;
    fontFile_ = firstFont({"NanumSquareRoundR.ttf", "NanumGothic.ttf", "NanumBarunGothic.ttf"});
    boldFontFile_ = firstFont({"NanumSquareRoundB.ttf", "NanumGothicBold.ttf", "NanumBarunGothicBold.ttf"});
    // Each weight falls back on the other, so either both names end up set or both empty, and
    // hasFont() can test the regular one alone.
    if (boldFontFile_.empty()) {
        boldFontFile_ = fontFile_;
    }
    if (fontFile_.empty()) {
        fontFile_ = boldFontFile_;
    }
    if (fontFile_.empty()) {
        Log::error("text cannot be drawn: no font in {} (install fonts-nanum)", FONT_DIR);
    }
}

TextRenderer::~TextRenderer() {
    for (auto& [key, r] : runs_) {
        SDL_DestroyTexture(r.texture);
    }
    // Fonts have to be closed before TTF_Quit; a null entry is a size that failed to open.
    for (auto& [key, f] : fonts_) {
        if (f) {
            TTF_CloseFont(f);
        }
    }
    if (ttfStarted_) {
        TTF_Quit();
    }
}

TTF_Font* TextRenderer::font(bool bold, int pixels) {
    const auto key = std::pair{bold, pixels};
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        return it->second;
    }
    const std::string& file = bold ? boldFontFile_ : fontFile_;
    TTF_Font* f = file.empty() ? nullptr : TTF_OpenFont(file.c_str(), pixels);
    if (!f && !file.empty()) {
        Log::error("font {}: {}", file, TTF_GetError());
    }
    // A failure is stored as null too, so it is tried and logged once per weight and size, not on
    // every draw.
    fonts_[key] = f;
    return f;
}

TextRenderer::Run* TextRenderer::run(const TextRun& r, const TextStyle& style, int pixels, int outline) {
    // The text's own alpha stays out of the raster and the key: draw() applies it to the texture,
    // so a fade reuses one entry. The outline's alpha is rendered in and is therefore part of the
    // key.
    Color opaque = style.color;
    opaque.a = 1.0f;
    const SDL_Color c = toSdl(opaque);
    const SDL_Color o = toSdl(style.outline);
    std::string key = r.text;
    key += '\x1f';
    key += std::to_string(pixels) + (style.bold ? "b" : "r") + std::to_string(outline);
    for (Uint8 v : {c.r, c.g, c.b, o.r, o.g, o.b, o.a}) {
        key += static_cast<char>(v);
    }
    if (auto it = runs_.find(key); it != runs_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    TTF_Font* f = font(style.bold, pixels);
    if (!f) {
        return nullptr;
    }
    SDL_Surface* inner = TTF_RenderUTF8_Blended(f, r.text.c_str(), c);
    if (!inner) {
        return nullptr;
    }
    SDL_Surface* surface = inner;
    // The outlined raster is larger by `outline` pixels on each side, so the plain glyphs go on it
    // at (outline, outline). The font is shared through fonts_: left set, its outline would show
    // in later measuring and plain text. If the outline fails, the plain glyphs are used alone.
    if (outline > 0) {
        TTF_SetFontOutline(f, outline);
        SDL_Surface* outer = TTF_RenderUTF8_Blended(f, r.text.c_str(), o);
        TTF_SetFontOutline(f, 0);
        if (outer) {
            SDL_SetSurfaceBlendMode(inner, SDL_BLENDMODE_BLEND);
            SDL_Rect at{outline, outline, inner->w, inner->h};
            SDL_BlitSurface(inner, nullptr, outer, &at);
            SDL_FreeSurface(inner);
            surface = outer;
        }
    }
    Run out;
    out.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    out.width = surface->w;
    out.height = surface->h;
    out.lastUsed = frame_;
    SDL_FreeSurface(surface);
    if (!out.texture) {
        return nullptr;
    }
    SDL_SetTextureBlendMode(out.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(out.texture, SDL_ScaleModeLinear);
    // draw() holds these pointers while it adds further runs; that works because an unordered_map
    // keeps its elements in place when it grows.
    return &(runs_[key] = out);
}

void TextRenderer::draw(const std::string& text, const TextStyle& style, const SDL_FRect& rect,
                        float unitPixels, const OutputMap& output, float scale, float alpha, float angle,
                        SDL_FPoint pivot) {
    if (text.empty() || !hasFont()) {
        return;
    }
    const float outputScale = output.scale;
    const float toOutput = unitPixels * outputScale;  // output pixels per canvas unit
    auto lines = style.typed ? plainLines(text, style.fontSize) : parseRichText(text, style.fontSize);
    const bool outlined = style.outline.a > 0.0f;
    // With unitPixels 0.5 and an output scale of 2, size 36 is rasterised at 36 output pixels and
    // k is 0.5 at scale 1: a texture 100 wide takes 50 logical pixels. The object's scale changes
    // k, not the raster, so a zoom adds no cache entries.
    const float k = scale / outputScale;  // logical pixels per output pixel of a run
    if (style.wrap && rect.w > 0.0f) {
        lines = wrapLines(lines, rect.w, style.typed, [&](const std::string& t, int size) {
            const int pixels = std::max(1, static_cast<int>(std::lround(size * toOutput)));
            TTF_Font* f = font(style.bold, pixels);
            int w = 0;
            if (!f || TTF_SizeUTF8(f, t.c_str(), &w, nullptr) != 0) {
                return 0.0f;
            }
            // Has to match the outline used in the layout below, or lines would be wrapped to the
            // wrong width: 36 pixels give 36 / 14 = 2, so a text 100 wide counts as 104.
            const int outline = outlined ? std::max(1, pixels / 14) : 0;
            return (w + 2 * outline) * k;
        });
    }

    struct Placed {
        Run* run;
        float x;  // logical pixels from the line's left
        float baseline;
    };
    struct LaidLine {
        std::vector<Placed> runs;
        float width = 0.0f;
        float ascent = 0.0f;
        float height = 0.0f;
    };
    std::vector<LaidLine> laid;
    float total = 0.0f;
    // Everything is measured before anything is drawn, since centring needs the total height and
    // alignment the width of a line. An empty run adds height but no texture, which keeps blank
    // lines open.
    for (const auto& line : lines) {
        LaidLine l;
        for (const auto& r : line) {
            const int pixels = std::max(1, static_cast<int>(std::lround(r.size * toOutput)));
            TTF_Font* f = font(style.bold, pixels);
            if (!f) {
                continue;
            }
            const int outline = outlined ? std::max(1, pixels / 14) : 0;
            l.ascent = std::max(l.ascent, (TTF_FontAscent(f) + outline) * k);
            l.height = std::max(l.height, (TTF_FontLineSkip(f) + 2 * outline) * k);
            Run* run = r.text.empty() ? nullptr : this->run(r, style, pixels, outline);
            if (run) {
                l.runs.push_back({run, l.width, (TTF_FontAscent(f) + outline) * k});
                l.width += run->width * k;
            }
        }
        total += l.height;
        laid.push_back(std::move(l));
    }

    const float a = std::clamp(style.color.a * alpha, 0.0f, 1.0f);
    const bool unscaled = std::abs(scale - 1.0f) < 0.0001f && std::abs(angle) <= 0.01f;
    float y = rect.y + (rect.h - total) * 0.5f;
    std::size_t first = 0;
    if (style.typed && total > rect.h) {
        // The last lines stay in view: lines from the top are left out until
        // the rest fits, and the rest stands at the top of the box.
        float rest = total;
        // Four lines of 40 in a height of 100 go from 160 to 80: two are skipped. The last line is
        // kept even when it is too tall; at 40 in a box of 30 it starts 10 above the top, so its
        // bottom edge stays in view.
        while (first + 1 < laid.size() && rest > rect.h) {
            rest -= laid[first].height;
            ++first;
        }
        y = rect.y + std::min(0.0f, rect.h - rest);
    }
    for (std::size_t i = first; i < laid.size(); ++i) {
        const LaidLine& l = laid[i];
        float x = rect.x;
        if (style.typed && l.width > rect.w) {
            x += rect.w - l.width;  // the end of a full line, where the caret is
        } else if (style.align == TextAlign::Center) {
            x += (rect.w - l.width) * 0.5f;
        } else if (style.align == TextAlign::Right) {
            x += rect.w - l.width;
        }
        for (const auto& p : l.runs) {
            // Runs of a line share a baseline: one with an ascent of 20 beside one of 30 starts 10
            // lower.
            const SDL_FRect dst{x + p.x, y + l.ascent - p.baseline, p.run->width * k, p.run->height * k};
            SDL_SetTextureAlphaMod(p.run->texture, static_cast<Uint8>(std::lround(a * 255.0f)));
            if (unscaled) {
                const SDL_Rect at{static_cast<int>(std::lround(output.outX(dst.x))),
                                  static_cast<int>(std::lround(output.outY(dst.y))), p.run->width,
                                  p.run->height};
                SDL_RenderCopy(renderer_, p.run->texture, nullptr, &at);
                continue;
            }
            // SDL takes the centre relative to the target's top left corner, so the shared pivot
            // is converted for each run and the text turns as one piece.
            const SDL_FRect onOutput = output.out(dst);
            const SDL_FPoint about = output.out(pivot);
            const SDL_FPoint centre{about.x - onOutput.x, about.y - onOutput.y};
            SDL_RenderCopyExF(renderer_, p.run->texture, nullptr, &onOutput, angle, &centre, SDL_FLIP_NONE);
        }
        y += l.height;
    }
}

void TextRenderer::endFrame() {
    ++frame_;
    std::erase_if(runs_, [this](auto& entry) {
        if (frame_ - entry.second.lastUsed > KEEP_FRAMES) {
            SDL_DestroyTexture(entry.second.texture);
            return true;
        }
        return false;
    });
}

}  // namespace sc::detail
