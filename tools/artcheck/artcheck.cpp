// artcheck: loads SVG art through SDL2_image (nanosvg) and writes PNG contact
// sheets and a mock game scene, so the art can be eyeballed.
//
// Build (by hand, not part of CMake):
//   g++ -std=c++20 -O1 -o /tmp/artcheck tools/artcheck/artcheck.cpp \
//       $(pkg-config --cflags --libs sdl2 SDL2_image)
//
// Usage:
//   artcheck sheet OUT.png COLS SCALE RRGGBB FILE...
//       every FILE drawn at SCALE (1 = native pixels) in a grid.
//   artcheck scene ASSETS_DIR OUT.png
//       a mock game screen (900x1600) built from the stage, cat and object art.
//   artcheck ui ASSETS_DIR OUT.png
//       a mock pause screen: panel, sign, buttons and icons over the room.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A failed load keeps its entry with a null surf, so the sheet still gives that file a cell and
// the grid follows the argument order.
struct Loaded {
    std::string path;
    SDL_Surface* surf = nullptr;
};

// Returns a surface the caller owns, or null after a message on stderr. Converting to one 32-bit
// format lets the pixel loops here and in blitCentred read a pixel as a Uint32 with alpha in the
// top byte. The counts feed only the printed line.
SDL_Surface* loadArgb(const std::string& path, bool verbose) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) {
        std::fprintf(stderr, "FAIL load %s: %s\n", path.c_str(), IMG_GetError());
        return nullptr;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    // Count visible pixels, to catch files that parse but draw nothing.
    long visible = 0;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        // pitch is the row length in bytes and may exceed w * 4, so the offset is added to a byte
        // pointer before the cast to pixels.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) > 16) ++visible;
    }
    // Edge check: opaque pixels on the outermost ring hint at clipped strokes.
    long edge = 0;
    // Corner pixels are counted by both loops: a fully opaque 10x10 image gives 40, though its
    // ring has 36 pixels.
    for (int x = 0; x < s->w; ++x) {
        auto* top = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels));
        auto* bot = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + (s->h - 1) * s->pitch);
        if ((top[x] >> 24) > 128) ++edge;
        if ((bot[x] >> 24) > 128) ++edge;
    }
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        if ((row[0] >> 24) > 128) ++edge;
        if ((row[s->w - 1] >> 24) > 128) ++edge;
    }
    SDL_UnlockSurface(s);
    if (verbose)
        std::printf("%-50s %4dx%-4d visible=%5.1f%% edge_px=%ld%s\n", path.c_str(), s->w, s->h,
                    100.0 * visible / (double(s->w) * s->h), edge, visible == 0 ? "  EMPTY!" : "");
    return s;
}

// rgb is 0xRRGGBB: 0xff8000 splits into 255, 128, 0. The rectangle is overwritten, not blended,
// and comes out opaque.
void fill(SDL_Surface* dst, int x, int y, int w, int h, Uint32 rgb) {
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(dst, &r, SDL_MapRGB(dst->format, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255));
}

