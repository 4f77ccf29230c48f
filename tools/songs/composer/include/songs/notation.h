// The song notation: a text a person can read and change, that compose_song turns
// into a MIDI file.
//
//     title Happy Family            # '#' at the start of a word begins a comment
//     id s_happy_family
//     tempo 120                     # beats per minute
//     meter 4/4
//     tier 1                        # price class in the song shop
//     intro 0                       # beats of the count-in the song's intro covers
//     wall fde9d8                   # the stage's wall board tint (rrggbb) while it plays
//
//     part lead program 11 velocity 84 gate 0.6   # the first part is the melody,
//     part bass program 33 velocity 92            # the one the chart is made from
//     part bells program 14 layer 52 layervolume 70  # 'layer': another program sounds
//                                   # the part's notes of 2/3 of a beat or longer
//                                   # (the long ones), so a fading sound holds on
//     kit volume 100                # settings of the drum track (channel 10)
//     drum kick 36 velocity 100     # drum voices: a name, its General MIDI key
//     drum hat 42 velocity 64
//
//     section verse                 # or: section outro tempo 100
//     lead | e5q g5e a5e  b5h!  | c6q. b5e a5q g5q |
//     bass | c3q^ g2q^ c3q^ g2q^ | *2               # '*N' repeats the line
//     kick | x... .... x... .... | *2               # drum grids: one char a step
//     hat  | x.x. x.x. x.x. x.X. | *2
//
//     form verse verse chorus verse
//
// A melodic bar is a list of tokens. A note is a pitch (letter, '#' or 'b',
// octave; c4 is MIDI 60), chords join pitches with '+' or are named: @C, @Am,
// @G7, @Fmaj7, @Dm7, @Bdim, @Gsus4 (voiced around middle C); then an optional length:
// w h q e s (whole to sixteenth), '.' dotted, '3' triplet; without a length the
// previous one of the line is kept. After it any of: '!' accent (a big object in
// the game), '?' soft, '~' held for its full length, '^' short and detached.
// 'r' + length is a rest, '-' + length holds the previous note longer.
// A drum bar is a grid of steps that divide the bar evenly: 'x' a hit, 'X' an
// accented hit, 'o' a ghost hit, '.' or '-' nothing; spaces only group steps.
// A part's further lines in a section continue it. Every bar must fill the meter
// exactly, and every part of a section must have the same number of bars; a part
// left out of a section rests through it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "songs/midi_writer.h"

namespace songs {

constexpr int TICKS_PER_QUARTER = 480;
constexpr int DRUM_CHANNEL = 9;

// A mistake in a song text, with the line it is on.
class NotationError : public std::runtime_error {
public:
    NotationError(const std::string& source, int line, const std::string& what);
    int line() const { return _line; }

private:
    int _line;
};

struct SongNote {
    std::uint32_t tick = 0;
    std::uint32_t endTick = 0;
    int pitch = 0;
    int velocity = 0;
};

struct SongPart {
    std::string name;
    int channel = 0;
    int program = 0;  // General MIDI program, from 0
    int volume = 100;
    int pan = 64;
    int reverb = 40;
    std::vector<SongNote> notes;  // in time order
};

struct TempoMark {
    std::uint32_t tick = 0;
    double bpm = 120;
};

struct Song {
    std::string id;
    std::string title;
    int tier = 1;
    double intro = 0;  // introFillCountOffset of the song asset, in beats
    std::string wall;  // wallTint of the song asset, "#rrggbb", or none
    int beatsPerBar = 4;
    int beatUnit = 4;
    std::vector<TempoMark> tempos;  // the first at tick 0
    std::vector<SongPart> parts;    // the melody first; the drums, if any, last
    std::uint32_t endTick = 0;      // the end of the last bar

    std::uint32_t barTicks() const { return beatsPerBar * TICKS_PER_QUARTER * 4 / beatUnit; }
    double secondsAt(std::uint32_t tick) const;
    double seconds() const { return secondsAt(endTick); }
};

// Throws NotationError naming source and line.
Song ParseSong(std::string_view text, const std::string& source = "song");

Bytes SongToMidi(const Song& song);

}  // namespace songs
