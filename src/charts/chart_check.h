#pragma once
// What makes a chart playable, checked the same way by the game's chart
// reader and by midi2chart: finite numbers, a tempo and a bar the game can
// count in, notes in time order with a bounded length, and a played track
// that has notes. Plain numbers only, so the content tools can use it too.

#include <cstddef>
#include <string>

namespace sc {

class ChartCheck {
public:
    static constexpr double MIN_BPM = 10.0;
    static constexpr double MAX_BPM = 1000.0;
    static constexpr long long MIN_TIME_SIGNATURE = 1;
    static constexpr long long MAX_TIME_SIGNATURE = 16;
    // Seconds: no note of a song is held for longer than an hour.
    static constexpr double MAX_NOTE_DURATION = 3600.0;

    // Each step returns an empty text when all is well, otherwise what is
    // wrong, naming the key or the note ("tracks[0].notes[12]: ...").
    static std::string header(double startTime, double bpm, double bpmBase, double duration,
                              long long timeSignature);
    // Call for the tracks in order, then for each track's notes in order.
    void beginTrack(std::size_t index);
    std::string note(double time, double duration, double velocity, long long tick);
    // Ends a track: the played track (index 0) must have had a note.
    std::string endTrack() const;

private:
    std::string where() const;

    std::size_t track_ = 0;
    std::size_t notes_ = 0;
    double previousTime_ = 0.0;
};

}  // namespace sc
