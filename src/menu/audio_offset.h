#pragma once
// The player's audio offset: how many milliseconds after the sound device
// plays a note this player hears it (headphones, Bluetooth, a television),
// from -200 to +200. The game meets the beat that much later. It is kept in
// a settings file of its own beside the save ("audio_offset.json" in the
// data folder), so the save file keeps its layout.
//
// It is found by calibration: the player taps on a steady click track, and
// each tap's distance from its nearest click is one estimate. The offset is
// their median, so one stray tap does not move it; their spread (the median
// distance from the median) says how steady the taps were.

#include <filesystem>
#include <vector>

#include "platform/result.h"

namespace sc {

struct AudioOffset {
    static constexpr int MIN_MS = -200;
    static constexpr int MAX_MS = 200;
    static constexpr const char* FILE_NAME = "audio_offset.json";

    static std::filesystem::path file();
    // The saved offset; 0 without a file. A file that cannot be read is an
    // error naming it and what is wrong.
    static Result<int> load();
    static Status save(int ms);
    // Makes the offset the one the game plays with.
    static void apply(int ms);
    // load() then apply(); a bad file is logged and the offset stays 0.
    static int loadAndApply();
};

struct Calibration {
    int offsetMs = 0;       // median, clamped to the allowed range
    double spreadMs = 0.0;  // median distance of the taps from it
    int taps = 0;
};

// From each tap's distance to its nearest beat, in milliseconds (+ = late).
Calibration calibrate(const std::vector<double>& tapErrorsMs);

// A tap at heard position `seconds` of a click track with a click every
// `beatSeconds`: its distance from the nearest click, in milliseconds.
double tapError(double seconds, double beatSeconds);

}  // namespace sc
