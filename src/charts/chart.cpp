/*
 * Turns a song's JSON manifest into a Song component on a new scene object, and reads the song's
 * chart on request. Song::load checks the manifest's fields and the audio first and touches the
 * scene last. It stores the chart's path as text, and Song::tab() later opens that path and hands
 * the text to Tab::parse.
 */
#include "charts/chart.h"
#include "platform/log.h"

#include "charts/json_fields.h"
#include "platform/assets.h"
#include "platform/scene.h"

namespace sc {

using chart_json::take;

Result<Tab> Song::tab() const {
    // Resolved in addition to the load below so that parse errors can name the file itself, not
    // the asset path.
    auto file = Assets::resolve(tabJson, {".json"});
    if (!file) {
        return Error{file.error()};
    }
    auto text = Assets::loadText(tabJson);
    if (!text) {
        return Error{text.error()};
    }
    return Tab::parse(text.value(), file.value().string());
}

Result<Song*> Song::load(Scene& scene, std::string_view path, bool withAudio) {
    auto manifestFile = Assets::resolve(path, {".json"});
    if (!manifestFile) {
        return Error{manifestFile.error()};
    }
    auto json = Assets::loadJson(path);
    if (!json) {
        return Error{json.error()};
    }
    const Json& j = json.value();
    const std::string where = manifestFile.value().string();
    std::string audio;
    std::string tabPath;
    float offset = 0.0f;
    std::string err;
    // The || chain stops at the first key that fails, so err describes that one.
    if (!take(j, "audioClip", audio, err, where) || !take(j, "tabJson", tabPath, err, where) ||
        !take(j, "introFillCountOffset", offset, err, where)) {
        return Error{err};
    }
    Color wallTint;
    if (auto tint = j.find("wallTint"); tint != j.end()) {
        const std::string text = tint->is_string() ? tint->get<std::string>() : "";
        // Seven characters, a # and hex digits after it: this guarantees that stoul below neither
        // throws nor stops early. "#ff8000" passes and gives 0xff8000; "#f80" is refused.
        const bool hex = text.size() == 7 && text[0] == '#' &&
                         text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!hex) {
            return Error{where + ": \"wallTint\" must be a colour written #rrggbb"};
        }
        wallTint = Color::rgb(static_cast<std::uint32_t>(std::stoul(text.substr(1), nullptr, 16)));
    }
    AudioClip clip;
    if (withAudio) {
        // A song whose audio cannot be read still plays, silently: the chart
        // and the throws do not need the sound.
        auto loaded = AudioClip::load(audio);
        if (loaded) {
            clip = std::move(loaded).value();
        } else {
            Log::error("{}: audio: {}; the song plays without sound", where, loaded.error());
        }
    } else if (!Assets::resolve(audio, {".ogg", ".wav", ".flac"})) {
        return Error{where + ": audio \"" + audio + "\" not found"};
    }
    // Created after the last error return, so a failed load leaves no half-filled object in the
    // scene.
    GameObject& o = scene.createObject(std::string(path));
    Song& song = o.addComponent<Song>();
    song.audioClip = std::move(clip);
    song.tabJson = tabPath;
    song.introFillCountOffset = offset;
    song.wallTint = wallTint;
    return &song;
}

}  // namespace sc
