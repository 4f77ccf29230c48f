/*
 * Finds or makes the texture for a sprite at the size it is drawn. get() keeps other images under
 * their file name, and SVGs under the file plus either an exact size ("@") or a raster step ("~");
 * asked_ counts the frames an exact size has been wanted before it is rasterised. Use is stamped
 * as frame_ + 1, so 0 marks an entry never tried. endFrame() advances the count and drops what has
 * gone stale.
 */
#include "engine/sdl/textures.h"

#include <SDL_image.h>

#include <cmath>

#include "platform/log.h"

namespace sc::detail {

namespace {

constexpr int STABLE_FRAMES = 3;        // frames at one size before it gets its own raster
constexpr long long KEEP_FRAMES = 600;  // frames a raster stays without use
constexpr int MAX_SIDE = 4096;          // pixels

// The raster scale of an SVG drawn at `scale`: the next step up.
float rasterStep(float scale) {
    constexpr float STEPS[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f};
    for (float s : STEPS) {
        // The 2% slack keeps rounding from pushing a size up a step: 1.01 still uses 1.0, while
        // 1.03 uses 1.5. Above the last step the raster of 4.0 is stretched.
        if (scale <= s * 1.02f) {
            return s;
        }
    }
    return STEPS[std::size(STEPS) - 1];
}

// Whether every pixel of the image is opaque: such a sprite (the room behind
// the stage, the floor) is copied without blending, which the software
// renderer does many times faster.
bool opaque(SDL_Surface* surface) {
    // Converted so that alpha is the top byte of each pixel, whatever the source format. If that
    // fails, the answer is false: blending draws an opaque image correctly too, just slower.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) {
        return false;
    }
    bool all = true;
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h && all; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            if ((row[x] >> 24) != 0xFF) {
                all = false;
                break;
            }
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return all;
}

}  // namespace

TextureCache::~TextureCache() {
    for (auto& [key, e] : textures_) {
        if (e.texture) {
            SDL_DestroyTexture(e.texture);
        }
    }
}

SDL_Texture* TextureCache::load(const Sprite& sprite, int width, int height) {
    SDL_Surface* surface = nullptr;
    bool solid = false;
    if (width > 0) {
        surface = rasters_.load(sprite.file, width, height, solid);
    } else {
        surface = IMG_Load(sprite.file.c_str());
        solid = surface && opaque(surface);
    }
    SDL_Texture* tex = nullptr;
    if (surface) {
        tex = SDL_CreateTextureFromSurface(renderer_, surface);
        SDL_FreeSurface(surface);
    }
    if (tex) {
        SDL_SetTextureBlendMode(tex, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    } else {
        Log::error("sprite \"{}\": {} cannot be drawn: {}", sprite.path, sprite.file, SDL_GetError());
    }
    return tex;
}

SDL_Texture* TextureCache::get(const Sprite& sprite, int width, int height) {
    if (!sprite.file.ends_with(".svg")) {
        auto& e = textures_[sprite.file];
        if (!e.texture && e.lastUsed == 0) {
            e.texture = load(sprite, 0, 0);
        }
        e.lastUsed = frame_ + 1;  // never 0 once tried, so a failure is not retried
        return e.texture;
    }
    width = std::clamp(width, 1, MAX_SIDE);
    height = std::clamp(height, 1, MAX_SIDE);
    const std::string exact = sprite.file + "@" + std::to_string(width) + "x" + std::to_string(height);
    if (auto it = textures_.find(exact); it != textures_.end()) {
        it->second.lastUsed = frame_ + 1;
        return it->second.texture;
    }
    Entry& asked = asked_[exact];
    // Counts once a frame, however often the sprite is drawn in it. A stamp equal to frame_ was
    // made in the previous frame: asked at frame_ 10 it is 11, and at frame_ 11 the run goes on.
    // After a gap the count restarts at 1.
    if (asked.lastUsed != frame_ + 1) {
        asked.framesAsked = asked.lastUsed == frame_ ? asked.framesAsked + 1 : 1;
        asked.lastUsed = frame_ + 1;
    }
    if (asked.framesAsked >= STABLE_FRAMES) {
        // This ends the life of `asked`, which must not be read below.
        asked_.erase(exact);
        Entry& e = textures_[exact];
        e.texture = load(sprite, width, height);
        e.lastUsed = frame_ + 1;
        return e.texture;
    }
    // A sprite 100 wide drawn at 130 has scale 1.3 and gets the 1.5 raster, 150 wide, which the
    // renderer scales down. Without a known width the step is 1.0.
    const float step =
        rasterStep(sprite.pixelWidth > 0 ? static_cast<float>(width) / sprite.pixelWidth : 1.0f);
    const std::string stepped = sprite.file + "~" + std::to_string(step);
    Entry& e = textures_[stepped];
    if (!e.texture && e.lastUsed == 0) {
        e.texture = load(sprite, std::max(1, static_cast<int>(std::lround(sprite.pixelWidth * step))),
                         std::max(1, static_cast<int>(std::lround(sprite.pixelHeight * step))));
    }
    e.lastUsed = frame_ + 1;
    return e.texture;
}

void TextureCache::endFrame() {
    ++frame_;
    std::erase_if(textures_, [this](auto& entry) {
        if (frame_ - entry.second.lastUsed > KEEP_FRAMES) {
            if (entry.second.texture) {
                SDL_DestroyTexture(entry.second.texture);
            }
            return true;
        }
        return false;
    });
    // A gap of one frame already breaks the count, so older entries are of no use; a tween would
    // otherwise leave one behind for each size it passed.
    std::erase_if(asked_, [this](auto& entry) { return frame_ - entry.second.lastUsed > 2; });
}

}  // namespace sc::detail
