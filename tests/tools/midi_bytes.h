// Writing small MIDI files byte by byte, so a test says exactly which bytes the
// converter sees: running status, velocity-0 note-offs, odd chunks and all.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace midi_bytes {

using Bytes = std::vector<std::uint8_t>;

// Splits the value into 7-bit groups, lowest first, then writes them highest first with the top
// bit set on all but the last. 480 gives groups 0x60 and 0x03, written as 83 60; zero still writes
// one byte, 00.
inline void VarLen(Bytes& out, std::uint32_t value) {
    // Five groups of 7 bits cover all 32 bits of the value.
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

// Writes the low count bytes, most significant first, and drops higher bits: 480 in two bytes is
// 01 E0.
inline void Be(Bytes& out, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// The events of one MTrk chunk. Each call takes the delta time in ticks since
// the previous event.
class Track {
public:
    // The event bytes go in unchecked, so leaving out the status byte gives running status.
    Track& raw(std::uint32_t delta, std::initializer_list<std::uint8_t> event) {
        VarLen(_data, delta);
        _data.insert(_data.end(), event);
        return *this;
    }
    // The channel counts from 0 and must stay within 0 to 15, or it alters the status bits it is
    // ORed into.
    Track& on(std::uint32_t delta, int channel, int pitch, int velocity) {
        return raw(delta, {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(pitch),
                           static_cast<std::uint8_t>(velocity)});
    }
    Track& off(std::uint32_t delta, int channel, int pitch) {
        return raw(delta, {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(pitch), 64});
    }
    Track& tempo(std::uint32_t delta, double bpm) {
        // Rounded microseconds per quarter note: 120 bpm gives 500000, stored as 07 A1 20. Three
        // bytes hold it only above about 3.6 bpm.
        const auto micros = static_cast<std::uint32_t>(60e6 / bpm + 0.5);
        return raw(delta, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros >> 16),
                           static_cast<std::uint8_t>(micros >> 8), static_cast<std::uint8_t>(micros)});
    }
    // The denominator is given as a power of two, so 6/8 is 6, 3.
    Track& timeSignature(std::uint32_t delta, int numerator, int denominatorPower) {
        return raw(delta, {0xFF, 0x58, 0x04, static_cast<std::uint8_t>(numerator),
                           static_cast<std::uint8_t>(denominatorPower), 24, 8});
    }
    Track& text(std::uint32_t delta, const std::string& words) {
        VarLen(_data, delta);
        _data.push_back(0xFF);
        _data.push_back(0x01);
        VarLen(_data, static_cast<std::uint32_t>(words.size()));
        _data.insert(_data.end(), words.begin(), words.end());
        return *this;
    }
    // Nothing adds this event automatically; a test that wants it calls it last.
    Track& end(std::uint32_t delta = 0) { return raw(delta, {0xFF, 0x2F, 0x00}); }

    const Bytes& data() const { return _data; }

private:
    Bytes _data;
};

// The type needs at least four characters; the length counts the data alone.
inline void Chunk(Bytes& out, const char* type, const Bytes& data) {
    out.insert(out.end(), type, type + 4);
    Be(out, static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
}

inline Bytes File(int format, int ticksPerQuarter, const std::vector<Track>& tracks) {
    Bytes out;
    Bytes header;
    Be(header, static_cast<std::uint32_t>(format), 2);
    Be(header, static_cast<std::uint32_t>(tracks.size()), 2);
    Be(header, static_cast<std::uint32_t>(ticksPerQuarter), 2);
    Chunk(out, "MThd", header);
    for (const Track& track : tracks) {
        Chunk(out, "MTrk", track.data());
    }
    return out;
}

}  // namespace midi_bytes
