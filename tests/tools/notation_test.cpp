// The song notation: what a song text turns into, and the mistakes it catches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi2chart/chart.h"
#include "midi2chart/midi_file.h"
#include "songs/notation.h"

namespace {

const std::string HEADER = R"(title Test Tune
id s_test_tune
tempo 120
meter 4/4
part lead velocity 80 gate 0.5
part bass
drum kick 36 velocity 100
)";

// The song through the whole pipeline: notation, MIDI bytes, chart.
midi2chart::Chart Chart(const std::string& body, midi2chart::ChartOptions options = {.track = 1}) {
    const songs::Bytes midi = songs::SongToMidi(songs::ParseSong(HEADER + body, "test.song"));
    return midi2chart::BuildChart(midi2chart::ParseMidi(midi), options);
}

TEST(SongNotation, NotesLengthsAccentsAndHolds) {
    const auto chart = Chart(R"(
section a
lead | c4q e4e g4 c5h! | a4q. -e rh |   # g4 keeps the eighth; the hold makes a4 two beats
form a
)");
    struct Expected {
        const char* name;
        double time;
        double duration;
        bool big;
    };
    const Expected expected[] = {
        {"C4", 0.0, 0.25, false}, {"E4", 0.5, 0.125, false}, {"G4", 0.75, 0.125, false},
        {"C5", 1.0, 0.5, true},   {"A4", 2.0, 0.5, false},
    };
    const auto& notes = chart.tracks[0].notes;
    ASSERT_EQ(notes.size(), std::size(expected));
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(notes[i].name, expected[i].name);
        EXPECT_DOUBLE_EQ(notes[i].time, expected[i].time);
        EXPECT_DOUBLE_EQ(notes[i].duration, expected[i].duration);  // gate 0.5
        EXPECT_EQ(notes[i].velocity >= 0.8, expected[i].big) << notes[i].velocity;
    }
    EXPECT_DOUBLE_EQ(chart.duration, 4.0);
}

TEST(SongNotation, SectionsFormRepeatsChordsAndTempo) {
    const auto chart = Chart(R"(
section a
lead | @Amw~ |
bass | a2h e2h |
kick | x... x... x... x... |
section b tempo 60
lead | c5w~ |
bass | c3h c3h |
form a b a
)");
    // Three bars: a at 120 (2 s), b at 60 (4 s), a again at 120.
    std::vector<int> pitches;
    std::vector<double> times;
    for (const auto& note : chart.tracks[0].notes) {
        pitches.push_back(note.midi);
        times.push_back(note.time);
    }
    EXPECT_EQ(pitches, (std::vector<int>{57, 60, 64, 72, 57, 60, 64}));
    EXPECT_EQ(times, (std::vector<double>{0, 0, 0, 2, 6, 6, 6}));
    EXPECT_DOUBLE_EQ(chart.duration, 8.0);
    ASSERT_EQ(chart.tracks.size(), 3u);  // lead, bass, drums
    EXPECT_EQ(chart.tracks[2].channel, midi2chart::DRUM_CHANNEL);
    EXPECT_EQ(chart.tracks[2].notes.size(), 8u);  // the kick of a, twice
}

