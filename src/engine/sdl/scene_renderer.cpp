/*
 * Draws one frame of a World through an SDL renderer: the background, then the camera's sprites,
 * then the canvases with their widgets. draw sets out_, the map from logical screen to output
 * pixels, before anything else, and the other methods place what they draw through it. A Look is
 * handed down the widget tree by value and gathers scale, offset, shade and alpha on the way. On a
 * software renderer with render targets, static sprites are kept in a backdrop texture and turned
 * sprites in rotations_, as blending and turning pixels on the CPU is slow.
 */
#include "engine/sdl/scene_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/physics_world.h"
#include "platform/files.h"
#include "platform/time.h"

namespace sc::detail {

namespace {

constexpr Color FIELD_TEXT = Color::rgb(0x5b3a36);
constexpr Color LIST_BACK = Color::rgb(0xfff4e2);
constexpr Color LIST_PICKED = Color::rgb(0xffc9a3);
// These are multiplied into the Look of a Button, so they reach everything on it as well: a
// pressed button 200 wide is drawn 188 wide.
constexpr float PRESSED_SCALE = 0.94f;
constexpr float PRESSED_SHADE = 0.82f;
constexpr float DISABLED_SHADE = 0.72f;
constexpr float DISABLED_ALPHA = 0.6f;

// Clamped first, so a shade or colour outside 0 to 1 cannot wrap round; 0.5 becomes 128.
Uint8 byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void setDrawColor(SDL_Renderer* r, Color c) {
    SDL_SetRenderDrawColor(r, byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// The colour and alpha set here stay on the texture, which later draws share, so each draw must
// tint it anew before copying.
void tint(SDL_Texture* tex, Color c, float shade, float alpha) {
    SDL_SetTextureColorMod(tex, byte(c.r * shade), byte(c.g * shade), byte(c.b * shade));
    SDL_SetTextureAlphaMod(tex, byte(c.a * alpha));
    // An opaque image is copied without blending until it is drawn see-through.
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    if (c.a * alpha < 0.999f && SDL_GetTextureBlendMode(tex, &mode) == 0 && mode == SDL_BLENDMODE_NONE) {
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    }
}

// Goes through scenes and their roots in order. The stable sorts in draw and drawSprites keep that
// order among equal sortingOrder values.
template <class Fn>
void forEachActive(World& world, Fn&& fn) {
    for (const auto& s : world.scenes) {
        for (std::size_t i = 0; i < s->rootCount(); ++i) {
            visitActive(s->root(i), fn);
        }
    }
}

template <class T>
T* enabledComponent(const GameObject& o) {
    T* c = o.getComponent<T>();
    return c && c->enabled() ? c : nullptr;
}

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer)
    : renderer_(renderer), textures_(renderer, Files::dataFolder() / "cache" / "sprites"), text_(renderer) {
    SDL_RendererInfo info{};
    // Both shortcuts of the software path draw into textures, so it is taken only where the
    // renderer supports targets.
    software_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
                (info.flags & SDL_RENDERER_TARGETTEXTURE);
}

SceneRenderer::~SceneRenderer() {
    // The turns and the backdrop are created here and freed here; this must run while the renderer
    // still exists, since SDL_DestroyRenderer frees its textures too.
    for (auto& [key, r] : rotations_) {
        SDL_DestroyTexture(r.texture);
    }
    if (backdrop_) {
        SDL_DestroyTexture(backdrop_);
    }
}

// Gives the raster turned by `step` steps and mirrored by `flip`, drawing it into a texture of its
// own the first time a key is seen. The map owns the result and dropUnusedRotations may free it at
// the end of a frame, so callers must not keep the pointer.
const SceneRenderer::Rotation* SceneRenderer::rotated(SDL_Texture* tex, const std::string& key, int step,
                                                      int flip) {
    auto it = rotations_.find(key);
    if (it == rotations_.end()) {
        int tw = 0;
        int th = 0;
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
        const double a = step * ROTATION_STEP * M_PI / 180.0;
        // The bounding box of the turned raster, plus a pixel of margin on each side. At 45
        // degrees a 100x50 raster spans 106.07 both ways, so the box is 109x109.
        const int bw =
            static_cast<int>(std::ceil(std::abs(tw * std::cos(a)) + std::abs(th * std::sin(a)))) + 2;
        const int bh =
            static_cast<int>(std::ceil(std::abs(tw * std::sin(a)) + std::abs(th * std::cos(a)))) + 2;
        SDL_Texture* out =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, bw, bh);
        if (!out || tw <= 0 || th <= 0) {
            return nullptr;
        }
        SDL_SetTextureBlendMode(out, SDL_BLENDMODE_BLEND);
        // Remembered because this runs in the middle of a frame, perhaps while the backdrop is the
        // target.
        SDL_Texture* before = SDL_GetRenderTarget(renderer_);
        SDL_SetRenderTarget(renderer_, out);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        // Copied as it is into the empty turn, untinted: the tint is applied
        // when the turn is drawn.
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        SDL_GetTextureBlendMode(tex, &mode);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex, 255);
        const SDL_Rect dst{(bw - tw) / 2, (bh - th) / 2, tw, th};
        SDL_RenderCopyEx(renderer_, tex, nullptr, &dst, step * ROTATION_STEP, nullptr,
                         static_cast<SDL_RendererFlip>(flip));
        // The raster is shared with plain draws, so its blend mode is put back. Its tint is left
        // at full white, and the next draw sets its own.
        SDL_SetTextureBlendMode(tex, mode);
        SDL_SetRenderTarget(renderer_, before);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        Rotation r;
        r.texture = out;
        // How much larger the box is than the raster on each axis: 109/100 = 1.09 and 109/50 =
        // 2.18 in the example above. drawSprite needs these when the raster is not of the drawn
        // size.
        r.grow = static_cast<float>(bw) / static_cast<float>(tw);
        r.growY = static_cast<float>(bh) / static_cast<float>(th);
        it = rotations_.emplace(key, r).first;
    }
    it->second.lastUsed = frame_;
    return &it->second;
}

void SceneRenderer::dropUnusedRotations() {
    ++frame_;
    // Swept only every 240 frames, so an unused turn goes 241 to 480 frames after its last use.
    if (frame_ % 240 != 0) {
        return;
    }
    for (auto it = rotations_.begin(); it != rotations_.end();) {
        if (frame_ - it->second.lastUsed > 240) {
            SDL_DestroyTexture(it->second.texture);
            it = rotations_.erase(it);
        } else {
            ++it;
        }
    }
}

void SceneRenderer::draw(World& world) {
    int outW = 0;
    int outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    out_ = OutputMap::fit(world.screenWidth, world.screenHeight, outW, outH);
    // Drawn in output pixels: the renderer's logical size (kept for SDL's
    // mapping of the pointer) is off until the frame is drawn.
    int logicalW = 0;
    int logicalH = 0;
    SDL_RenderGetLogicalSize(renderer_, &logicalW, &logicalH);
    if (logicalW > 0) {
        SDL_RenderSetLogicalSize(renderer_, 0, 0);
    }
    // Found anew each frame: drawWidget sets it when it meets a focused InputField.
    focused_ = {};

    // The wall goes down first, unless the software backdrop is copied over
    // the whole screen anyway (drawSprites then leaves it out).
    wallDrawn_ = false;
    // Without a camera no sprites are drawn, but the wall and the canvases still are.
    if (const Camera* camera = Camera::main()) {
        drawSprites(world, *camera);
    }
    if (!wallDrawn_) {
        drawWall(false);
    }

    // Canvases come after all sprites, so the UI covers the world whatever the sortingOrder of
    // either; that order only ranks canvases among themselves.
    std::vector<Canvas*> canvases;
    forEachActive(world, [&canvases](GameObject& o) {
        if (auto* c = enabledComponent<Canvas>(o)) {
            canvases.push_back(c);
        }
    });
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (const Canvas* c : canvases) {
        drawCanvas(*c);
    }
    if (logicalW > 0) {
        SDL_RenderSetLogicalSize(renderer_, logicalW, logicalH);
    }
    text_.endFrame();
    textures_.endFrame();
    // Last, since it destroys textures that this frame's draws were using.
    dropUnusedRotations();
}

void SceneRenderer::drawWall(bool backdropCovers) {
    wallDrawn_ = true;
    // Outside the logical screen (letterbox bars) the clear is all there is.
    int outW = 0;
    int outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    // A 1280x720 picture on a 1280x800 output leaves bars, so the clear is needed even when the
    // backdrop covers the picture itself.
    const bool barsShow = out_.x != 0 || out_.y != 0 || out_.width < outW || out_.height < outH;
    if (backdropCovers && !barsShow) {
        return;  // every pixel comes from the backdrop
    }
    // The room's colours are the scene's: its camera's.
    const Camera* camera = Camera::main();
    setDrawColor(renderer_, camera ? camera->letterboxColor : Color::rgb(0x000000));
    SDL_RenderClear(renderer_);
    if (backdropCovers) {
        return;
    }
    // The background is opaque: filled without blending, a plain copy.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    setDrawColor(renderer_, camera ? camera->backgroundColor : Color::rgb(0x000000));
    const SDL_Rect screen{out_.x, out_.y, out_.width, out_.height};
    SDL_RenderFillRect(renderer_, &screen);
    // Left on blending, which the later fills of see-through colours rely on.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

// --- the world ------------------------------------------------------------------------

void SceneRenderer::drawSprites(World& world, const Camera& camera) {
    // Goes through all components rather than using getComponent, so an object with several
    // SpriteRenderers has each of them drawn.
    std::vector<SpriteRenderer*> sprites;
    forEachActive(world, [&sprites](GameObject& o) {
        for (const auto& c : o.components()) {
            if (auto* r = dynamic_cast<SpriteRenderer*>(c.get()); r && r->enabled() && r->hasSprite()) {
                sprites.push_back(r);
            }
        }
    });
    std::stable_sort(sprites.begin(), sprites.end(), [](const SpriteRenderer* a, const SpriteRenderer* b) {
        return a->sortingOrder < b->sortingOrder;
    });

    const float h = static_cast<float>(world.screenHeight);
    // orthographicSize is half the visible height: at 5, a screen 720 high gives 72 pixels per
    // unit.
    const float unitPixels = h / (2.0f * camera.orthographicSize);  // logical pixels per world unit
    // Software: the lowest run of static sprites is kept drawn as one
    // backdrop, redrawn only when one of them changes.
    std::size_t first = 0;
    if (software_) {
        std::string key;
        // Stops at the first sprite that is not static. A static one above it must stay out of the
        // backdrop, or it would end up beneath the moving one.
        while (first < sprites.size() && sprites[first]->isStatic) {
            const SpriteRenderer& r = *sprites[first];
            const Vec2 p = r.gameObject().position();
            const Vec2 sc = r.gameObject().lossyScale();
            // Numbers go in as whole thousandths, so positions 1.2341 and 1.2344 both read 1234
            // and do not force a redraw.
            key += r.sprite()->file + "|" + std::to_string(std::lround(p.x * 1000)) + "," +
                   std::to_string(std::lround(p.y * 1000)) + "," + std::to_string(std::lround(sc.x * 1000)) +
                   "," + std::to_string(std::lround(sc.y * 1000)) + "," + std::to_string(r.flipX) + "," +
                   std::to_string(std::lround(r.color.a * 255)) + ";";
            ++first;
        }
        if (first > 0) {
            // The backdrop holds screen pixels, not world ones, so a move or zoom of the camera
            // makes it stale as well.
            const Vec2 eye = camera.gameObject().position();
            key += std::to_string(out_.width) + "x" + std::to_string(out_.height) + "@" +
                   std::to_string(std::lround(eye.x * 1000)) + "," +
                   std::to_string(std::lround(eye.y * 1000)) + "," +
                   std::to_string(std::lround(camera.orthographicSize * 1000));
            if (backdrop_ && (backdropWidth_ != out_.width || backdropHeight_ != out_.height)) {
                SDL_DestroyTexture(backdrop_);  // the window changed size
                backdrop_ = nullptr;
            }
            if (!backdrop_ || key != backdropKey_) {
                if (!backdrop_) {
                    // As large as the logical screen on the output: copied one to one.
                    backdrop_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                                  SDL_TEXTUREACCESS_TARGET, out_.width, out_.height);
                    backdropWidth_ = out_.width;
                    backdropHeight_ = out_.height;
                }
                if (backdrop_) {
                    SDL_Texture* before = SDL_GetRenderTarget(renderer_);
                    // The texture has no letterbox bars, so out_ is swapped for a map without them
                    // while drawSprite fills it. It must be restored before anything is drawn on
                    // the screen again.
                    const OutputMap onScreen = out_;
                    SDL_SetRenderTarget(renderer_, backdrop_);
                    out_ = onScreen.withoutBars();
                    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
                    setDrawColor(renderer_, camera.backgroundColor);
                    SDL_RenderClear(renderer_);
                    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
                    for (std::size_t i = 0; i < first; ++i) {
                        drawSprite(*sprites[i], camera, unitPixels);
                    }
                    SDL_SetRenderTarget(renderer_, before);
                    out_ = onScreen;
                    SDL_SetTextureBlendMode(backdrop_, SDL_BLENDMODE_NONE);
                    // Stored only after drawing, so a texture that could not be created is tried
                    // again next frame.
                    backdropKey_ = key;
                }
            }
            if (backdrop_) {
                // Before the copy, as the clear in drawWall would wipe the backdrop out.
                drawWall(true);
                const SDL_Rect all{out_.x, out_.y, out_.width, out_.height};
                SDL_RenderCopy(renderer_, backdrop_, nullptr, &all);
            } else {
                // No backdrop: the static sprites are drawn one by one below, like the rest.
                first = 0;
            }
        }
    }
    if (!wallDrawn_) {
        drawWall(false);
    }
    for (std::size_t i = first; i < sprites.size(); ++i) {
        drawSprite(*sprites[i], camera, unitPixels);
    }
}

void SceneRenderer::drawSprite(const SpriteRenderer& r, const Camera& camera, float unitPixels) {
    const float h = static_cast<float>(Screen::height());
    const float w = static_cast<float>(Screen::width());
    const Sprite& sprite = *r.sprite();
    const GameObject& o = r.gameObject();
    const Vec2 scale = o.lossyScale();
    // One nonzero side is enough to choose drawSize, so (2, 0) has no height and the check below
    // skips the sprite.
    const Vec2 size = (r.drawSize.x != 0.0f || r.drawSize.y != 0.0f) ? r.drawSize : sprite.size();
    const float dw = size.x * std::abs(scale.x) * unitPixels;
    const float dh = size.y * std::abs(scale.y) * unitPixels;
    if (dw <= 0.0f || dh <= 0.0f || r.color.a <= 0.0f) {
        return;
    }
    const Vec2 at = camera.worldToScreen(drawnPosition(o));
    // Half of width plus height is at least half the diagonal: for 60x80 it is 70 against 50.
    // Nothing still in view is skipped, at the cost of drawing a few sprites just outside it.
    const float reach = 0.5f * (dw + dh);  // covers any rotation
    if (at.x + reach < 0.0f || at.x - reach > w || at.y + reach < 0.0f || at.y - reach > h) {
        return;
    }
    // The raster is asked for at its size in output pixels, so that where possible it is copied
    // without scaling.
    const SDL_Rect dst = out_.pixels({at.x - dw * 0.5f, at.y - dh * 0.5f, dw, dh});
    SDL_Texture* tex = textures_.get(sprite, dst.w, dst.h);
    if (!tex) {
        return;
    }
    tint(tex, r.color, 1.0f, 1.0f);
    int flip = SDL_FLIP_NONE;
    // flipX and a negative scale each mirror the sprite, so together they cancel out.
    if (r.flipX != (scale.x < 0.0f)) {
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if (scale.y < 0.0f) {
        flip |= SDL_FLIP_VERTICAL;
    }
    // World rotations turn counter-clockwise (y up); SDL's turn clockwise.
    const float angle = r.upright ? 0.0f : -drawnRotation(o);
    const bool turned = std::abs(angle) > 0.01f;
    if (!turned && flip == SDL_FLIP_NONE) {
        SDL_RenderCopy(renderer_, tex, nullptr, &dst);
        return;
    }
    if (software_) {
        // Turned or mirrored: from a turn made once (a mirror is a turn of 0).
        const int steps = static_cast<int>(360.0f / ROTATION_STEP);
        // % keeps the sign of a negative angle, so a full turn is added and taken off again. If a
        // step were 5 degrees, -10 would give -2 and then 70 of 72.
        const int step =
            turned ? ((static_cast<int>(std::lround(angle / ROTATION_STEP)) % steps) + steps) % steps : 0;
        // An angle above 0.01 can still round to step 0, which needs no turn.
        if (step == 0 && flip == SDL_FLIP_NONE) {
            SDL_RenderCopy(renderer_, tex, nullptr, &dst);
            return;
        }
        // The texture's address tells rasters of one file at different sizes apart. Colour is not
        // in the key: the tint goes on the turn when it is drawn, so all colours share it.
        const std::string key = sprite.file + "@" + std::to_string(reinterpret_cast<std::uintptr_t>(tex)) +
                                "#" + std::to_string(step) + "f" + std::to_string(flip);
        if (const Rotation* turn = rotated(tex, key, step, flip)) {
            tint(turn->texture, r.color, 1.0f, 1.0f);
            int tw = 0;
            int th = 0;
            SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
            if (tw == dst.w && th == dst.h) {
                // The turn of a raster of the drawn size, copied one to one
                // about the sprite's centre.
                int bw = 0;
                int bh = 0;
                SDL_QueryTexture(turn->texture, nullptr, nullptr, &bw, &bh);
                // Centred on the sprite: a 109x109 turn of a 100x50 sprite at (10, 10) goes to (6,
                // -19).
                const SDL_Rect box{dst.x + (dst.w - bw) / 2, dst.y + (dst.h - bh) / 2, bw, bh};
                SDL_RenderCopy(renderer_, turn->texture, nullptr, &box);
            } else {
                // The raster is of another size, so the box is scaled to match: with a grow of
                // 1.09, a sprite drawn 200 wide needs a box 218 wide.
                const float cw = static_cast<float>(dst.w) * turn->grow;
                const float ch = static_cast<float>(dst.h) * turn->growY;
                const SDL_FRect box{static_cast<float>(dst.x) + static_cast<float>(dst.w) * 0.5f - cw * 0.5f,
                                    static_cast<float>(dst.y) + static_cast<float>(dst.h) * 0.5f - ch * 0.5f,
                                    cw, ch};
                SDL_RenderCopyF(renderer_, turn->texture, nullptr, &box);
            }
            return;
        }
    }
    // Reached by turned or mirrored sprites on other renderers, and in software when the turn
    // could not be made. The null centre means SDL turns about the middle of dst.
    SDL_RenderCopyEx(renderer_, tex, nullptr, &dst, angle, nullptr, static_cast<SDL_RendererFlip>(flip));
}

// --- the UI ----------------------------------------------------------------------------

void SceneRenderer::drawCanvas(const Canvas& canvas) {
    GameObject& root = canvas.gameObject();
    // drawWidget collects expanded dropdowns here instead of drawing their rows, so that widgets
    // later in the tree cannot cover them.
    openLists_.clear();
    for (std::size_t i = 0; i < root.childCount(); ++i) {
        drawWidget(root.child(i), canvas, Look{});
    }
    const bool hadClip = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
    // Lists hang below their boxes, so a clip still in force would cut them off.
    if (hadClip) {
        SDL_RenderSetClipRect(renderer_, nullptr);
    }
    for (const OpenList& open : openLists_) {
        const Dropdown& list = *open.list;
        SDL_FRect row{open.box.x, open.box.y + open.box.h, open.box.w, open.box.h};
        // visibleRows of 0 or less shows every option. Of 10 options with 4 visible and firstRow
        // 8, rows 8 and 9 are drawn; a firstRow past the end draws none.
        const std::size_t first =
            list.visibleRows > 0 ? static_cast<std::size_t>(std::max(0, list.firstRow)) : 0;
        const std::size_t end =
            list.visibleRows > 0
                ? std::min(list.options.size(), first + static_cast<std::size_t>(list.visibleRows))
                : list.options.size();
        for (std::size_t i = first; i < end; ++i) {
            fillRect(row, static_cast<int>(i) == list.value() ? LIST_PICKED : LIST_BACK, open.look);
            text_.draw(list.options[i], open.style, row, open.unitPixels, out_, open.look.scale,
                       open.look.alpha, 0.0f, open.pivot);
            // The first row lies right under the box, and each row is as tall as the box.
            row.y += row.h;
        }
    }
    openLists_.clear();
}

// Shade darkens the colour and alpha fades it. rect is in logical pixels and becomes output pixels
// only here, so callers must not map it themselves.
void SceneRenderer::fillRect(const SDL_FRect& rect, Color c, const Look& look) {
    c.r *= look.shade;
    c.g *= look.shade;
    c.b *= look.shade;
    c.a *= look.alpha;
    setDrawColor(renderer_, c);
    const SDL_FRect onOutput = out_.out(rect);
    SDL_RenderFillRectF(renderer_, &onOutput);
}

void SceneRenderer::fillTriangle(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, Color color, const Look& look) {
    // The shade is worked out by hand as in fillRect, since SDL_RenderGeometry takes its colours
    // from the corners and not from the draw colour.
    const SDL_Color rgba{byte(color.r * look.shade), byte(color.g * look.shade), byte(color.b * look.shade),
                         byte(color.a * look.alpha)};
    const SDL_Vertex corners[3]{
        {out_.out(a), rgba, {0, 0}}, {out_.out(b), rgba, {0, 0}}, {out_.out(c), rgba, {0, 0}}};
    SDL_RenderGeometry(renderer_, nullptr, corners, 3, nullptr, 0);
}

void SceneRenderer::drawImage(const Image& image, const SDL_FRect& rect, float angle, SDL_FPoint pivot,
                              const Look& look) {
    if (image.color.a <= 0.0f) {
        return;
    }
    if (!image.sprite) {
        fillRect(rect, image.color, look);
        return;
    }
    const Sprite& sprite = *image.sprite;
    SDL_FRect dst = rect;
    if (image.preserveAspect && sprite.pixelWidth > 0 && sprite.pixelHeight > 0) {
        const float aspect = static_cast<float>(sprite.pixelWidth) / static_cast<float>(sprite.pixelHeight);
        // Fits the picture inside the rectangle, centred on the side with room to spare: a square
        // sprite in 200x100 is drawn 100 wide, moved 50 to the right.
        if (rect.w / rect.h > aspect) {
            dst.w = rect.h * aspect;
            dst.x = rect.x + (rect.w - dst.w) * 0.5f;
        } else {
            dst.h = rect.w / aspect;
            dst.y = rect.y + (rect.h - dst.h) * 0.5f;
        }
    }
    const SDL_Rect onOutput = out_.pixels(dst);
    SDL_Texture* tex = textures_.get(sprite, onOutput.w, onOutput.h);
    if (!tex) {
        return;
    }
    tint(tex, image.color, look.shade, look.alpha);
    if (std::abs(angle) <= 0.01f) {
        SDL_RenderCopy(renderer_, tex, nullptr, &onOutput);
        return;
    }
    const SDL_FPoint about = out_.out(pivot);
    // SDL wants the centre relative to the destination's corner: a pivot at (150, 80) with the
    // image at (100, 60) gives (50, 20).
    const SDL_Point centre{static_cast<int>(std::lround(about.x)) - onOutput.x,
                           static_cast<int>(std::lround(about.y)) - onOutput.y};
    SDL_RenderCopyEx(renderer_, tex, nullptr, &onOutput, angle, &centre, SDL_FLIP_NONE);
}

// Draws a widget's own components, then its children over them. look is a copy, so what this
// widget changes reaches its children but not its siblings.
void SceneRenderer::drawWidget(GameObject& o, const Canvas& canvas, Look look) {
    // Returning here leaves out the children too.
    if (!o.activeSelf() || o.isDestroying()) {
        return;
    }
    if (const CanvasGroup* group = enabledComponent<CanvasGroup>(o)) {
        // Groups multiply: 0.5 inside 0.5 shows at 0.25. At zero the whole branch is skipped, so a
        // focused field or open list in it is not noted either.
        look.alpha *= std::clamp(group->alpha, 0.0f, 1.0f);
        if (look.alpha <= 0.0f) {
            return;
        }
    }
    const float W = static_cast<float>(Screen::width());
    const float H = static_cast<float>(Screen::height());
    const float unitPixels = canvas.pixelsPerUnit();
    // From canvas units, with the origin in the middle and y up, to logical pixels from the top
    // left with y down. It holds look by reference, so calls made after the button has changed
    // look give the shrunk position.
    auto toScreen = [&](float cx, float cy) {
        return SDL_FPoint{look.offsetX + look.scale * (W * 0.5f + cx * unitPixels),
                          look.offsetY + look.scale * (H * 0.5f - cy * unitPixels)};
    };

    const Vec2 at = canvas.gameObject().inverseTransformPoint(o.position());
    const Vec2 objectScale = o.lossyScale();
    const Vec2 size =
        o.hasRect() ? o.rectSize().scaled({std::abs(objectScale.x), std::abs(objectScale.y)}) : Vec2{};
    // The corner lies a pivot's share of the size away: 200 wide with a pivot of 0.5 at x 0 starts
    // at -100. The top edge is min.y + size.y, as y still points up.
    const Vec2 min = at - size.scaled(o.rect().pivot);
    const SDL_FPoint topLeft = toScreen(min.x, min.y + size.y);
    const SDL_FRect rect{topLeft.x, topLeft.y, size.x * unitPixels * look.scale,
                         size.y * unitPixels * look.scale};
    // Measured against the canvas and negated, since SDL turns clockwise.
    const float angle = -(o.rotation() - canvas.gameObject().rotation());

    if (const Button* button = enabledComponent<Button>(o)) {
        float s = 1.0f;
        // Tested first, so a disabled button does not shrink even when it is pressed.
        if (!button->interactable()) {
            look.shade *= DISABLED_SHADE;
            look.alpha *= DISABLED_ALPHA;
        } else if (button->pressed()) {
            s = PRESSED_SCALE;
            look.shade *= PRESSED_SHADE;
        }
        if (s != 1.0f) {
            // Shrink the button and everything on it about its centre.
            const float cx = rect.x + rect.w * 0.5f;
            const float cy = rect.y + rect.h * 0.5f;
            // Keeps the centre in place. With a centre at 400, s 0.94 and no offset before, the
            // offset becomes 24: 400 maps to 24 + 376 = 400, and 300 to 306.
            look.offsetX = cx * (1.0f - s) + s * look.offsetX;
            look.offsetY = cy * (1.0f - s) + s * look.offsetY;
            look.scale *= s;
        }
    }
    // The rectangle again, with the button's look.
    const SDL_FPoint tl = toScreen(min.x, min.y + size.y);
    const SDL_FRect r{tl.x, tl.y, size.x * unitPixels * look.scale, size.y * unitPixels * look.scale};
    const SDL_FPoint p = toScreen(at.x, at.y);

    // Only the widget's own drawing needs a rectangle; children of an object without one are still
    // visited below.
    if (o.hasRect()) {
        for (const auto& c : o.components()) {
            if (!c->enabled()) {
                continue;
            }
            if (const auto* image = dynamic_cast<const Image*>(c.get())) {
                drawImage(*image, r, angle, p, look);
            } else if (const auto* text = dynamic_cast<const Text*>(c.get())) {
                TextStyle style{text->fontSize, text->color,   text->align,
                                text->bold,     text->outline, text->wrap};
                // The shade goes into the colour here, while alpha is passed to text_.draw on its
                // own.
                style.color.r *= look.shade;
                style.color.g *= look.shade;
                style.color.b *= look.shade;
                text_.draw(text->text(), style, r, unitPixels, out_, std::abs(objectScale.y) * look.scale,
                           look.alpha, angle, p);
            } else if (auto* field = dynamic_cast<InputField*>(c.get())) {
                if (field->focused) {
                    focused_ = field;
                }
                TextStyle style;
                // Without a size of its own the field takes 45% of its height, but at least 8: a
                // height of 40 gives 18.
                style.fontSize =
                    field->fontSize > 0 ? field->fontSize : std::max(8, static_cast<int>(size.y * 0.45f));
                // Several lines are padded on all four sides in proportion to the font; a single
                // line only left and right, by a fifth of the height.
                const float pad =
                    field->multiline ? style.fontSize * 0.4f * unitPixels * look.scale : r.h * 0.2f;
                const SDL_FRect inner{r.x + pad, r.y + (field->multiline ? pad : 0.0f),
                                      std::max(0.0f, r.w - 2 * pad),
                                      std::max(0.0f, r.h - (field->multiline ? 2 * pad : 0.0f))};
                style.align = TextAlign::Left;
                style.color = FIELD_TEXT;
                style.typed = true;
                style.wrap = field->multiline;
                const bool empty = field->text().empty();
                std::string shown = empty ? field->placeholder : field->text();
                if (empty) {
                    style.color.a = 0.45f;
                }
                // The caret shows for the first 0.6 of each second. In an empty field it takes the
                // placeholder's place at full strength, and the faint placeholder returns for the
                // rest.
                if (field->focused && std::fmod(Time::realtimeSinceStartup(), 1.0) < 0.6) {
                    shown = empty ? std::string("|") : shown + "|";
                    style.color.a = 1.0f;
                }
                // Typed text stays inside its box: what does not fit is cut at the
                // box's edge, its end (and the caret) in view.
                SDL_Rect fieldClip = out_.pixels(inner);
                SDL_Rect outerClip{};
                const bool hadFieldClip = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
                // Cut to the clip already in force as well, or a field half scrolled out of a
                // ScrollRect would draw its text outside the viewport.
                if (hadFieldClip) {
                    SDL_RenderGetClipRect(renderer_, &outerClip);
                    SDL_IntersectRect(&fieldClip, &outerClip, &fieldClip);
                }
                SDL_RenderSetClipRect(renderer_, &fieldClip);
                text_.draw(shown, style, inner, unitPixels, out_, look.scale, look.alpha, 0.0f, p);
                // Put back at once, so the clip does not reach later components or the children.
                SDL_RenderSetClipRect(renderer_, hadFieldClip ? &outerClip : nullptr);
            } else if (const auto* list = dynamic_cast<const Dropdown*>(c.get())) {
                TextStyle style;
                style.fontSize = std::max(8, static_cast<int>(size.y * 0.45f));
                style.color = FIELD_TEXT;
                const int value = list->value();
                // The value stands left of the arrow that says the list opens; the
                // arrow is drawn rather than taken from the font.
                const float arrowWidth = std::min(r.h * 0.8f, r.w * 0.4f);
                // A value outside the options, such as -1, leaves the box with only its arrow.
                if (value >= 0 && value < static_cast<int>(list->options.size())) {
                    const SDL_FRect left{r.x, r.y, r.w - arrowWidth * 0.75f, r.h};
                    text_.draw(list->options[value], style, left, unitPixels, out_, look.scale, look.alpha,
                               0.0f, p);
                }
                // For a box 200x40 arrowWidth is 32 and half is 6.4. The tip lies 20 from the
                // right edge and 3.84 below the middle, the upper corners 3.84 above it, so the
                // arrow stands centred in height.
                const float half = arrowWidth * 0.2f;
                const SDL_FPoint tip{r.x + r.w - arrowWidth * 0.625f, r.y + r.h * 0.5f + half * 0.6f};
                fillTriangle({tip.x - half, tip.y - half * 1.2f}, {tip.x + half, tip.y - half * 1.2f}, tip,
                             FIELD_TEXT, look);
                if (list->expanded) {
                    // Drawn after the whole canvas, over everything on it.
                    openLists_.push_back({list, r, style, unitPixels, look, p});
                }
            }
        }
    }

    SDL_Rect oldClip{};
    const bool hadClip = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
    bool clipped = false;
    if (enabledComponent<ScrollRect>(o) && o.hasRect()) {
        // A viewport: its content shows only inside its rectangle.
        SDL_Rect clip = out_.pixels(r);
        if (hadClip) {
            SDL_RenderGetClipRect(renderer_, &oldClip);
            // A viewport inside another shows only where the two overlap.
            SDL_IntersectRect(&clip, &oldClip, &clip);
        }
        SDL_RenderSetClipRect(renderer_, &clip);
        clipped = true;
    }
    // Later children are drawn over earlier ones.
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        drawWidget(o.child(i), canvas, look);
    }
    if (clipped) {
        // The clip from before is restored, so widgets after this one are not cut to its viewport.
        SDL_RenderSetClipRect(renderer_, hadClip ? &oldClip : nullptr);
    }
}

}  // namespace sc::detail
