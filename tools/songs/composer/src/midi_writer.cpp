/*
 * Builds the bytes of a MIDI file in memory. Each call on a track stores a finished message with
 * its absolute tick and a rank; nothing is ordered until encode() sorts them, turns ticks into
 * distances from the previous event and drops repeated status bytes. WriteMidiFile puts the header
 * in front and wraps each encoded track in a chunk with its length. Calls on a track may therefore
 * come in any order, but values are masked or cast to bytes without a range check, so callers must
 * pass valid ones.
 */
#include "songs/midi_writer.h"

#include <algorithm>
#include <cmath>

namespace songs {

namespace {

// Variable-length number: seven bits a byte, highest group first, with the top bit set on all but
// the last. 480 splits into 0x60 and 3 and is written 83 60. Five groups are enough for 32 bits.
void VarLen(Bytes& out, std::uint32_t value) {
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count > 1) {
        out.push_back(groups[--count] | 0x80);
    }
    out.push_back(groups[0]);
}

// Writes the low `count` bytes, highest first: 480 in two bytes is 01 E0.
void Be(Bytes& out, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

}  // namespace

void MidiTrackWriter::name(const std::string& text) {
    Bytes bytes{0xFF, 0x03};
    VarLen(bytes, static_cast<std::uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    _events.push_back({0, Order::Meta, std::move(bytes)});
}

void MidiTrackWriter::tempo(std::uint32_t tick, double bpm) {
    // MIDI stores microseconds per quarter note in three bytes: 120 bpm is 500000, written 07 A1
    // 20.
    const auto micros = static_cast<std::uint32_t>(std::lround(60e6 / bpm));
    _events.push_back(
        {tick,
         Order::Meta,
         {0xFF, 0x51, 0x03, Byte(micros >> 16), Byte((micros >> 8) & 0xFF), Byte(micros & 0xFF)}});
}

void MidiTrackWriter::timeSignature(std::uint32_t tick, int numerator, int denominator) {
    // The denominator is stored as a power of two, so 4 becomes 2 and 8 becomes 3.
    int power = 0;
    while ((1 << power) < denominator) {
        ++power;
    }
    _events.push_back({tick, Order::Meta, {0xFF, 0x58, 0x04, Byte(numerator), Byte(power), 24, 8}});
}

void MidiTrackWriter::program(std::uint32_t tick, int channel, int program) {
    _events.push_back({tick, Order::Setup, {Byte(0xC0 | channel), Byte(program)}});
}

void MidiTrackWriter::control(std::uint32_t tick, int channel, int controller, int value) {
    _events.push_back({tick, Order::Setup, {Byte(0xB0 | channel), Byte(controller), Byte(value)}});
}

void MidiTrackWriter::note(std::uint32_t tick, std::uint32_t endTick, int channel, int pitch, int velocity) {
    _events.push_back({tick, Order::NoteOn, {Byte(0x90 | channel), Byte(pitch), Byte(velocity)}});
    // A note-on with velocity 0 releases the note. It shares the status byte of the note-on, which
    // lets encode() leave that byte out in long runs.
    _events.push_back({endTick, Order::NoteOff, {Byte(0x90 | channel), Byte(pitch), 0}});
    _end = std::max(_end, endTick);
}

void MidiTrackWriter::end(std::uint32_t tick) { _end = std::max(_end, tick); }

Bytes MidiTrackWriter::encode() const {
    std::vector<const Event*> sorted;
    sorted.reserve(_events.size());
    for (const Event& event : _events) {
        sorted.push_back(&event);
    }
    // The stable sort keeps events of equal tick and rank in the order they were added.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Event* a, const Event* b) {
        return a->tick != b->tick ? a->tick < b->tick : a->order < b->order;
    });
    Bytes out;
    std::uint32_t now = 0;
    std::uint8_t running = 0;
    for (const Event* event : sorted) {
        VarLen(out, event->tick - now);
        now = event->tick;
        const std::uint8_t status = event->bytes.front();
        if (status < 0xF0 && status == running) {
            out.insert(out.end(), event->bytes.begin() + 1, event->bytes.end());
        } else {
            out.insert(out.end(), event->bytes.begin(), event->bytes.end());
            // A meta event cancels running status, so the next channel event must write its status
            // byte again.
            running = status < 0xF0 ? status : 0;
        }
    }
    // The closing distance cannot go below zero, even if the last event lies after _end.
    VarLen(out, std::max(_end, now) - now);
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
    return out;
}

Bytes WriteMidiFile(int ticksPerQuarter, const std::vector<MidiTrackWriter>& tracks) {
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    Be(out, tracks.size() == 1 ? 0 : 1, 2);
    Be(out, static_cast<std::uint32_t>(tracks.size()), 2);
    Be(out, static_cast<std::uint32_t>(ticksPerQuarter), 2);
    for (const MidiTrackWriter& track : tracks) {
        const Bytes data = track.encode();
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        Be(out, static_cast<std::uint32_t>(data.size()), 4);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

}  // namespace songs