// Blit src scaled so that its centre lands at (cx, cy); flip mirrors horizontally.
void blitCentred(SDL_Surface* dst, SDL_Surface* src, double cx, double cy, double scale, bool flip = false) {
    // Callers can pass a load result straight in: a file that failed leaves a gap and the rest is
    // still drawn.
    if (!src) return;
    SDL_Surface* use = src;
    SDL_Surface* flipped = nullptr;
    if (flip) {
        // The mirror image goes into a copy, so src keeps its pixels. The loop copies whole Uint32
        // pixels, which relies on src being 32-bit, as loadArgb delivers it.
        flipped = SDL_CreateRGBSurfaceWithFormat(0, src->w, src->h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_LockSurface(src);
        SDL_LockSurface(flipped);
        for (int y = 0; y < src->h; ++y) {
            auto* a = reinterpret_cast<Uint32*>(static_cast<Uint8*>(src->pixels) + y * src->pitch);
            auto* b = reinterpret_cast<Uint32*>(static_cast<Uint8*>(flipped->pixels) + y * flipped->pitch);
            for (int x = 0; x < src->w; ++x) b[x] = a[src->w - 1 - x];
        }
        SDL_UnlockSurface(flipped);
        SDL_UnlockSurface(src);
        SDL_SetSurfaceBlendMode(flipped, SDL_BLENDMODE_BLEND);
        use = flipped;
    }
    SDL_SetSurfaceBlendMode(use, SDL_BLENDMODE_BLEND);
    // Adding 0.5 before the cast rounds to the nearest pixel: 51 * 0.45 = 22.95 becomes 23, not
    // 22.
    int w = int(use->w * scale + 0.5), h = int(use->h * scale + 0.5);
    SDL_Rect r{int(cx - w / 2.0), int(cy - h / 2.0), w, h};
    // At native size a plain blit copies pixel for pixel without resampling, and takes only the
    // position from r.
    if (scale == 1.0)
        SDL_BlitSurface(use, nullptr, dst, &r);
    else
        SDL_BlitScaled(use, nullptr, dst, &r);
    if (flipped) SDL_FreeSurface(flipped);
}

// Parsing stops at the first character that is not a hex digit, so "ff8000" gives 0xff8000, while
// a leading # gives 0, which is black.
Uint32 parseHex(const char* s) { return static_cast<Uint32>(std::strtoul(s, nullptr, 16)); }

// Works in two passes: all files are loaded first, because the largest scaled image sets the cell
// size and so the canvas size.
int sheet(int argc, char** argv) {
    if (argc < 7) return 2;
    const char* out = argv[2];
    int cols = std::atoi(argv[3]);
    double scale = std::atof(argv[4]);
    Uint32 bg = parseHex(argv[5]);
    std::vector<Loaded> items;
    int cellW = 0, cellH = 0;
    for (int i = 6; i < argc; ++i) {
        Loaded l{argv[i], loadArgb(argv[i], true)};
        if (l.surf) {
            cellW = std::max(cellW, int(l.surf->w * scale));
            cellH = std::max(cellH, int(l.surf->h * scale));
        }
        items.push_back(l);
    }
    const int pad = 16;
    // Each cell carries the gap on its right and bottom, and the canvas adds one more for the left
    // and top. Three columns of 100-pixel images make cells of 116 and a width of 3 * 116 + 16 =
    // 364.
    cellW += pad;
    cellH += pad;
    // Rounds up so a partly filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3
    // rows.
    int rows = (int(items.size()) + cols - 1) / cols;
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, cols * cellW + pad, rows * cellH + pad, 32,
                                                      SDL_PIXELFORMAT_ARGB8888);
    fill(dst, 0, 0, dst->w, dst->h, bg);
    // Items fill the grid row by row. The frame colour takes a sixteenth off each channel, 0x80
    // becoming 0x78; the masks keep bits from crossing into the next channel.
    for (size_t i = 0; i < items.size(); ++i) {
        int cx = pad + int(i % cols) * cellW, cy = pad + int(i / cols) * cellH;
        // a slightly darker frame marks each image's bounds
        fill(dst, cx - 2, cy - 2, cellW - pad + 4, cellH - pad + 4, (bg & 0xfefefe) - ((bg & 0xf0f0f0) >> 4));
        if (items[i].surf) {
            // Restores the background over the image's own area before the blit, so the frame
            // stays visible around it, and wider beside images smaller than the cell.
            fill(dst, cx, cy, int(items[i].surf->w * scale), int(items[i].surf->h * scale), bg);
            blitCentred(dst, items[i].surf, cx + items[i].surf->w * scale / 2.0,
                        cy + items[i].surf->h * scale / 2.0, scale);
        } else {
            fill(dst, cx, cy, 40, 40, 0xff0000);
        }
    }
    IMG_SavePNG(dst, out);
    std::printf("wrote %s (%dx%d)\n", out, dst->w, dst->h);
    return 0;
}