TEST(SongNotation, MistakesNameTheirLine) {
    struct Case {
        const char* name;
        std::string body;
        int line;
        const char* words;
    };
    // HEADER is 7 lines; the body's first line is line 8.
    const Case cases[] = {
        {"a short bar", "section a\nlead | c4q d4q e4q |\nform a\n", 9, "3 beats"},
        {"a long bar", "section a\nlead | c4h d4h e4q |\nform a\n", 9, "5 beats"},
        {"no octave", "section a\nlead | c4q d e4h |\nform a\n", 9, "no octave"},
        {"unknown part", "section a\npiano | c4w |\nform a\n", 9, "piano"},
        {"uneven drum grid", "section a\nkick | x.x.x.x |\nform a\n", 9, "divide"},
        {"parts of unequal length", "section a\nlead | c4w | c4w |\nbass | c3w |\nform a\n", 8, "bass has 1"},
        {"undefined section", "section a\nlead | c4w |\nform a b\n", 10, "\"b\""},
        {"a hold after a rest", "section a\nlead | rq -q c4h |\nform a\n", 9, "holds"},
        {"a bad chord", "section a\nlead | @xw |\nform a\n", 9, "chord"},
        {"a wall tint that is no colour", "wall blue\nsection a\nlead | c4w |\nform a\n", 8, "rrggbb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            songs::ParseSong(HEADER + c.body, "test.song");
            ADD_FAILURE() << "no error";
        } catch (const songs::NotationError& error) {
            EXPECT_EQ(error.line(), c.line) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).rfind("test.song:", 0), 0u);
        }
    }
}

// A layer doubles the notes of its part that a chart makes long (two thirds
// of a beat and more), on a channel of its own after the written parts, so the
// melody is still track 1 and the chart does not change.
TEST(SongNotation, ALayerHoldsTheLongNotesOfItsPart) {
    const std::string text = R"(title Layered
id s_layered
tempo 120
meter 4/4
part lead program 12 gate 0.5 layer 73 layervolume 70
part bass program 32
section a
lead | c5e d5e e5q g5h |
bass | c3w |
form a
)";
    const songs::Song song = songs::ParseSong(text, "layered.song");
    ASSERT_EQ(song.parts.size(), 3u);
    EXPECT_EQ(song.parts[0].name, "lead");
    EXPECT_EQ(song.parts[1].name, "bass");
    const songs::SongPart& layer = song.parts[2];
    EXPECT_EQ(layer.program, 73);
    EXPECT_EQ(layer.volume, 70);
    EXPECT_NE(layer.channel, song.parts[0].channel);
    EXPECT_NE(layer.channel, song.parts[1].channel);
    // Sounding at gate 0.5: the eighths 120 ticks, the quarter 240 (under the
    // 320 of two thirds of a beat), the half 480: only the half is doubled.
    ASSERT_EQ(layer.notes.size(), 1u);
    EXPECT_EQ(layer.notes[0].pitch, 79);
    EXPECT_EQ(layer.notes[0].tick, 960u);
    EXPECT_EQ(layer.notes[0].endTick, 960u + 480u);
    const midi2chart::Chart chart =
        midi2chart::BuildChart(midi2chart::ParseMidi(songs::SongToMidi(song)), {.track = 1});
    EXPECT_EQ(chart.tracks[0].notes.size(), 4u);
}

// A note an instrument cannot play is refused, with the part, the note, the
// bar and the instrument's range; a layer's notes are held to its own range.
TEST(SongNotation, NotesOutsideTheInstrumentsRangeAreRefused) {
    struct Case {
        const char* name;
        const char* part;
        const char* bar;
        const char* words;
    };
    const Case cases[] = {
        {"alto sax too high", "part lead program 65", "| e5h g5h | b5w |", "lead: b5 in bar 2"},
        {"tuba too low", "part lead program 58", "| c1w |", "tuba's range, d1 to f4"},
        {"a flute layer under a low marimba", "part lead program 12 layer 73", "| b3w |",
         "lead layer: b3 in bar 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("title Range\nid s_range\ntempo 120\n") + c.part +
                                 "\nsection a\nlead " + c.bar + "\nform a\n";
        try {
            songs::ParseSong(text, "range.song");
            ADD_FAILURE() << "no error";
        } catch (const songs::NotationError& error) {
            EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << error.what();
        }
    }
    EXPECT_NO_THROW(
        songs::ParseSong("title Range\nid s_range\ntempo 120\npart lead program 65\nsection a\n"
                         "lead | db3h ab5h |\nform a\n",
                         "range.song"));
}

}  // namespace
