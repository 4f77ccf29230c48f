#pragma once
// A song's chart (tempo, beats per bar, tracks of notes) as read from its
// JSON text asset, and the song asset that carries the chart, the audio and
// the count-in offset.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/audio.h"
#include "platform/json.h"
#include "platform/object.h"
#include "platform/result.h"
#include "platform/sprites.h"

namespace sc {

struct Note {
    std::string name;
    float time = 0.0f;      // seconds from the chart's start, at bpm_base
    float duration = 0.0f;  // seconds at bpm_base
    float velocity = 0.0f;  // 0..1
    int tick = 0;
    int midi = 0;

    // The note as the shelves read it: name, time, duration, velocity, tick.
    std::tuple<std::string, float, float, float, int> info() const {
        return {name, time, duration, velocity, tick};
    }
};

struct Track {
    std::vector<int> midiRange;
    int midiMedian = 0;
    std::vector<Note> notes;
};

struct Tab {
    float startTime = 0.0f;
    float bpm = 120.0f;
    float bpm_base = 120.0f;
    float duration = 0.0f;
    int timeSignature = 4;
    std::vector<Track> tracks;

    // Reads a chart; `source` names it in errors. Every key of the format is
    // required and typed; notes must come in ascending time.
    static Result<Tab> parse(std::string_view text, std::string_view source);
    static Result<Tab> fromJson(const Json& j, std::string_view source);
};

// The song asset at "song/" + id: {"audioClip": path, "tabJson": path,
// "introFillCountOffset": beats}.
class Song : public Component {
public:
    AudioClip audioClip;
    std::string tabJson;  // text asset path of the chart
    float introFillCountOffset = 0.0f;
    // The colour the stage gives its wall board while this song plays, so
    // each song has a room of its own; white leaves the board as drawn. An
    // asset may leave it out.
    Color wallTint;

    // Parses the chart anew on every read; each read is a record of its own.
    Result<Tab> tab() const;

    // Loads the asset at this path onto a new object of the scene, with the
    // audio decoded unless told not to. A missing or broken asset (manifest,
    // chart or audio) is an error naming the file.
    static Result<Song*> load(Scene& scene, std::string_view path, bool withAudio = true);
};

}  // namespace sc
