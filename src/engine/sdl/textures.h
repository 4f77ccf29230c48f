#pragma once
// Sprite textures, loaded through SDL2_image and kept by file. An SVG is
// rasterised for the size it is drawn at, so it stays crisp on a high-DPI
// screen and the software renderer copies it without scaling: a size drawn
// on a few frames running gets its own raster; a size that keeps changing
// (a tween) uses the nearest raster step up, scaled, so a zoom does not
// rasterise the file every frame. A PNG is loaded once at its own size.
// Rasters not drawn for a while are dropped.

#include <SDL.h>

#include <string>
#include <unordered_map>

#include "engine/sdl/raster_cache.h"
#include "platform/sprites.h"

namespace sc::detail {

class TextureCache {
public:
    // `rasterFolder` keeps SVG rasters across starts.
    TextureCache(SDL_Renderer* renderer, std::filesystem::path rasterFolder)
        : renderer_(renderer), rasters_(std::move(rasterFolder)) {}
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture of a sprite drawn at width x height output pixels; null
    // (logged once) when the image cannot be loaded.
    SDL_Texture* get(const Sprite& sprite, int width, int height);

    // Drops rasters unused for a while. Once a frame.
    void endFrame();

private:
    struct Entry {
        SDL_Texture* texture = nullptr;
        long long lastUsed = 0;
        int framesAsked = 0;  // frames running this exact size was asked for
    };
    SDL_Texture* load(const Sprite& sprite, int width, int height);

    SDL_Renderer* renderer_;
    RasterCache rasters_;
    std::unordered_map<std::string, Entry> textures_;
    std::unordered_map<std::string, Entry> asked_;  // exact SVG sizes not rasterised yet
    long long frame_ = 0;
};

}  // namespace sc::detail
