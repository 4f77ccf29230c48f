/*
 * Does the costly work once and keeps what is left per frame to plain texture copies. The
 * constructor sorts the items, paints the static ones into the backdrop and turns the labels into
 * textures; frame() then moves the falling items and copies everything in order. Two caches stand
 * behind it: upright sprites by file and size, and turned or mirrored copies by the upright
 * texture they came from. Both fill on first use, so the first frames cost more than later ones.
 * Check ok() after construction, before any call of frame().
 */
#pragma once
// A minimal SDL program that draws a scene as cheaply as plain SDL can, the
// reference that bench_render sets the engine's frame against: its own
// offscreen window with the software renderer, every texture made once at
// the output size it is drawn at, and the two caching tricks the engine
// uses in software (the static sprites drawn once into a backdrop, turned or
// mirrored sprites drawn from turns made once per 5 degrees). Each frame it
// moves its falling sprites, copies the backdrop, the moving sprites, the
// texts and the icons, and presents.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace bench {

// Owns the window, the renderer and the textures. The texture pointers in the items are borrowed
// from textures_.
class MinimalRenderer {
public:
    // One sprite, in logical pixels of a 540 x 960 screen (y down).
    struct Item {
        std::string file;                // an SVG
        // Filled by frame() on the first draw of a moving item; static items leave it null, as
        // they are only drawn into the backdrop.
        SDL_Texture* texture = nullptr;  // made once, at the size drawn
        float cx = 0, cy = 0, w = 0, h = 0;
        float angle = 0;  // degrees clockwise
        bool flip = false;
        bool isStatic = false;
        int order = 0;
        float fallSpeed = 0;  // logical pixels a second, down; 0 stands still
        // Applied only while fallSpeed is above 0; an item that stands still keeps its angle.
        float spin = 0;       // degrees a second, clockwise
    };
    struct Label {
        std::string text;
        int size = 0;  // logical pixels
        float cx = 0, cy = 0;
    };

