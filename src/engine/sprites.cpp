// Sprites and sprite libraries. Images are not decoded here: the size comes
// from the file's header (PNG) or its width and height attributes (SVG), so
// the headless game knows sprite sizes without a renderer.

#include "platform/sprites.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/assets.h"
#include "platform/files.h"
#include "platform/log.h"

namespace sc {

namespace {

// A whole number of pixels, as an SVG's width or height starts: digits with
// an optional fraction, then anything (a unit, the closing quote).
std::optional<int> pixels(std::string_view text) {
    double v = 0.0;
    // Parsing stops at the first character that is not part of the number, so `64.9px"` reads as
    // 64.9 and ends up as 64. The fixed format takes no exponent: "2e3" reads as 2.
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    // The range is tested on the double, before the cast, because converting a value that does not
    // fit an int is undefined. 0.5 is refused here rather than cut down to 0.
    if (ec != std::errc{} || end == text.data() || !std::isfinite(v) || v < 1.0 || v > Sprite::MAX_PIXELS) {
        return std::nullopt;
    }
    return static_cast<int>(v);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The first "<svg...>" start tag of the text, or empty.
std::string_view svgStartTag(std::string_view text) {
    const std::size_t at = text.find("<svg");
    // A missing "<svg" carries npos into end, so the one test below covers both a missing tag and
    // a tag whose '>' is not in the text given.
    const std::size_t end = at == std::string_view::npos ? at : text.find('>', at);
    return end == std::string_view::npos ? std::string_view{} : text.substr(at, end - at + 1);
}

// What follows `name="` for the first attribute of that name in the tag
// (the name after a space, then optional spaces, '=', optional spaces and a
// double quote), up to the tag's end; nothing when it has none.
std::optional<std::string_view> attributeStart(std::string_view tag, std::string_view name) {
    // A match that fails a check only moves the search on. In `<svg stroke-width="2" width="64">`
    // the first "width" follows a '-' and is skipped; the second is accepted and the result starts
    // at `64"`.
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        if (at == 0 || !isSpace(tag[at - 1])) {
            continue;
        }
        std::size_t i = at + name.size();
        while (i < tag.size() && isSpace(tag[i])) {
            ++i;
        }
        if (i >= tag.size() || tag[i] != '=') {
            continue;
        }
        ++i;
        while (i < tag.size() && isSpace(tag[i])) {
            ++i;
        }
        if (i >= tag.size() || tag[i] != '"') {
            continue;
        }
        const std::string_view value = tag.substr(i + 1);
        // The value has to start with a digit or a point, so "auto" or "-5" counts as no match and
        // a later attribute may still answer. The closing quote is not looked for: pixels() stops
        // there by itself.
        if (value.empty() || !((value[0] >= '0' && value[0] <= '9') || value[0] == '.')) {
            continue;
        }
        return value;
    }
    return std::nullopt;
}

}  // namespace

Result<std::pair<int, int>> Sprite::pngSizeOf(std::string_view bytes, std::string_view file) {
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
    // The length comes first in the test: it keeps these reads, and be32(20) with its last byte at
    // 23, inside the buffer.
    if (bytes.size() < 24 || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') {
        return Error{std::string(file) + ": not a PNG image"};
    }
    // PNG stores its integers with the highest byte first. Shifting widened bytes gives the same
    // value on any host: 00 00 01 40 is 320.
    auto be32 = [h](int at) {
        return (std::uint32_t{h[at]} << 24) | (std::uint32_t{h[at + 1]} << 16) |
               (std::uint32_t{h[at + 2]} << 8) | std::uint32_t{h[at + 3]};
    };
    const std::uint32_t w = be32(16);
    const std::uint32_t ht = be32(20);
    // Tested while still unsigned, so a width of 0xffffffff is refused as too large instead of
    // becoming -1 in the cast below.
    if (w < 1 || ht < 1 || w > MAX_PIXELS || ht > MAX_PIXELS) {
        return Error{std::string(file) + ": a PNG of " + std::to_string(w) + " x " + std::to_string(ht) +
                     " pixels"};
    }
    return std::pair{static_cast<int>(w), static_cast<int>(ht)};
}

Result<std::pair<int, int>> Sprite::svgSizeOf(std::string_view text, std::string_view file) {
    // Only the first 4096 bytes are searched. A start tag that begins or closes after them is
    // reported as a missing <svg> element.
    const std::string_view head = text.substr(0, 4096);
    const std::string_view tag = svgStartTag(head);
    if (tag.empty()) {
        return Error{std::string(file) + ": no <svg> element"};
    }
    const auto w = attributeStart(tag, "width");
    const auto h = attributeStart(tag, "height");
    // Both attributes are required; a file that gives its size only through a viewBox is refused.
    if (!w || !h) {
        return Error{std::string(file) + ": the <svg> element has no width and height"};
    }
    const auto pw = pixels(*w);
    const auto ph = pixels(*h);
    if (!pw || !ph) {
        return Error{std::string(file) + ": the <svg> element's width and height are not 1 to " +
                     std::to_string(MAX_PIXELS) + " pixels"};
    }
    return std::pair{*pw, *ph};
}

// Keeps the path as asked for next to the file it resolved to. Category and label stay unset here,
// as only a library knows them.
Result<Sprite> Sprite::load(std::string_view path) {
    auto file = Assets::resolve(path, {".png", ".svg"});
    if (!file) {
        return Error{file.error()};
    }
    const std::string f = file.value().string();
    // A Result holds a value or an error, so it starts as an error; each branch below replaces it.
    Result<std::pair<int, int>> size = Error{f + ": cannot be read"};
    // Whatever does not end in .png is read as SVG, which relies on the two extensions given to
    // resolve above.
    if (f.ends_with(".png")) {
        if (auto bytes = Files::readText(f, Files::ASSET_FILE)) {
            size = pngSizeOf(bytes.value(), f);
        } else {
            size = Error{bytes.error()};
        }
    } else if (auto text = Files::readText(f, Files::ASSET_FILE)) {
        size = svgSizeOf(text.value(), f);
    } else {
        size = Error{text.error()};
    }
    if (!size) {
        return Error{size.error()};
    }
    Sprite s;
    s.path = std::string(path);
    s.file = f;
    s.pixelWidth = size.value().first;
    s.pixelHeight = size.value().second;
    return s;
}

// A folder of images named <category>_<label> (the label after the last
// underscore: "no_basket_0" is category "no_basket", label "0").
Result<SpriteLibrary> SpriteLibrary::fromFolder(std::string_view path, const std::filesystem::path& folder) {
    SpriteLibrary lib;
    lib.path_ = std::string(path);
    std::error_code ec;
    // The folder was found under the root: its path there, links left as they are.
    const std::filesystem::path rel = folder.lexically_relative(Assets::root());
    // With ec, a folder that cannot be opened gives an empty range instead of an exception, and is
    // then reported below as having no images.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".svg" && ext != ".png")) {
            continue;
        }
        const std::string stem = e.path().stem().string();
        const auto cut = stem.rfind('_');
        // Both parts must have text: "tree", "_0" and "tree_" are skipped without an error.
        if (cut == std::string::npos || cut == 0 || cut + 1 == stem.size()) {
            continue;
        }
        // The path is stored without its extension, and Sprite::load finds the file through
        // resolve. tree_0.png and tree_0.svg therefore make one and the same entry, whichever is
        // listed first.
        lib.entries_[stem.substr(0, cut)][stem.substr(cut + 1)] = (rel / stem).generic_string();
    }
    if (lib.entries_.empty()) {
        return Error{"sprite library \"" + std::string(path) + "\": the folder " + folder.string() +
                     " has no images named category_label"};
    }
    return lib;
}

