#include "engine/sdl/textures.h"

#include <SDL_image.h>

#include "platform/log.h"

namespace sc::detail {

namespace {

// The raster scale of an SVG drawn at `scale`: the next step up.
float rasterStep(float scale) {
    constexpr float STEPS[] = {0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f};
    for (float s : STEPS) {
        if (scale <= s * 1.02f) {
            return s;
        }
    }
    return STEPS[std::size(STEPS) - 1];
}

}  // namespace

TextureCache::~TextureCache() {
    for (auto& [key, tex] : textures_) {
        if (tex) {
            SDL_DestroyTexture(tex);
        }
    }
}

SDL_Texture* TextureCache::get(const Sprite& sprite, float scale) {
    const bool svg = sprite.file.ends_with(".svg");
    const float step = svg ? rasterStep(scale) : 1.0f;
    std::string key = sprite.file;
    if (svg) {
        key += "@" + std::to_string(step);
    }
    if (auto it = textures_.find(key); it != textures_.end()) {
        return it->second;
    }
    SDL_Surface* surface = nullptr;
    if (svg) {
        if (SDL_RWops* rw = SDL_RWFromFile(sprite.file.c_str(), "rb")) {
            const int w = std::max(1, static_cast<int>(std::lround(sprite.pixelWidth * step)));
            const int h = std::max(1, static_cast<int>(std::lround(sprite.pixelHeight * step)));
            surface = IMG_LoadSizedSVG_RW(rw, w, h);
            SDL_RWclose(rw);
        }
    } else {
        surface = IMG_Load(sprite.file.c_str());
    }
    SDL_Texture* tex = nullptr;
    if (surface) {
        tex = SDL_CreateTextureFromSurface(renderer_, surface);
        SDL_FreeSurface(surface);
    }
    if (tex) {
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    } else {
        Log::error("sprite \"{}\": {} cannot be drawn: {}", sprite.path, sprite.file, SDL_GetError());
    }
    textures_[key] = tex;
    return tex;
}

}  // namespace sc::detail
