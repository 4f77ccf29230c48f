#include "charts/chart.h"
#include "platform/log.h"

#include <cstdint>
#include <limits>

#include "charts/chart_check.h"
#include "platform/assets.h"
#include "platform/scene.h"

namespace sc {

namespace {

// Reads one key of the given JSON type into out; otherwise says what is wrong.
template <class T>
bool take(const Json& j, const char* key, T& out, std::string& error, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) {
        error = where + ": missing \"" + key + "\"";
        return false;
    }
    bool ok = false;
    if constexpr (std::is_same_v<T, std::string>) {
        ok = it->is_string();
    } else if constexpr (std::is_same_v<T, int>) {
        ok = it->is_number_integer() &&
             (it->is_number_unsigned()
                  ? it->template get<std::uint64_t>() <= std::numeric_limits<int>::max()
                  : it->template get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                        it->template get<std::int64_t>() <= std::numeric_limits<int>::max());
    } else if constexpr (std::is_same_v<T, float>) {
        ok = it->is_number();
    }
    if (!ok) {
        error = where + ": \"" + key + "\" has the wrong type or is out of range";
        return false;
    }
    out = it->template get<T>();
    return true;
}

}  // namespace

Result<Tab> Tab::fromJson(const Json& j, std::string_view source) {
    const std::string src(source);
    if (!j.is_object()) {
        return Error{src + ": a chart is a JSON object"};
    }
    Tab tab;
    std::string err;
    if (!take(j, "startTime", tab.startTime, err, src) || !take(j, "bpm", tab.bpm, err, src) ||
        !take(j, "bpm_base", tab.bpm_base, err, src) ||
        !take(j, "duration", tab.duration, err, src) ||
        !take(j, "timeSignature", tab.timeSignature, err, src)) {
        return Error{err};
    }
    if (std::string bad = ChartCheck::header(tab.startTime, tab.bpm, tab.bpm_base, tab.duration,
                                             tab.timeSignature);
        !bad.empty()) {
        return Error{src + ": " + bad};
    }
    auto tracks = j.find("tracks");
    if (tracks == j.end() || !tracks->is_array()) {
        return Error{src + ": missing \"tracks\" array"};
    }
    if (tracks->empty()) {
        return Error{src + ": the chart has no track"};
    }
    ChartCheck check;
    for (std::size_t t = 0; t < tracks->size(); ++t) {
        const Json& tj = (*tracks)[t];
        const std::string where = src + ": tracks[" + std::to_string(t) + "]";
        if (!tj.is_object()) {
            return Error{where + " is not an object"};
        }
        Track track;
        if (auto r = tj.find("midiRange"); r != tj.end() && r->is_array()) {
            for (const auto& v : *r) {
                if (v.is_number_integer()) track.midiRange.push_back(v.get<int>());
            }
        }
        if (auto m = tj.find("midiMedian"); m != tj.end() && m->is_number()) {
            track.midiMedian = m->get<int>();
        }
        auto notes = tj.find("notes");
        if (notes == tj.end() || !notes->is_array()) {
            return Error{where + ": missing \"notes\" array"};
        }
        check.beginTrack(t);
        for (std::size_t n = 0; n < notes->size(); ++n) {
            const Json& nj = (*notes)[n];
            const std::string nw = where + ".notes[" + std::to_string(n) + "]";
            if (!nj.is_object()) {
                return Error{nw + " is not an object"};
            }
            Note note;
            if (!take(nj, "name", note.name, err, nw) || !take(nj, "time", note.time, err, nw) ||
                !take(nj, "duration", note.duration, err, nw) ||
                !take(nj, "velocity", note.velocity, err, nw) ||
                !take(nj, "tick", note.tick, err, nw) || !take(nj, "midi", note.midi, err, nw)) {
                return Error{err};
            }
            if (std::string bad = check.note(note.time, note.duration, note.velocity, note.tick); !bad.empty()) {
                return Error{src + ": " + bad};
            }
            track.notes.push_back(std::move(note));
        }
        if (std::string bad = check.endTrack(); !bad.empty()) {
            return Error{src + ": " + bad};
        }
        tab.tracks.push_back(std::move(track));
    }
    return tab;
}

Result<Tab> Tab::parse(std::string_view text, std::string_view source) {
    auto json = parseJson(text, source);
    if (!json) {
        return Error{json.error()};
    }
    return fromJson(json.value(), source);
}

Result<Tab> Song::tab() const {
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
    if (!take(j, "audioClip", audio, err, where) || !take(j, "tabJson", tabPath, err, where) ||
        !take(j, "introFillCountOffset", offset, err, where)) {
        return Error{err};
    }
    Color wallTint;
    if (auto tint = j.find("wallTint"); tint != j.end()) {
        const std::string text = tint->is_string() ? tint->get<std::string>() : "";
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
    GameObject& o = scene.createObject(std::string(path));
    Song& song = o.addComponent<Song>();
    song.audioClip = std::move(clip);
    song.tabJson = tabPath;
    song.introFillCountOffset = offset;
    song.wallTint = wallTint;
    return &song;
}

}  // namespace sc
