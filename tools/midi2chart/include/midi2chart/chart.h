// Building a song chart from a MIDI file, and writing it as the game's chart JSON.
//
// A chart track is the notes of one MIDI track on one channel. The first track of
// the chart is the one the shelves throw; by default it is the track with the most
// notes that is not on the drum channel, and options can choose another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "midi2chart/midi_file.h"

namespace midi2chart {

constexpr int DRUM_CHANNEL = 9;  // channel 10 as musicians count

struct ChartNote {
    std::string name;  // pitch class and octave: "C4" for MIDI 60, "F#3", ...
    double time = 0;   // seconds from the start of the song, through the tempo map
    double duration = 0;
    double velocity = 0;  // MIDI velocity over 127
    std::uint32_t tick = 0;
    int midi = 0;
};

struct ChartTrack {
    int midiTrack = 0;  // where the notes came from; not written to the JSON
    int channel = 0;
    int midiLow = 0;
    int midiHigh = 0;
    int midiMedian = 0;
    std::vector<ChartNote> notes;  // ascending time
};

struct Chart {
    double startTime = 0;   // time of the first note of the played track
    double bpm = 120;       // tempo of the song's audio
    double bpmBase = 120;   // tempo the note times were written at
    double duration = 0;    // seconds to the end of the song
    int timeSignature = 4;  // beats per bar at the start
    std::vector<ChartTrack> tracks;
};

struct ChartOptions {
    // MIDI track (chunk index from 0) whose notes come first.
    std::optional<int> track = std::nullopt;
    // MIDI channel (0 to 15) whose notes come first; with track, both must match.
    std::optional<int> channel = std::nullopt;
    // The audio was rendered at this tempo rather than the file's own.
    std::optional<double> audioBpm = std::nullopt;
};

// "C4" for 60, "C#4" for 61, "A0" for 21, "C-1" for 0.
std::string NoteName(int midi);

// Throws std::invalid_argument when the options choose no notes, the file has
// no notes outside the drum channel and none were chosen, or the chart would
// not play (CheckChart).
Chart BuildChart(const MidiFile& file, const ChartOptions& options = {});

// The game's own check of a chart (tempo, bar, note times and lengths, a
// played track with notes): empty when it plays, else the first fault.
std::string CheckChart(const Chart& chart);

// Keys in the game's order: startTime, bpm, bpm_base, duration, timeSignature,
// tracks; each track midiRange, midiMedian, notes; each note name, time,
// duration, velocity, tick, midi.
// `indent` spaces a level, or -1 for one line, as the JSON library would lay
// it out; each float in the shortest form that reads back the same.
std::string ChartToJson(const Chart& chart, int indent = 2);

}  // namespace midi2chart
