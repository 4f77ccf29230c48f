// Reading Standard MIDI Files into the few things a chart needs: the notes with
// their ticks, the tempo map and the time signatures.
//
// Formats 0 and 1 are read. Every other chunk kind, system-exclusive message and
// meta event that a chart has no use for is skipped. A file that cannot be read
// throws MidiError, whose message starts with the byte offset of the problem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace midi2chart {

// A file the reader cannot make sense of. offset() is counted from the first
// byte of the file.
class MidiError : public std::runtime_error {
public:
    MidiError(std::size_t offset, const std::string& what);
    std::size_t offset() const { return _offset; }

private:
    std::size_t _offset;
};

// One sounding note, paired from its note-on and note-off.
struct MidiNote {
    int track = 0;           // index of the MTrk chunk it came from, from 0
    int channel = 0;         // 0 to 15; 9 is the General MIDI drum channel
    int pitch = 0;           // MIDI note number, 60 is middle C
    int velocity = 0;        // 1 to 127, of the note-on
    std::uint32_t tick = 0;  // start, in ticks from the start of the file
    std::uint32_t endTick = 0;
};

struct TempoChange {
    std::uint32_t tick = 0;
    std::uint32_t microsPerQuarter = 500000;  // 500000 is 120 beats per minute
};

struct TimeSignatureChange {
    std::uint32_t tick = 0;
    int numerator = 4;
    int denominator = 4;
};

// Turns ticks into seconds through a file's tempo map.
class TempoMap {
public:
    // For a metrical file, ticksPerQuarter > 0 and ticks last as long as the
    // tempo says. A file with a timecode division passes ticksPerQuarter 0 and
    // its ticks per second: its ticks have a fixed length, and the tempo changes
    // only tell the beats per minute.
    TempoMap(int ticksPerQuarter, const std::vector<TempoChange>& changes, double timecodeTicksPerSecond = 0);

    // Seconds from the start of the file to the given tick.
    double seconds(std::uint32_t tick) const;
    // Beats per minute in force at the given tick.
    double bpm(std::uint32_t tick) const;

private:
    struct Segment {
        std::uint32_t tick;
        double startSeconds;
        double secondsPerTick;
        double bpm;
    };
    std::vector<Segment> _segments;  // sorted by tick, the first at tick 0
};

struct MidiFile {
    int format = 1;
    int trackCount = 0;
    // Ticks per quarter note; 0 for a file with a timecode division.
    int ticksPerQuarter = 480;
    double timecodeTicksPerSecond = 0;                // only for a timecode division
    std::vector<MidiNote> notes;                      // sorted by tick, then track, channel, pitch
    std::vector<TempoChange> tempos;                  // sorted by tick, at most one per tick
    std::vector<TimeSignatureChange> timeSignatures;  // sorted by tick
    std::uint32_t endTick = 0;                        // the latest end of track, or of a note

    TempoMap tempoMap() const;
};

// Reads a whole file held in memory. Throws MidiError.
MidiFile ParseMidi(std::span<const std::uint8_t> bytes);
// Reads a file from disk. Throws MidiError, or std::runtime_error when the file
// cannot be opened.
MidiFile ReadMidiFile(const std::filesystem::path& path);

}  // namespace midi2chart