// Layers are painted back to front, so the order of the calls decides what covers what.
int scene(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string a = argv[2];
    auto L = [&](const std::string& p) { return loadArgb(a + "/" + p + ".svg", false); };
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, 900, 1600, 32, SDL_PIXELFORMAT_ARGB8888);
    // Any spot the art leaves uncovered stays magenta.
    fill(dst, 0, 0, 900, 1600, 0xff00ff);
    // world (x, y) with y up -> pixels
    auto px = [](double x) { return 450.0 + x * 100.0; };
    // One world unit is 100 pixels and the origin is the canvas centre: px(-1.2) is 330 and
    // py(6.3) is 170.
    auto py = [](double y) { return 800.0 - y * 100.0; };
    blitCentred(dst, L("stage/background"), 450, 800, 1);
    blitCentred(dst, L("stage/wall"), px(0), py(5.0), 1);
    SDL_Surface* shelf = L("stage/shelf");
    SDL_Surface* t1i = L("skin/thrower/t_default_1/idle_0");
    SDL_Surface* t1t = L("skin/thrower/t_default_1/throw_1");
    SDL_Surface* t2i = L("skin/thrower/t_default_2/idle_0");
    SDL_Surface* t2t = L("skin/thrower/t_default_2/throw_0");
    SDL_Surface* t2f = L("skin/thrower/t_default_2/throw_2");
    SDL_Surface* t1f = L("skin/thrower/t_default_1/throw_2");
    const double shelfY[2] = {6.3, 3.9};
    for (int s = 0; s < 2; ++s) {
        // The standing line is 17.5 pixels above the shelf's centre. For the upper shelf py(top)
        // is 152.5, and taking off half the cat's height puts its bottom edge there.
        double top = shelfY[s] + 0.175;
        SDL_Surface* left = s == 0 ? t1i : t2t;
        SDL_Surface* right = s == 0 ? t2f : t1t;
        // The check is needed here because left->h is read before blitCentred can test for null.
        if (left) blitCentred(dst, left, px(-1.2), py(top) - left->h / 2.0, 1);
        if (right) blitCentred(dst, right, px(1.2), py(top) - right->h / 2.0, 1, true);
        // Drawn after the cats, so the shelf covers them where they overlap.
        blitCentred(dst, shelf, px(0), py(shelfY[s]), 1);
    }
    (void)t1f;
    (void)t2i;
    // falling objects
    const char* objs[] = {"small_1", "small_2",   "small_3",   "big_1",    "big_2",
                          "big_3",   "trailed_1", "trailed_2", "trailed_3"};
    double ox[] = {-3.2, -1.0, 2.6, -2.2, 0.8, 3.3, -0.2, 1.9, -3.6};
    double oy[] = {1.5, -1.2, 0.9, -3.0, 2.2, -1.8, 0.4, -4.2, -2.9};
    for (int i = 0; i < 9; ++i) {
        // Only the trailed names start with t. Their four puffs sit 45 pixels apart above the
        // object and are drawn first, so the object lies on top.
        if (objs[i][0] == 't') {
            for (int k = 1; k <= 4; ++k) {
                // Cycles through the three trail images, starting at a different one for
                // neighbouring objects: i = 6 gives 2, 3, 1, 2.
                std::string t = "skin/falling/trail_" + std::to_string((k + i) % 3 + 1);
                blitCentred(dst, L(t), px(ox[i]), py(oy[i] + 0.45 * k), 1);
            }
        }
        blitCentred(dst, L(std::string("skin/falling/") + objs[i]), px(ox[i]), py(oy[i]), 1);
    }
    SDL_Surface* floor = L("stage/floor");
    blitCentred(dst, floor, 450, 1600 - 60, 1);
    SDL_Surface* wreck1 = L("skin/falling/broken_big_3");
    SDL_Surface* wreck2 = L("skin/falling/broken_small_2");
    blitCentred(dst, wreck1, px(3.0), 1600 - 120 - 0 + 10, 1);
    blitCentred(dst, wreck2, px(-3.3), 1600 - 120 + 10, 1);
    SDL_Surface* catcher = L("skin/catcher/c_default/idle_0");
    // Puts the catcher's bottom edge at y = 1520, 20 pixels above the floor's centre, whatever the
    // sprite's height.
    if (catcher) blitCentred(dst, catcher, px(-0.6), 1600 - 120 + 40 - catcher->h / 2.0, 1);
    // UI
    blitCentred(dst, L("UI/icon_pause"), 70, 70, 0.6);
    for (int i = 0; i < 3; ++i) blitCentred(dst, L("UI/icon_heart"), 700 + i * 62, 70, 0.45);
    blitCentred(dst, L("UI/icon_coin"), 180, 70, 0.45);
    IMG_SavePNG(dst, argv[3]);
    std::printf("wrote %s\n", argv[3]);
    return 0;
}

// A pause / game-over screen mock: panel, sign, buttons and icons over the room.
int ui(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string a = argv[2];
    auto L = [&](const std::string& p) { return loadArgb(a + "/" + p + ".svg", false); };
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, 900, 1600, 32, SDL_PIXELFORMAT_ARGB8888);
    fill(dst, 0, 0, 900, 1600, 0xff00ff);
    blitCentred(dst, L("stage/background"), 450, 800, 1);
    blitCentred(dst, L("stage/floor"), 450, 1540, 1);
    // A translucent layer over the room only: it must be blended after the background and floor
    // and before the panel, which keeps its full colours. Alpha 110 of 255 is about 43 percent, so
    // a red value of 200 becomes about 140.
    SDL_Surface* dim = SDL_CreateRGBSurfaceWithFormat(0, 900, 1600, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(dim, nullptr, SDL_MapRGBA(dim->format, 60, 36, 40, 110));
    SDL_SetSurfaceBlendMode(dim, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(dim, nullptr, dst, nullptr);
    blitCentred(dst, L("UI/panel"), 450, 760, 1);
    blitCentred(dst, L("UI/sign"), 450, 520, 1);
    blitCentred(dst, L("UI/button"), 450, 780, 1);
    blitCentred(dst, L("UI/button_pressed"), 450, 910, 1);
    blitCentred(dst, L("UI/icon_heart"), 330, 660, 0.6);
    blitCentred(dst, L("UI/icon_coin"), 450, 660, 0.6);
    blitCentred(dst, L("UI/icon_play"), 570, 660, 0.6);
    blitCentred(dst, L("skin/catcher/c_default/no_basket_0"), 300, 1300, 1.5);
    blitCentred(dst, L("UI/swipe_hand"), 620, 1300, 1);
    IMG_SavePNG(dst, argv[3]);
    std::printf("wrote %s\n", argv[3]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: artcheck sheet|scene ...\n");
        return 2;
    }
    // No subsystem is started: all drawing happens on surfaces in memory, without a window.
    SDL_Init(0);
    IMG_Init(IMG_INIT_PNG);
    std::string mode = argv[1];
    // The result is the exit code: 2 for an unknown mode or too few arguments, otherwise 0. An
    // image that fails to load shows on stderr and in the picture, not in this code.
    int rc = mode == "sheet"   ? sheet(argc, argv)
             : mode == "scene" ? scene(argc, argv)
             : mode == "ui"    ? ui(argc, argv)
                               : 2;
    IMG_Quit();
    SDL_Quit();
    return rc;
}