Result<SpriteLibrary> SpriteLibrary::load(std::string_view path) {
    // A JSON file wins over a folder of the same path. When neither is found, loadJson still runs
    // so that its error is the one returned.
    if (!Assets::resolve(path, {".json"})) {
        if (auto folder = Assets::resolveFolder(path)) {
            return fromFolder(path, folder.value());
        }
    }
    auto json = Assets::loadJson(path);
    if (!json) {
        return Error{json.error()};
    }
    return fromJson(json.value(), path);
}

// Expects {"sprites": {category: {label: path}}}. The first entry of a wrong type fails the whole
// load, so no partial library is returned. Paths are stored without being opened; a bad one shows
// only in getSprite.
Result<SpriteLibrary> SpriteLibrary::fromJson(const Json& j, std::string_view path) {
    const std::string name = validUtf8(path);
    // For a value that is not an object the iterator is a mere placeholder: the test below stops
    // at is_object() before using it.
    auto sprites = j.is_object() ? j.find("sprites") : j.end();
    if (!j.is_object() || sprites == j.end() || !sprites->is_object()) {
        return Error{"sprite library \"" + name + "\": no \"sprites\" object"};
    }
    SpriteLibrary lib;
    lib.path_ = std::string(path);
    for (const auto& [category, labels] : sprites->items()) {
        if (!labels.is_object()) {
            return Error{"sprite library \"" + name + "\": category \"" + validUtf8(category) +
                         "\" is not an object"};
        }
        for (const auto& [label, sprite] : labels.items()) {
            if (!sprite.is_string()) {
                return Error{"sprite library \"" + name + "\": " + validUtf8(category) + "/" +
                             validUtf8(label) + " is not a sprite path"};
            }
            lib.entries_[category][label] = sprite.get<std::string>();
        }
    }
    return lib;
}

// Tells only that the entry is listed; its image may still fail to load in getSprite.
bool SpriteLibrary::has(std::string_view category, std::string_view label) const {
    auto c = entries_.find(category);
    return c != entries_.end() && c->second.count(std::string(label)) != 0;
}

// Reads an image on the first request for its entry and answers later ones from cache_. A failure
// is not cached, so a broken entry is tried, and logged, again on each call.
std::optional<Sprite> SpriteLibrary::getSprite(std::string_view category, std::string_view label) const {
    auto c = entries_.find(category);
    if (c == entries_.end()) {
        return std::nullopt;
    }
    auto l = c->second.find(std::string(label));
    if (l == c->second.end()) {
        return std::nullopt;
    }
    const std::string key = std::string(category) + "/" + std::string(label);
    if (auto hit = cache_.find(key); hit != cache_.end()) {
        return hit->second;
    }
    auto sprite = Sprite::load(l->second);
    if (!sprite) {
        Log::error("sprite library \"{}\": {}", path_, sprite.error());
        return std::nullopt;
    }
    Sprite s = std::move(sprite).value();
    // Set before the sprite is copied into the cache, so a later hit carries its category and
    // label too.
    s.category = std::string(category);
    s.label = std::string(label);
    cache_[key] = s;
    return s;
}

}  // namespace sc