    // The width follows from the height at 9:16, so 864 gives 486 and 960 gives 540. If the window
    // or renderer can't be made, the constructor stops early and ok() stays false.
    MinimalRenderer(int height, std::vector<Item> items, std::vector<Label> labels, const std::string& font)
        : items_(std::move(items)) {
        const int width = height * 9 / 16;
        window_ = SDL_CreateWindow("minimal", 0, 0, width, height, 0);
        renderer_ = window_ ? SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        if (!renderer_) {
            return;
        }
        scale_ = static_cast<float>(height) / 960.0f;
        // Both the backdrop loop and frame() walk the items in this order. A stable sort keeps
        // items of equal order as the caller listed them, so overlaps come out the same way.
        // Static items end up under the moving ones whatever their order, since the backdrop is
        // copied first.
        std::stable_sort(items_.begin(), items_.end(),
                         [](const Item& a, const Item& b) { return a.order < b.order; });
        // The backdrop: the static sprites, drawn once.
        backdrop_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
        // From here the copies land in the backdrop, until the target is set back to the window
        // below.
        SDL_SetRenderTarget(renderer_, backdrop_);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        for (Item& it : items_) {
            if (it.isStatic) {
                SDL_Rect dst = rect(it);
                SDL_RenderCopy(renderer_, texture(it.file, dst.w, dst.h), nullptr, &dst);
            }
        }
        SDL_SetRenderTarget(renderer_, nullptr);
        // The backdrop is opaque and as large as the window, so copying it without blending
        // overwrites the last frame and frame() needs no clear.
        SDL_SetTextureBlendMode(backdrop_, SDL_BLENDMODE_NONE);
        // SDL_ttf may already have been started elsewhere in the process; it is started here only
        // if not. Without it there are simply no labels.
        if (TTF_WasInit() || TTF_Init() == 0) {
            for (const Label& l : labels) {
                // A size of 40 at height 864 is 40 * 0.9 = 36 pixels, and its outline below is 36
                // / 14 = 2 pixels. Small texts keep an outline of at least 1.
                const int px = std::max(1, static_cast<int>(std::lround(l.size * scale_)));
                TTF_Font* f = TTF_OpenFont(font.c_str(), px);
                if (!f) {
                    continue;
                }
                const int outline = std::max(1, px / 14);
                SDL_Surface* inner = TTF_RenderUTF8_Blended(f, l.text.c_str(), {0x33, 0x22, 0x22, 255});
                // The fill is rendered before the outline is set, the border after it, from the
                // same open font; swapping the steps would give two thick texts.
                TTF_SetFontOutline(f, outline);
                SDL_Surface* outer = TTF_RenderUTF8_Blended(f, l.text.c_str(), {0xff, 0xfd, 0xf8, 255});
                TTF_CloseFont(f);
                if (inner && outer) {
                    SDL_SetSurfaceBlendMode(inner, SDL_BLENDMODE_BLEND);
                    // The outlined text is larger by the outline on the left and top, so the fill
                    // is shifted by that much to sit in the middle of its border.
                    SDL_Rect at{outline, outline, inner->w, inner->h};
                    SDL_BlitSurface(inner, nullptr, outer, &at);
                    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, outer);
                    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                    texts_.push_back({t,
                                      {static_cast<int>(std::lround(l.cx * scale_ - outer->w * 0.5f)),
                                       static_cast<int>(std::lround(l.cy * scale_ - outer->h * 0.5f)),
                                       outer->w, outer->h}});
                }
                // The texture holds its own copy of the pixels. SDL accepts null here, so a failed
                // rendering needs no case of its own.
                SDL_FreeSurface(inner);
                SDL_FreeSurface(outer);
            }
        }
    }
    // Textures go before their renderer, because destroying a renderer frees its textures too and
    // a later call would touch freed memory. Slots of turns that were not drawn are null and are
    // skipped.
    ~MinimalRenderer() {
        for (auto& [key, t] : textures_) {
            SDL_DestroyTexture(t);
        }
        for (auto& [key, turns] : turns_) {
            for (SDL_Texture* t : turns) {
                if (t) {
                    SDL_DestroyTexture(t);
                }
            }
        }
        for (auto& t : texts_) {
            SDL_DestroyTexture(t.texture);
        }
        if (backdrop_) {
            SDL_DestroyTexture(backdrop_);
        }
        if (renderer_) {
            SDL_DestroyRenderer(renderer_);
        }
        if (window_) {
            SDL_DestroyWindow(window_);
        }
    }
    // A copy would destroy the same SDL objects a second time.
    MinimalRenderer(const MinimalRenderer&) = delete;
    MinimalRenderer& operator=(const MinimalRenderer&) = delete;

    bool ok() const { return renderer_ != nullptr; }

    void frame(double seconds) {
        const float dt = static_cast<float>(seconds);
        SDL_RenderCopy(renderer_, backdrop_, nullptr, nullptr);
        for (Item& it : items_) {
            if (it.isStatic) {
                continue;
            }
            if (it.fallSpeed > 0.0f) {
                it.cy += it.fallSpeed * dt;
                // 990 is 30 logical pixels below the screen and -30 is as far above it, so a
                // sprite up to 60 high leaves and comes back out of sight.
                if (it.cy > 990.0f) {
                    it.cy = -30.0f;
                    it.cx = std::uniform_real_distribution<float>(30.0f, 510.0f)(random_);
                }
                it.angle += it.spin * dt;
            }
            const SDL_Rect dst = rect(it);
            if (!it.texture) {
                it.texture = texture(it.file, dst.w, dst.h);
            }
            SDL_Texture* tex = it.texture;
            // The nearest 5 degree step, brought into 0 to 71. The second modulo is needed because
            // % keeps the sign: -7 degrees rounds to step -1, then -1 + 72 = 71, which is 355
            // degrees.
            const int step = ((static_cast<int>(std::lround(it.angle / 5.0f)) % 72) + 72) % 72;
            if (step == 0 && !it.flip) {
                SDL_RenderCopy(renderer_, tex, nullptr, &dst);
                continue;
            }
            SDL_Texture* turn = turned(tex, step, it.flip);
            int bw = 0;
            int bh = 0;
            SDL_QueryTexture(turn, nullptr, nullptr, &bw, &bh);
            // The turned texture is larger than the sprite, so it is centred on the sprite's
            // rectangle, not drawn from its corner.
            const SDL_Rect box{dst.x + (dst.w - bw) / 2, dst.y + (dst.h - bh) / 2, bw, bh};
            SDL_RenderCopy(renderer_, turn, nullptr, &box);
        }
        for (const auto& t : texts_) {
            SDL_RenderCopy(renderer_, t.texture, nullptr, &t.at);
        }
        SDL_RenderPresent(renderer_);
    }

