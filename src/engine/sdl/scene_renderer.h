#pragma once
// Draws a frame of the world onto an SDL renderer, laid out for the
// output's own pixels: the logical screen (Screen::width() x
// Screen::height()) is mapped onto the output by an OutputMap, and every
// sprite and text is rasterised for the output pixels it covers, so no copy
// is scaled. A logical size set on the renderer (which SDL uses to map the
// pointer to logical pixels) is switched off while a frame is drawn and set
// again after it. In order:
//   1. the wall colour, then every active SpriteRenderer seen by
//      Camera::main(), by sortingOrder and then hierarchy order;
//   2. the UI canvases by sortingOrder, each in hierarchy order: images,
//      texts, buttons (darker and a little smaller while pressed, faded when
//      not interactable), drop-downs, input fields, scroll content.

#include <SDL.h>

#include <string>
#include <unordered_map>

#include "engine/sdl/output_map.h"
#include "engine/sdl/text_renderer.h"
#include "engine/sdl/textures.h"
#include "engine/world.h"

namespace sc::detail {

class SceneRenderer {
public:
    explicit SceneRenderer(SDL_Renderer* renderer);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    void draw(World& world);

    // The input field that has the focus in the last frame drawn, if any.
    InputField* focusedField() const { return focused_.get(); }

private:
    // How an ancestor changes the look of its subtree: a pressed button
    // shrinks and darkens it, scroll content shifts it. Screen points map
    // as p' = offset + scale * p (logical pixels).
    struct Look {
        float scale = 1.0f;
        float offsetX = 0.0f;
        float offsetY = 0.0f;
        float shade = 1.0f;  // colour factor
        float alpha = 1.0f;
    };
    void drawSprites(World& world, const Camera& camera);
    // Clears and fills the wall colour; with the backdrop about to cover the
    // screen, only clears what it leaves (letterbox bars), if anything.
    void drawWall(bool backdropCovers);
    void drawCanvas(const Canvas& canvas);
    void drawWidget(GameObject& o, const Canvas& canvas, Look look);
    void drawImage(const Image& image, const SDL_FRect& rect, float angle, SDL_FPoint pivot,
                   const Look& look);
    void fillRect(const SDL_FRect& rect, Color c, const Look& look);
    void fillTriangle(SDL_FPoint a, SDL_FPoint b, SDL_FPoint c, Color color, const Look& look);

    // Drop-down lists open on the canvas being drawn: their rows go on top.
    struct OpenList {
        const Dropdown* list;
        SDL_FRect box;
        TextStyle style;
        float unitPixels;
        Look look;
        SDL_FPoint pivot;
    };
    std::vector<OpenList> openLists_;

    // In software, SDL turns a sprite pixel by pixel on every copy; turning
    // sprites are drawn instead from turns made once per ROTATION_STEP
    // degrees and kept while they are used.
    static constexpr float ROTATION_STEP = 5.0f;
    struct Rotation {
        SDL_Texture* texture = nullptr;
        float grow = 1.0f;  // the turn's bounding box over the source's width
        float growY = 1.0f;
        long long lastUsed = 0;
    };
    const Rotation* rotated(SDL_Texture* tex, const std::string& key, int step, int flip);
    void dropUnusedRotations();
    std::unordered_map<std::string, Rotation> rotations_;
    bool software_ = false;
    long long frame_ = 0;
    // The lowest static sprites drawn once, and what they were.
    SDL_Texture* backdrop_ = nullptr;
    int backdropWidth_ = 0;  // output pixels
    int backdropHeight_ = 0;
    bool wallDrawn_ = false;  // this frame
    std::string backdropKey_;
    void drawSprite(const SpriteRenderer& r, const Camera& camera, float unitPixels);

    SDL_Renderer* renderer_;
    TextureCache textures_;
    TextRenderer text_;
    OutputMap out_;  // where the logical screen lies on the output, this frame
    Ref<InputField> focused_;
};

}  // namespace sc::detail
