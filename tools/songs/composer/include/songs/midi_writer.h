// Writing Standard MIDI Files (format 1) from events placed on ticks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace songs {

using Bytes = std::vector<std::uint8_t>;

// The events of one track, in any order; they are sorted when written.
class MidiTrackWriter {
public:
    void name(const std::string& text);
    void tempo(std::uint32_t tick, double bpm);
    void timeSignature(std::uint32_t tick, int numerator, int denominator);
    void program(std::uint32_t tick, int channel, int program);
    void control(std::uint32_t tick, int channel, int controller, int value);
    // A note from tick to endTick; velocity 1 to 127.
    void note(std::uint32_t tick, std::uint32_t endTick, int channel, int pitch, int velocity);
    // Where the track ends; at least its last event.
    void end(std::uint32_t tick);

    // The MTrk chunk's data, with running status for channel events and
    // note-on velocity 0 for note-offs.
    Bytes encode() const;

private:
    // Events on one tick go out in this order, so a note that ends where the
    // same pitch starts again is released first.
    enum class Order { Meta, Setup, NoteOff, NoteOn };
    struct Event {
        std::uint32_t tick;
        Order order;
        Bytes bytes;
    };
    std::vector<Event> _events;
    std::uint32_t _end = 0;
};

Bytes WriteMidiFile(int ticksPerQuarter, const std::vector<MidiTrackWriter>& tracks);

}  // namespace songs
