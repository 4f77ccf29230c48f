#pragma once
// SVG sprites rasterised once and kept across starts. Rasterising an SVG is
// most of what a first frame costs; the pixels of each raster are kept in
// the data folder (cache/sprites/), named by a hash of the SVG's bytes and
// the raster's size, so a changed SVG gets a new raster and a later start
// reads the old one back in a fraction of the time.
//
// A cached file is checked (its header, its size) before it is used; one
// that does not read back is made again and written over. The folder is
// emptied when it holds more than MAX_FILES rasters, so many window sizes
// over time do not fill the disk. Nothing here is needed for the game to
// draw: without a data folder to write to, rasters are made every start.

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sc::detail {

class RasterCache {
public:
    static constexpr int MAX_FILES = 4000;

    // `folder` holds the cached rasters; created when first written.
    explicit RasterCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The SVG file rasterised at width x height pixels (ARGB8888), from the
    // cache or made now; null when the SVG cannot be read or rasterised.
    // `opaque` says whether every pixel is opaque. The caller frees it.
    SDL_Surface* load(const std::string& file, int width, int height, bool& opaque);

    // A 64-bit FNV-1a hash of the bytes: the cache's name for an SVG.
    static std::uint64_t hashOf(std::string_view bytes);

private:
    std::filesystem::path fileFor(std::uint64_t hash, int width, int height) const;
    SDL_Surface* read(const std::filesystem::path& file, int width, int height, bool& opaque) const;
    void write(const std::filesystem::path& file, SDL_Surface* surface, bool opaque);

    std::filesystem::path folder_;
    bool checkedSize_ = false;
};

}  // namespace sc::detail
