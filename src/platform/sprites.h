#pragma once
// Sprites, sprite libraries and the sprite renderer.
//
// A sprite is an image asset (SVG or PNG, by path without extension) shown at
// 100 image pixels per world unit, centred on its object. A sprite library is
// a JSON asset {"sprites": {category: {label: sprite path}}} that names the
// sprites of a set by category and label, or a folder of images each named
// <category>_<label> ("skin/thrower/t_x/throw_1").

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/result.h"

namespace sc {

struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    // 0xRRGGBB, opaque.
    static constexpr Color rgb(std::uint32_t hex) {
        return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, 1.0f};
    }
    constexpr bool operator==(const Color&) const = default;
};

constexpr float PIXELS_PER_UNIT = 100.0f;

struct Sprite {
    std::string path;      // asset path without extension
    std::string file;      // the resolved file
    std::string category;  // where it came from, when taken from a library
    std::string label;
    int pixelWidth = 0;
    int pixelHeight = 0;

    // World units at 100 pixels per unit.
    Vec2 size() const { return {pixelWidth / PIXELS_PER_UNIT, pixelHeight / PIXELS_PER_UNIT}; }

    // Finds the image and reads its size; a missing or unreadable image is an
    // error naming the path.
    static Result<Sprite> load(std::string_view path);

    // The pixel size an image's text gives: the header of a PNG, the width
    // and height of an SVG's <svg> element (whole positive pixels, at most
    // MAX_PIXELS a side). `file` names it in errors.
    static constexpr int MAX_PIXELS = 16384;
    static Result<std::pair<int, int>> pngSizeOf(std::string_view bytes, std::string_view file);
    static Result<std::pair<int, int>> svgSizeOf(std::string_view text, std::string_view file);
};

class SpriteLibrary {
public:
    static Result<SpriteLibrary> load(std::string_view path);
    // A library from its JSON: {"sprites": {category: {label: sprite path}}}.
    static Result<SpriteLibrary> fromJson(const Json& json, std::string_view path);

    const std::string& path() const { return path_; }
    // The sprite of a category and label, loaded on first use; none when the
    // library has no such entry or its image is missing.
    std::optional<Sprite> getSprite(std::string_view category, std::string_view label) const;
    bool has(std::string_view category, std::string_view label) const;

private:
    static Result<SpriteLibrary> fromFolder(std::string_view path, const std::filesystem::path& folder);
    std::string path_;
    std::map<std::string, std::map<std::string, std::string>, std::less<>> entries_;
    mutable std::map<std::string, Sprite, std::less<>> cache_;
};

class SpriteRenderer : public Component {
public:
    bool hasSprite() const { return sprite_.has_value(); }
    const std::optional<Sprite>& sprite() const { return sprite_; }
    void setSprite(std::optional<Sprite> s) { sprite_ = std::move(s); }

    Color color;
    bool flipX = false;
    int sortingOrder = 0;  // higher draws on top
    // Size to draw at, in world units; zero means the sprite's own size.
    Vec2 drawSize;
    // Drawn unturned whatever the object's rotation (a body may still spin):
    // for round things whose turning would only show as a wobble, and for
    // marks that must keep pointing the way the world does.
    bool upright = false;
    // Scenery that stays where it is (the room, the wall, the floor): the
    // renderer may keep the lowest run of such sprites drawn as one backdrop.
    bool isStatic = false;

private:
    std::optional<Sprite> sprite_;
};

// The sprite set of an object (a thrower's or catcher's skin). Setting a
// category and label shows that sprite on the object's renderer; replacing
// the library keeps the category and label and shows the new set's sprite.
class SpriteLibraryComponent : public Component {
public:
    const SpriteLibrary* library() const { return library_ ? &*library_ : nullptr; }
    void setLibrary(SpriteLibrary library);
    // Loads the library asset at this path; a failure names it and keeps the
    // set shown now.
    Status load(std::string_view path);
    void setCategoryAndLabel(std::string category, std::string label);
    const std::string& category() const { return category_; }
    const std::string& label() const { return label_; }

protected:
    void awake() override { refresh(); }

private:
    void refresh();
    std::optional<SpriteLibrary> library_;
    std::string category_ = "idle";
    std::string label_ = "0";
};

}  // namespace sc
