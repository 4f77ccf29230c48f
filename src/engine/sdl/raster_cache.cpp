/*
 * Turns an SVG file into an ARGB8888 surface by way of raw pixel files on disk. load hashes the
 * SVG's bytes, builds the cached file's name from that hash and the size, and tries that file
 * first; on a miss it rasterises, converts and writes the file for next time. Errors while writing
 * the cache are swallowed, so they cost time later but not the surface. The only state that
 * changes between calls is checkedSize_, which limits the folder count to the first write.
 */
#include "engine/sdl/raster_cache.h"

#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace sc::detail {

namespace {

namespace fs = std::filesystem;

// Eight bytes with no terminator, hence the memcmp. Change it whenever the layout changes, so that
// older files are refused and made again.
constexpr char MAGIC[8] = {'S', 'C', 'R', 'A', 'S', 'T', '1', '\n'};

// Written and read as it lies in memory: 24 bytes in the machine's own byte order, followed by the
// rows of pixels without padding.
struct Header {
    char magic[8];
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t opaque;
    std::uint32_t reserved;
};

// Needs ARGB8888, where the top byte of each 32-bit pixel is its alpha. Rows are found by pitch,
// which may be more than width * 4.
bool allOpaque(const SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            if ((row[x] >> 24) != 0xFF) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::uint64_t RasterCache::hashOf(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        // Through unsigned char, or bytes above 127 could be sign-extended and change the high
        // bits of the hash too.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

fs::path RasterCache::fileFor(std::uint64_t hash, int width, int height) const {
    char name[64];
    std::snprintf(name, sizeof name, "%016llx-%dx%d.argb", static_cast<unsigned long long>(hash), width,
                  height);
    return folder_ / name;
}

SDL_Surface* RasterCache::read(const fs::path& file, int width, int height, bool& opaque) const {
    std::ifstream in(file, std::ios::binary);
    Header h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof h) || std::memcmp(h.magic, MAGIC, sizeof MAGIC) != 0 ||
        h.width != static_cast<std::uint32_t>(width) || h.height != static_cast<std::uint32_t>(height)) {
        return nullptr;
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        return nullptr;
    }
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    bool whole = true;
    for (int y = 0; y < height && whole; ++y) {
        whole = static_cast<bool>(
            in.read(static_cast<char*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
                    static_cast<std::streamsize>(row)));
    }
    // The file must end right after its last row: a 2x2 raster is 24 + 16 = 40 bytes.
    if (!whole || in.peek() != std::char_traits<char>::eof()) {
        SDL_FreeSurface(s);  // cut short or too long: made again
        return nullptr;
    }
    opaque = h.opaque != 0;
    return s;
}

void RasterCache::write(const fs::path& file, SDL_Surface* s, bool opaque) {
    std::error_code ec;
    // Counted once per RasterCache, before its first write. 4000 entries stay; 4001 empty the
    // folder, which is created again below.
    if (!checkedSize_) {
        checkedSize_ = true;
        int count = 0;
        for (auto it = fs::directory_iterator(folder_, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            ++count;
        }
        if (count > MAX_FILES) {
            fs::remove_all(folder_, ec);
        }
    }
    fs::create_directories(folder_, ec);
    // Written beside it and renamed: a reader never sees half a raster.
    const fs::path part = file.string() + "." + std::to_string(::getpid()) + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        Header h{};
        std::memcpy(h.magic, MAGIC, sizeof MAGIC);
        h.width = static_cast<std::uint32_t>(s->w);
        h.height = static_cast<std::uint32_t>(s->h);
        h.opaque = opaque ? 1 : 0;
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        for (int y = 0; y < s->h; ++y) {
            out.write(static_cast<const char*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
                      static_cast<std::streamsize>(s->w) * 4);
        }
        if (!out) {
            out.close();
            fs::remove(part, ec);
            return;
        }
    }
    fs::rename(part, file, ec);
    if (ec) {
        fs::remove(part, ec);
    }
}

SDL_Surface* RasterCache::load(const std::string& file, int width, int height, bool& opaque) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        return nullptr;
    }
    const fs::path cached = fileFor(hashOf(bytes), width, height);
    if (SDL_Surface* s = read(cached, width, height, opaque)) {
        return s;
    }
    // SDL reads straight from bytes without a copy, so bytes must outlive rw.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* made = rw ? IMG_LoadSizedSVG_RW(rw, width, height) : nullptr;
    if (rw) {
        SDL_RWclose(rw);
    }
    if (!made) {
        return nullptr;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(made, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(made);
    if (!argb) {
        return nullptr;
    }
    opaque = allOpaque(argb);
    // read insists on the size asked for, so a raster of another size would be refused at every
    // later start. It is returned but not kept.
    if (argb->w == width && argb->h == height) {
        write(cached, argb, opaque);
    }
    return argb;
}

}  // namespace sc::detail
