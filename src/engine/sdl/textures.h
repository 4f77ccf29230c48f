#pragma once
// Sprite textures, loaded through SDL2_image and kept by file. An SVG is
// rasterised at the scale it is drawn at (in steps, so a tween does not
// rasterise it every frame) to stay crisp on a high-DPI screen; a PNG is
// loaded once at its own size.

#include <SDL.h>

#include <string>
#include <unordered_map>

#include "platform/sprites.h"

namespace sc::detail {

class TextureCache {
public:
    explicit TextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture of a sprite drawn at `scale` output pixels per image pixel;
    // null (logged once) when the image cannot be loaded.
    SDL_Texture* get(const Sprite& sprite, float scale);

private:
    SDL_Renderer* renderer_;
    std::unordered_map<std::string, SDL_Texture*> textures_;
};

}  // namespace sc::detail
