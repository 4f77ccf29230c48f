// Sprites and sprite libraries. Images are not decoded here: the size comes
// from the file's header (PNG) or its width and height attributes (SVG), so
// the headless game knows sprite sizes without a renderer.

#include "platform/sprites.h"

#include <fstream>
#include <regex>

#include "platform/assets.h"
#include "platform/files.h"
#include "platform/log.h"

namespace sc {

namespace {

Result<std::pair<int, int>> pngSize(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') {
        return Error{file + ": not a PNG image"};
    }
    auto be32 = [&h](int at) {
        return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3];
    };
    return std::pair{be32(16), be32(20)};
}

Result<std::pair<int, int>> svgSize(const std::string& file) {
    auto text = Files::readText(file);
    if (!text) {
        return Error{text.error()};
    }
    const std::string head = text.value().substr(0, 4096);
    static const std::regex svgTag(R"(<svg[^>]*>)");
    std::smatch tag;
    if (!std::regex_search(head, tag, svgTag)) {
        return Error{file + ": no <svg> element"};
    }
    const std::string t = tag.str();
    static const std::regex w(R"(\swidth\s*=\s*"([0-9.]+))");
    static const std::regex h(R"(\sheight\s*=\s*"([0-9.]+))");
    std::smatch mw;
    std::smatch mh;
    if (!std::regex_search(t, mw, w) || !std::regex_search(t, mh, h)) {
        return Error{file + ": the <svg> element has no width and height"};
    }
    return std::pair{static_cast<int>(std::stof(mw[1])), static_cast<int>(std::stof(mh[1]))};
}

}  // namespace

Result<Sprite> Sprite::load(std::string_view path) {
    auto file = Assets::resolve(path, {".png", ".svg"});
    if (!file) {
        return Error{file.error()};
    }
    const std::string f = file.value().string();
    auto size = f.ends_with(".png") ? pngSize(f) : svgSize(f);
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
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".svg" && ext != ".png")) {
            continue;
        }
        const std::string stem = e.path().stem().string();
        const auto cut = stem.rfind('_');
        if (cut == std::string::npos || cut == 0 || cut + 1 == stem.size()) {
            continue;
        }
        lib.entries_[stem.substr(0, cut)][stem.substr(cut + 1)] = (rel / stem).generic_string();
    }
    if (lib.entries_.empty()) {
        return Error{"sprite library \"" + std::string(path) + "\": the folder " + folder.string() +
                     " has no images named category_label"};
    }
    return lib;
}

Result<SpriteLibrary> SpriteLibrary::load(std::string_view path) {
    if (!Assets::resolve(path, {".json"})) {
        if (auto folder = Assets::resolveFolder(path)) {
            return fromFolder(path, folder.value());
        }
    }
    auto json = Assets::loadJson(path);
    if (!json) {
        return Error{json.error()};
    }
    const Json& j = json.value();
    if (!j.is_object() || !j.contains("sprites") || !j["sprites"].is_object()) {
        return Error{"sprite library \"" + std::string(path) + "\": no \"sprites\" object"};
    }
    SpriteLibrary lib;
    lib.path_ = std::string(path);
    for (const auto& [category, labels] : j["sprites"].items()) {
        if (!labels.is_object()) {
            return Error{"sprite library \"" + std::string(path) + "\": category \"" + category +
                         "\" is not an object"};
        }
        for (const auto& [label, sprite] : labels.items()) {
            if (!sprite.is_string()) {
                return Error{"sprite library \"" + std::string(path) + "\": " + category + "/" +
                             label + " is not a sprite path"};
            }
            lib.entries_[category][label] = sprite.get<std::string>();
        }
    }
    return lib;
}

bool SpriteLibrary::has(std::string_view category, std::string_view label) const {
    auto c = entries_.find(category);
    return c != entries_.end() && c->second.count(std::string(label)) != 0;
}

std::optional<Sprite> SpriteLibrary::getSprite(std::string_view category,
                                               std::string_view label) const {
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
    s.category = std::string(category);
    s.label = std::string(label);
    cache_[key] = s;
    return s;
}

void SpriteLibraryComponent::setLibrary(SpriteLibrary library) {
    library_ = std::move(library);
    refresh();
}

Status SpriteLibraryComponent::load(std::string_view path) {
    auto lib = SpriteLibrary::load(path);
    if (!lib) {
        return lib.status();
    }
    setLibrary(std::move(lib).value());
    return Status::ok();
}

void SpriteLibraryComponent::setCategoryAndLabel(std::string category, std::string label) {
    category_ = std::move(category);
    label_ = std::move(label);
    refresh();
}

void SpriteLibraryComponent::refresh() {
    if (!library_) {
        return;
    }
    if (auto* r = gameObject().getComponent<SpriteRenderer>()) {
        if (auto s = library_->getSprite(category_, label_)) {
            r->setSprite(std::move(s));
        }
    }
}

}  // namespace sc