private:
    // Rounds the edges, not the size, so sprites that touch in logical pixels also touch on
    // screen. The size may therefore change by a pixel as an item moves: 29.7 pixels wide covers
    // 29 or 30. It is at least 1 by 1.
    SDL_Rect rect(const Item& it) const {
        const int left = static_cast<int>(std::lround((it.cx - it.w * 0.5f) * scale_));
        const int top = static_cast<int>(std::lround((it.cy - it.h * 0.5f) * scale_));
        const int right = static_cast<int>(std::lround((it.cx + it.w * 0.5f) * scale_));
        const int bottom = static_cast<int>(std::lround((it.cy + it.h * 0.5f) * scale_));
        return {left, top, std::max(1, right - left), std::max(1, bottom - top)};
    }
    SDL_Texture* texture(const std::string& file, int w, int h) {
        const std::string key = file + "@" + std::to_string(w) + "x" + std::to_string(h);
        auto it = textures_.find(key);
        if (it != textures_.end()) {
            return it->second;
        }
        SDL_Texture* t = nullptr;
        if (SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb")) {
            if (SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h)) {
                t = SDL_CreateTextureFromSurface(renderer_, s);
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
                SDL_FreeSurface(s);
            }
            // The SVG loader leaves the stream open, so it is closed here whether or not loading
            // worked.
            SDL_RWclose(rw);
        }
        // A failure is stored as null too, so a missing file is not opened again on each lookup.
        return textures_[key] = t;
    }
    SDL_Texture* turned(SDL_Texture* tex, int step, bool flip) {
        // A reference into the cache, so the assignment at the end fills the slot. Step 71
        // mirrored is slot 71 * 2 + 1 = 143, the last of 144.
        SDL_Texture*& cached = turns_[tex][static_cast<std::size_t>(step * 2 + (flip ? 1 : 0))];
        if (cached) {
            return cached;
        }
        int tw = 0;
        int th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        const double a = step * 5.0 * M_PI / 180.0;
        // The box around the turned sprite plus a spare transparent pixel on each side. For 60 x
        // 60 at 45 degrees it is 84.85, rounded up to 85, plus 2 = 87.
        const int bw =
            static_cast<int>(std::ceil(std::abs(tw * std::cos(a)) + std::abs(th * std::sin(a)))) + 2;
        const int bh =
            static_cast<int>(std::ceil(std::abs(tw * std::sin(a)) + std::abs(th * std::cos(a)))) + 2;
        SDL_Texture* out =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, bw, bh);
        SDL_SetTextureBlendMode(out, SDL_BLENDMODE_BLEND);
        SDL_SetRenderTarget(renderer_, out);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        // Copies colour and alpha as they are. Blending onto the transparent target would multiply
        // the colours by alpha here and again when the turn is drawn, darkening soft edges. The
        // mode is put back below because frame() also draws this texture directly.
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
        const SDL_Rect dst{(bw - tw) / 2, (bh - th) / 2, tw, th};
        SDL_RenderCopyEx(renderer_, tex, nullptr, &dst, step * 5.0, nullptr,
                         flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        // turned() is called in the middle of frame(), whose next copies must go to the window
        // again.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        return cached = out;
    }

    struct Text {
        SDL_Texture* texture;
        SDL_Rect at;
    };
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* backdrop_ = nullptr;
    // Window pixels per logical pixel: 0.9 for a height of 864.
    float scale_ = 1.0f;
    std::vector<Item> items_;
    std::vector<Text> texts_;
    std::map<std::string, SDL_Texture*> textures_;
    // The key is the upright texture, which already stands for one file at one size.
    std::unordered_map<SDL_Texture*, std::array<SDL_Texture*, 144>> turns_;  // 72 turns, plain and mirrored
    // A fixed seed, so the columns where sprites come back repeat from run to run.
    std::mt19937 random_{7};
};

}  // namespace bench
