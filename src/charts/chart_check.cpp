/*
 * Checks a chart's numbers one step at a time and returns the first problem as text, or an empty
 * text. header() stands alone, while the track checks share a track index, a count of accepted
 * notes and the last accepted time. A caller runs beginTrack(), then note() for each note in
 * order, then endTrack(); the shared count supplies the note index in messages.
 */
#include "charts/chart_check.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

namespace sc {

namespace {

// Stream formatting keeps messages short: 120.0 prints as "120", where std::to_string would give
// "120.000000".
std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

}  // namespace

std::string ChartCheck::header(double startTime, double bpm, double bpmBase, double duration,
                               long long timeSignature) {
    if (!std::isfinite(startTime)) return "\"startTime\" is not a finite number";
    if (!std::isfinite(duration)) return "\"duration\" is not a finite number";
    for (const auto& [key, value] : {std::pair{"bpm", bpm}, std::pair{"bpm_base", bpmBase}}) {
        // The isfinite test is needed beside the range: NaN compares false with both limits and
        // would slip through.
        if (!std::isfinite(value) || value < MIN_BPM || value > MAX_BPM) {
            return std::string("\"") + key + "\" is " + number(value) + ", not a tempo from " +
                   number(MIN_BPM) + " to " + number(MAX_BPM) + " beats per minute";
        }
    }
    if (timeSignature < MIN_TIME_SIGNATURE || timeSignature > MAX_TIME_SIGNATURE) {
        return "\"timeSignature\" is " + std::to_string(timeSignature) + ", not " +
               std::to_string(MIN_TIME_SIGNATURE) + " to " + std::to_string(MAX_TIME_SIGNATURE) +
               " beats per bar";
    }
    return {};
}

// Without this reset, the first note of a track would be compared with the last time of the track
// before it.
void ChartCheck::beginTrack(std::size_t index) {
    track_ = index;
    notes_ = 0;
    previousTime_ = 0.0;
}

std::string ChartCheck::where() const {
    return "tracks[" + std::to_string(track_) + "].notes[" + std::to_string(notes_) + "]";
}

std::string ChartCheck::note(double time, double duration, double velocity, long long tick) {
    if (!std::isfinite(time) || time < 0.0) {
        return where() + ": \"time\" is " + number(time) + ", not a finite time from 0 on";
    }
    // Equal times pass, so the notes of a chord may share one time; a step back, such as 1.5 after
    // 2.0, fails.
    if (notes_ > 0 && time < previousTime_) {
        return where() + ": \"time\" " + number(time) + " comes before the note before it (" +
               number(previousTime_) + ")";
    }
    if (!std::isfinite(duration) || duration < 0.0 || duration > MAX_NOTE_DURATION) {
        return where() + ": \"duration\" is " + number(duration) + ", not 0 to " + number(MAX_NOTE_DURATION) +
               " seconds";
    }
    if (!std::isfinite(velocity)) {
        return where() + ": \"velocity\" is not a finite number";
    }
    // The tick arrives as a long long so that a value too big for an int can be reported here
    // instead of wrapping earlier.
    if (tick < 0 || tick > std::numeric_limits<int>::max()) {
        return where() + ": \"tick\" is " + std::to_string(tick) + ", not 0 to " +
               std::to_string(std::numeric_limits<int>::max());
    }
    // Moves on after every test has passed, so where() still gives the index of the note being
    // checked when one fails.
    previousTime_ = time;
    ++notes_;
    return {};
}

std::string ChartCheck::endTrack() const {
    // Other tracks may be empty; track 0 may not.
    if (track_ == 0 && notes_ == 0) {
        return "tracks[0], the played track, has no notes";
    }
    return {};
}

}  // namespace sc
