// The MIDI-to-chart converter on small files written here, byte by byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "midi2chart/chart.h"
#include "midi2chart/midi_file.h"
#include "midi_bytes.h"

namespace {

using midi2chart::BuildChart;
using midi2chart::Chart;
using midi2chart::ChartOptions;
using midi2chart::ChartTrack;
using midi2chart::MidiError;
using midi2chart::ParseMidi;
using midi_bytes::Bytes;
using midi_bytes::File;
using midi_bytes::Track;

// With 480 ticks to a quarter, 120 bpm makes TPQ last 0.5 s and TPQ / 2 last 0.25 s. The tests
// give their ticks as multiples of it.
constexpr int TPQ = 480;

// Parses and builds in one step. Errors of either pass through: MidiError for broken bytes,
// std::invalid_argument for options that choose nothing.
Chart Convert(const Bytes& bytes, const ChartOptions& options = {}) {
    return BuildChart(ParseMidi(bytes), options);
}

// A two-track song: a conductor track, and a melody of quarter notes on the
// beats listed.
Bytes Melody(const std::vector<int>& pitches, Track conductor = Track().tempo(0, 120)) {
    // Each note-off comes a quarter after its note-on and the next note-on follows with no gap, so
    // the note at index i starts at tick 480 * i.
    Track melody;
    for (int pitch : pitches) {
        melody.on(0, 0, pitch, 100).off(TPQ, 0, pitch);
    }
    // The end event is added here, to the function's own copy of the conductor, so callers pass a
    // conductor that is not yet ended.
    return File(1, TPQ, {conductor.end(), melody.end()});
}

TEST(Midi2Chart, NoteTimesFollowTheTempoMap) {
    // 120 bpm for two beats, then 60 bpm: a beat lasts 0.5 s, then 1 s.
    Track conductor;
    // The first argument of each event is its distance from the event before, not a place in the
    // song. The second tempo therefore lands on tick 960, which is 1.0 s in.
    conductor.tempo(0, 120).tempo(2 * TPQ, 60).end();
    Track melody;
    melody.on(0, 0, 60, 90)
        .off(TPQ, 0, 60)  // beat 0
        .on(TPQ / 2, 0, 62, 90)
        .off(TPQ, 0, 62)  // beat 1.5 to 2.5, across the change
        .on(0, 0, 64, 90)
        .off(TPQ / 2, 0, 64)  // beat 2.5 to 3
        .on(TPQ, 0, 65, 90)
        .off(2 * TPQ, 0, 65)  // beat 4 to 6
        .end();
    const Chart chart = Convert(File(1, TPQ, {conductor, melody}));

    struct Expected {
        int midi;
        std::uint32_t tick;
        double time;
        double duration;
    };
    // The second note runs from tick 720 to 1200: 240 ticks at 120 bpm give 0.25 s and 240 at 60
    // bpm give 0.5 s. The last starts 960 ticks after the change, at 1.0 + 2.0 = 3.0 s, and ends
    // at 5.0 s, which is also the chart's duration.
    const Expected expected[] = {
        {60, 0, 0.0, 0.5},
        {62, 720, 0.75, 0.25 + 0.5},
        {64, 1200, 1.5, 0.5},
        {65, 1920, 3.0, 2.0},
    };
    // The conductor track holds no notes, so it gives no chart track.
    ASSERT_EQ(chart.tracks.size(), 1u);
    const auto& notes = chart.tracks[0].notes;
    ASSERT_EQ(notes.size(), std::size(expected));
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_EQ(notes[i].midi, expected[i].midi);
        EXPECT_EQ(notes[i].tick, expected[i].tick);
        EXPECT_DOUBLE_EQ(notes[i].time, expected[i].time);
        EXPECT_DOUBLE_EQ(notes[i].duration, expected[i].duration);
    }
    EXPECT_DOUBLE_EQ(chart.bpm, 120);  // the tempo at the start
    EXPECT_DOUBLE_EQ(chart.bpmBase, 120);
    EXPECT_DOUBLE_EQ(chart.duration, 5.0);
}

TEST(Midi2Chart, TimeSignatureIsTheNumeratorAtTheStart) {
    struct Case {
        const char* name;
        Track conductor;
        int expected;
    };
    // The last argument of timeSignature is the denominator as a power of two: 2 stands for
    // quarters and 3 for eighths. A signature that comes after tick 0 leaves the result alone, so
    // the 5/4 at tick 1920 still gives the default 4.
    const Case cases[] = {
        {"none means 4/4", Track().tempo(0, 100), 4},
        {"3/4", Track().timeSignature(0, 3, 2), 3},
        {"6/8", Track().timeSignature(0, 6, 3), 6},
        {"3/4 turning to 4/4 later", Track().timeSignature(0, 3, 2).timeSignature(3 * TPQ, 4, 2), 3},
        {"5/4 starting after the first bar", Track().timeSignature(4 * TPQ, 5, 2), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Convert(Melody({60, 62, 64, 65}, c.conductor)).timeSignature, c.expected);
    }
}

// The count-in counts the chart's beats, so the tempo is told in the metre's
// beat unit: eighths in 6/8, halves in 2/2; note times stay in seconds.
TEST(Midi2Chart, TempoIsInTheBeatOfTheMetre) {
    struct Case {
        const char* name;
        Track conductor;
        double quarterBpm;
        double bpm;
    };
    // The expected tempo is the quarter tempo times the denominator over 4: 90 * 8 / 4 = 180 for
    // 6/8, and 120 * 2 / 4 = 60 for 2/2.
    const Case cases[] = {
        {"4/4 at 90", Track().tempo(0, 90).timeSignature(0, 4, 2), 90, 90},
        {"6/8 at a quarter of 90 is 180 eighths", Track().tempo(0, 90).timeSignature(0, 6, 3), 90, 180},
        {"2/2 at 120 is 60 halves", Track().tempo(0, 120).timeSignature(0, 2, 1), 120, 60},
        {"no metre counts quarters", Track().tempo(0, 90), 90, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Chart chart = Convert(Melody({60, 62, 64, 65}, c.conductor));
        EXPECT_DOUBLE_EQ(chart.bpmBase, c.bpm);
        EXPECT_DOUBLE_EQ(chart.bpm, c.bpm);
        ASSERT_EQ(chart.tracks[0].notes.size(), 4u);
        const midi2chart::ChartNote& second = chart.tracks[0].notes[1];
        // The second note is at tick 480, one quarter in, whatever the metre. At 90 bpm that is
        // 0.666667 s once rounded to microseconds, about 3e-7 from the exact value, hence the
        // tolerance.
        EXPECT_NEAR(second.time, second.tick * 60.0 / c.quarterBpm / TPQ, 1e-6);  // times in µs
    }
}

TEST(Midi2Chart, OverlappingNotesOfOnePitchPairFirstInFirstOut) {
    Track melody;
    melody
        .on(0, 0, 67, 110)   // first strike at 0
        .on(TPQ, 0, 67, 40)  // struck again at 480 while still sounding
        .off(TPQ, 0, 67)     // ends the first one at 960
        .off(TPQ, 0, 67)     // ends the second at 1440
        .on(0, 0, 67, 70)    // and a third that is never released
        .end(TPQ);
    const Chart chart = Convert(File(1, TPQ, {Track().tempo(0, 120).end(), melody}));

    // Pairing the newest strike first would give 1.5 s and 0.5 s. First in, first out gives ticks
    // 0 to 960 and 480 to 1440, 1.0 s each, and the velocities show which strike is which.
    const auto& notes = chart.tracks[0].notes;
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].tick, 0u);
    EXPECT_DOUBLE_EQ(notes[0].duration, 1.0);
    EXPECT_NEAR(notes[0].velocity, 110 / 127.0, 1e-6);
    EXPECT_EQ(notes[1].tick, 480u);
    EXPECT_DOUBLE_EQ(notes[1].duration, 1.0);
    EXPECT_NEAR(notes[1].velocity, 40 / 127.0, 1e-6);
    EXPECT_EQ(notes[2].tick, 1440u);  // closed at the end of its track
    EXPECT_DOUBLE_EQ(notes[2].duration, 0.5);
}

TEST(Midi2Chart, RunningStatusAndVelocityZeroNoteOffs) {
    // One 0x90 status byte, then only data bytes; velocity 0 releases.
    Track running;
    // A list that starts below 0x80 has no status byte of its own and takes the last one sent. The
    // release {64, 0} therefore belongs to 0x91, a note-on of channel 1, and not to the 0x90 of
    // the start.
    running.raw(0, {0x90, 60, 100})
        .raw(TPQ, {60, 0})
        .raw(0, {62, 80})
        .raw(TPQ / 2, {62, 0})
        .raw(0, {0xC0, 5})  // a program change takes over the running status...
        .raw(0, {0x91, 64, 120})
        .raw(TPQ * 2, {64, 0})  // ...until the next status byte
        .end();
    // The same music with explicit note-off events.
    Track plain;
    plain.on(0, 0, 60, 100)
        .off(TPQ, 0, 60)
        .on(0, 0, 62, 80)
        .off(TPQ / 2, 0, 62)
        .raw(0, {0xC0, 5})
        .on(0, 1, 64, 120)
        .off(TPQ * 2, 1, 64)
        .end();

    // Choosing track 1 without a channel gathers all its channels into the first chart track, so
    // the two notes of channel 0 and the one of channel 1 can be compared in one list.
    const ChartOptions allChannels{.track = 1};
    const Chart a = Convert(File(1, TPQ, {Track().end(), running}), allChannels);
    const Chart b = Convert(File(1, TPQ, {Track().end(), plain}), allChannels);
    ASSERT_EQ(a.tracks[0].notes.size(), 3u);
    ASSERT_EQ(a.tracks[0].notes.size(), b.tracks[0].notes.size());
    for (std::size_t i = 0; i < a.tracks[0].notes.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        const auto& x = a.tracks[0].notes[i];
        const auto& y = b.tracks[0].notes[i];
        EXPECT_EQ(x.midi, y.midi);
        EXPECT_EQ(x.tick, y.tick);
        EXPECT_DOUBLE_EQ(x.duration, y.duration);
        EXPECT_DOUBLE_EQ(x.velocity, y.velocity);
    }
    // Neither file sets a tempo, so the MIDI default of 120 bpm holds: 240 ticks last 0.25 s and
    // 960 ticks last 1.0 s.
    EXPECT_DOUBLE_EQ(a.tracks[0].notes[1].duration, 0.25);
    EXPECT_DOUBLE_EQ(a.tracks[0].notes[2].duration, 1.0);
}

TEST(Midi2Chart, FormatZeroSplitsChannelsAndLeavesDrumsOutOfTheDefault) {
    Track song;
    // Format 0 has one track for everything, so tempo, metre and the notes of three channels share
    // one stream of delta times.
    song.tempo(0, 150).timeSignature(0, 3, 2);
    // Bass on channel 2 (two notes), melody on channel 1 (three), and more drum
    // hits on channel 10 than either.
    song.on(0, 1, 40, 90).on(0, 0, 72, 100);
    // Channels count from 0 here, so 9 is channel 10. The six hits of 240 ticks also move the
    // clock on to tick 1440, where the first melody and bass notes are released with a delta of 0.
    for (int hit = 0; hit < 6; ++hit) {
        song.on(0, 9, 36, 100).off(TPQ / 2, 9, 36);
    }
    song.off(0, 0, 72)
        .on(0, 0, 74, 100)
        .off(0, 1, 40)
        .on(0, 1, 43, 90)
        .off(TPQ, 0, 74)
        .on(0, 0, 76, 100)
        .off(TPQ, 0, 76)
        .off(0, 1, 43)
        .end();

    const Chart chart = Convert(File(0, TPQ, {song}));
    // One chart track comes out for each channel with notes. The melody leads with three notes
    // against the bass's two, although the drums have six.
    ASSERT_EQ(chart.tracks.size(), 3u);
    std::vector<int> melody;
    for (const auto& note : chart.tracks[0].notes) {
        melody.push_back(note.midi);
    }
    EXPECT_EQ(melody, (std::vector<int>{72, 74, 76}));
    EXPECT_EQ(chart.tracks[0].midiLow, 72);
    EXPECT_EQ(chart.tracks[0].midiHigh, 76);
    // The median is the middle pitch of 72, 74 and 76.
    EXPECT_EQ(chart.tracks[0].midiMedian, 74);
    EXPECT_EQ(chart.tracks[1].channel, 1);
    EXPECT_EQ(chart.tracks[2].channel, midi2chart::DRUM_CHANNEL);
    EXPECT_EQ(chart.tracks[2].notes.size(), 6u);
    EXPECT_DOUBLE_EQ(chart.bpm, 150);
    EXPECT_EQ(chart.timeSignature, 3);
    EXPECT_DOUBLE_EQ(chart.startTime, 0);
}

TEST(Midi2Chart, OptionsChooseTheFirstTrack) {
    Track lead;
    lead.on(0, 0, 72, 100).off(TPQ, 0, 72).end();
    Track bass;  // more notes than the lead: the default pick
    // Two notes against the lead's one. The drums have three, so the default pick shows that drums
    // are passed over and not merely outnumbered.
    bass.on(TPQ, 1, 36, 100).off(TPQ, 1, 36).on(0, 1, 38, 100).off(TPQ, 1, 38).end();
    Track drums;
    drums.on(0, 9, 42, 100)
        .off(10, 9, 42)
        .on(0, 9, 42, 100)
        .off(10, 9, 42)
        .on(0, 9, 42, 100)
        .off(10, 9, 42)
        .end();
    // Tracks are numbered by their place in the file, counting the conductor as 0: lead 1, bass 2,
    // drums 3.
    const Bytes file = File(1, TPQ, {Track().tempo(0, 90).end(), lead, bass, drums});

    struct Case {
        const char* name;
        ChartOptions options;
        int firstPitch;
        std::size_t trackCount;
    };
    // Options hold the channel counted from 0, so the command line's --channel 10 is .channel = 9.
    // The count stays at 3 in each case: a choice changes which track comes first and drops none.
    const Case cases[] = {
        {"default: most notes, not drums", {}, 36, 3},
        {"--track 1", {.track = 1}, 72, 3},
        {"--channel 10 charts the drums", {.channel = 9}, 42, 3},
        {"--track 2 with its own channel", {.track = 2, .channel = 1}, 36, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Chart chart = Convert(file, c.options);
        EXPECT_EQ(chart.tracks[0].notes.front().midi, c.firstPitch);
        EXPECT_EQ(chart.tracks.size(), c.trackCount);
    }
    // A choice that matches no notes is an error of the caller, not of the file, so it is not a
    // MidiError. The file has no track 7, and track 1 has no notes on channel 1.
    EXPECT_THROW(Convert(file, {.track = 7}), std::invalid_argument);
    EXPECT_THROW(Convert(file, {.track = 1, .channel = 1}), std::invalid_argument);
}

TEST(Midi2Chart, AudioTempoSetsBpmAndKeepsTheWrittenTempoAsBase) {
    // The audio tempo changes the stated bpm alone. Note times still follow the written 96 bpm, so
    // the second note stays at 60 / 96 = 0.625 s and does not move to 0.5 s.
    const Chart chart = Convert(Melody({60, 64}, Track().tempo(0, 96)), {.audioBpm = 120});
    EXPECT_DOUBLE_EQ(chart.bpm, 120);
    EXPECT_DOUBLE_EQ(chart.bpmBase, 96);
    EXPECT_DOUBLE_EQ(chart.tracks[0].notes[1].time, 60.0 / 96);
}

TEST(Midi2Chart, SkipsWhatAChartDoesNotNeed) {
    Track melody;
    // Skipped events still carry delta times that must be added up. The pitch bend sits 240 ticks
    // into the note and the note-off 240 after it; losing the bend's delta would shorten the note
    // from 0.5 s to 0.25 s.
    melody.text(0, "lead")
        .raw(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})  // GM reset, as sysex
        .raw(0, {0xB0, 7, 100})                              // volume controller
        .raw(0, {0xFF, 0x7F, 0x02, 0x00, 0x41})              // sequencer-specific meta
        .on(0, 0, 60, 100)
        .raw(TPQ / 2, {0xE0, 0x00, 0x50})  // pitch bend
        .off(TPQ / 2, 0, 60)
        .end();
    // The file is built with the conductor alone, so that a foreign chunk can be put in by hand
    // before the melody's chunk.
    Bytes file = File(1, TPQ, {Track().tempo(0, 120).end()});
    midi_bytes::Chunk(file, "XFIH", {1, 2, 3, 4, 5});  // an unknown chunk between tracks
    midi_bytes::Chunk(file, "MTrk", melody.data());
    // Bytes 10 and 11 hold the track count, high byte first. File() wrote 1 for the conductor, and
    // the unknown chunk must not be counted.
    file[11] = 2;  // two tracks in the header
    const Chart chart = Convert(file);
    ASSERT_EQ(chart.tracks[0].notes.size(), 1u);
    EXPECT_DOUBLE_EQ(chart.tracks[0].notes[0].duration, 0.5);
}

TEST(Midi2Chart, NoteNames) {
    // The octave is midi / 12 - 1 and the remainder picks the name: 127 is 10 * 12 + 7, so octave
    // 9 and G. Pitches 0 to 11 give octave -1, and black keys are spelled as sharps.
    const std::pair<int, const char*> cases[] = {
        {60, "C4"}, {61, "C#4"}, {69, "A4"}, {71, "B4"}, {21, "A0"}, {0, "C-1"}, {127, "G9"},
    };
    for (const auto& [midi, name] : cases) {
        EXPECT_EQ(midi2chart::NoteName(midi), name) << midi;
    }
}

TEST(Midi2Chart, JsonKeepsTheGamesKeyOrder) {
    // ordered_json keeps keys in the order they were read. The library's plain json sorts them,
    // which would hide a wrong order.
    const auto json = nlohmann::ordered_json::parse(midi2chart::ChartToJson(Convert(Melody({60, 67, 64}))));
    auto keys = [](const nlohmann::ordered_json& object) {
        std::vector<std::string> names;
        for (const auto& item : object.items()) {
            names.push_back(item.key());
        }
        return names;
    };
    EXPECT_EQ(keys(json), (std::vector<std::string>{"startTime", "bpm", "bpm_base", "duration",
                                                    "timeSignature", "tracks"}));
    EXPECT_EQ(keys(json["tracks"][0]), (std::vector<std::string>{"midiRange", "midiMedian", "notes"}));
    EXPECT_EQ(keys(json["tracks"][0]["notes"][1]),
              (std::vector<std::string>{"name", "time", "duration", "velocity", "tick", "midi"}));
    // The highest pitch is the middle note, so a range taken from the first and last notes would
    // give 60 to 64 and fail.
    EXPECT_EQ(json["tracks"][0]["midiRange"], nlohmann::ordered_json::array({60, 67}));
    EXPECT_EQ(json["tracks"][0]["notes"][1]["name"], "G4");
    // The parser keeps integers and floats apart: a tick written as 480.0 would read back as a
    // float.
    EXPECT_TRUE(json["tracks"][0]["notes"][1]["tick"].is_number_integer());
    EXPECT_TRUE(json["timeSignature"].is_number_integer());
}

TEST(Midi2Chart, EveryTruncationIsAnErrorWithAnOffset) {
    const Bytes whole = Melody({60, 62, 64, 65, 67});
    // The whole file must parse first; otherwise the errors below could come from something other
    // than the cut.
    ASSERT_NO_THROW(ParseMidi(whole));
    // Runs from the empty file to one byte short. A cut exactly between two chunks must fail as
    // well, since the header promises two tracks.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("first " + std::to_string(length) + " bytes");
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        try {
            ParseMidi(cut);
            ADD_FAILURE() << "read a truncated file without complaint";
        } catch (const MidiError& error) {
            // The offset may equal the length, which points just past the last byte there is.
            EXPECT_LE(error.offset(), length);
            // rfind with position 0 looks for a match at the very start only, so this checks that
            // the message begins with "byte ".
            EXPECT_EQ(std::string(error.what()).rfind("byte ", 0), 0u) << error.what();
        }
    }
}

TEST(Midi2Chart, BrokenFilesNameTheByte) {
    const Bytes good = Melody({60});
    // The melody track's events start after the header (14 bytes), the
    // conductor chunk (8 + 7 + 4) and the melody chunk's header (8).
    constexpr std::size_t MELODY_EVENTS = 14 + 19 + 8;
    // The bytes are written over the good file from position at; offset is the byte the error must
    // name, and words must appear in its message.
    struct Case {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
        std::size_t offset;
        const char* words;
    };
    // The named byte is where the faulty item starts, not always where the change was made. The
    // format field covers bytes 8 and 9, so a 2 in byte 9 is reported at 8. A delta time may have
    // four bytes at most, and the five-byte one is reported at its first.
    const Case cases[] = {
        {"not a MIDI file", 0, {'R', 'I', 'F', 'F'}, 0, "MThd"},
        {"format 2", 9, {2}, 8, "format 2"},
        {"data byte with no running status", MELODY_EVENTS + 1, {0x3C}, MELODY_EVENTS + 1, "running status"},
        {"system status inside a track", MELODY_EVENTS + 1, {0xF4}, MELODY_EVENTS + 1, "0xF4"},
        {"delta time of five bytes",
         MELODY_EVENTS,
         {0x81, 0x81, 0x81, 0x81, 0x01},
         MELODY_EVENTS,
         "variable-length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes broken = good;
        // Overwrites without changing the file's length, so chunk lengths stay right and the
        // planted bytes are what the parser stumbles on.
        std::copy(c.bytes.begin(), c.bytes.end(), broken.begin() + static_cast<long>(c.at));
        try {
            ParseMidi(broken);
            ADD_FAILURE() << "no error";
        } catch (const MidiError& error) {
            EXPECT_EQ(error.offset(), c.offset) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.words), std::string::npos) << error.what();
        }
    }
}

// The command line: writes the chart, or says what is wrong and fails.
class Midi2ChartCommand : public ::testing::Test {
protected:
    // A folder of each test's own: CTest runs the tests side by side.
    std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) /
        (std::string("midi2chart_cli_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());

    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path write(const char* name, const Bytes& bytes) {
        const auto path = dir / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the command reads them.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Returns the command's exit code, or -1 if it did not exit normally. Each run overwrites
    // stderr.txt, so read it before running again.
    int run(const std::string& args) {
        const std::string command =
            std::string(MIDI2CHART_EXE) + " " + args + " 2>" + (dir / "stderr.txt").string();
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A file that cannot be opened reads as empty text.
    std::string read(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(Midi2ChartCommand, WritesTheChartFile) {
    const auto midi = write("song.mid", Melody({60, 62}));
    // An assertion, not an expectation: without a chart file the parse below would throw. On
    // failure the command's own error text is shown.
    ASSERT_EQ(run(midi.string() + " -o " + (dir / "chart.json").string() + " --track 1"), 0)
        << read(dir / "stderr.txt");
    const auto json = nlohmann::json::parse(read(dir / "chart.json"));
    EXPECT_EQ(json["tracks"][0]["notes"].size(), 2u);
    EXPECT_EQ(json["tracks"][0]["notes"][0]["name"], "C4");
}

TEST_F(Midi2ChartCommand, IndentOutOfRangeIsOneLineAndExitCode2) {
    const auto midi = write("song.mid", Melody({60, 62}));
    // Too large, one past the top, one below the bottom, and not a number. A bad argument exits
    // with 2, while a broken MIDI file exits with 1.
    for (const char* indent : {"1100", "33", "-2", "x"}) {
        SCOPED_TRACE(indent);
        EXPECT_EQ(run(midi.string() + " -o " + (dir / "chart.json").string() + " --indent " + indent), 2);
        const std::string error = read(dir / "stderr.txt");
        EXPECT_NE(error.find("--indent"), std::string::npos) << error;
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        // A rejected option must leave no output behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "chart.json"));
    }
    // The two ends of the accepted range. These runs create chart.json, so they have to come after
    // the checks that it does not exist.
    EXPECT_EQ(run(midi.string() + " -o " + (dir / "chart.json").string() + " --indent 32"), 0);
    EXPECT_EQ(run(midi.string() + " -o " + (dir / "chart.json").string() + " --indent -1"), 0);
}

TEST_F(Midi2ChartCommand, FailsOnABrokenFileNamingTheByte) {
    Bytes cut = Melody({60, 62});
    // Takes off the four-byte end-of-track event and the last byte of the final note-off, so the
    // melody chunk is shorter than its stated length.
    cut.resize(cut.size() - 5);
    const auto midi = write("cut.mid", cut);
    EXPECT_EQ(run(midi.string() + " -o " + (dir / "chart.json").string()), 1);
    const std::string error = read(dir / "stderr.txt");
    EXPECT_NE(error.find("cut.mid: byte "), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "chart.json"));
}

// A note-off that ends nothing, then a note-on of the same pitch at the same
// tick: with no later note-off, that note-off was the note's end and the note
// has no length, as common MIDI readers pair it. Any later note-off still ends it.
TEST(Midi2Chart, ANoteOnRightAfterItsStrayNoteOffHasNoLength) {
    struct Case {
        const char* name;
        Track melody;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> startEnd;  // ticks
    };
    // In the first case the stray release and the strike share tick 960, so the note ends where it
    // starts. In the third the strike is one tick later, at 481, and lasts to the track's end at
    // 961. In the last the release at 480 belongs to the strike at 0, so it is no stray and the
    // second note runs to 960.
    const Case cases[] = {
        {"stray off, then on at one tick, no later off",
         Track().on(0, 0, 62, 90).off(TPQ, 0, 62).off(TPQ, 0, 60).on(0, 0, 60, 90).end(2 * TPQ),
         {{0, TPQ}, {2 * TPQ, 2 * TPQ}}},
        {"the same with a later off",
         Track().off(TPQ, 0, 60).on(0, 0, 60, 90).off(TPQ, 0, 60).end(TPQ),
         {{TPQ, 2 * TPQ}}},
        {"an off at another tick does not count",
         Track().off(TPQ, 0, 60).on(1, 0, 60, 90).end(TPQ),
         {{TPQ + 1, 2 * TPQ + 1}}},
        {"a note already sounding keeps the new one open",
         Track().on(0, 0, 60, 90).on(TPQ, 0, 60, 90).off(0, 0, 60).end(TPQ),
         {{0, TPQ}, {TPQ, 2 * TPQ}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track melody = c.melody;
        // Only the parser is used, since the check is on raw start and end ticks before any
        // turning into seconds.
        const auto file = ParseMidi(File(1, TPQ, {Track().tempo(0, 120).end(), melody}));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
        for (const auto& n : file.notes) got.emplace_back(n.tick, n.endTick);
        EXPECT_EQ(got, c.startEnd);
    }
}

TEST(Midi2Chart, ManyNotesOfOnePitchLeftSoundingAllEndWithTheTrack) {
    Track melody;
    constexpr int NOTES = 20000;
    // No note-off at all: note i starts at tick 10 * i, the last one at 199990, and the track ends
    // 10 ticks later at 200000. All 20000 must be closed there.
    for (int i = 0; i < NOTES; ++i) melody.on(i == 0 ? 0 : 10, 0, 60, 80);
    const auto file = ParseMidi(File(1, TPQ, {melody.end(10)}));
    ASSERT_EQ(file.notes.size(), static_cast<std::size_t>(NOTES));
    for (int i = 0; i < NOTES; ++i) {
        EXPECT_EQ(file.notes[static_cast<std::size_t>(i)].tick, static_cast<std::uint32_t>(10 * i));
        EXPECT_EQ(file.notes[static_cast<std::size_t>(i)].endTick, static_cast<std::uint32_t>(10 * NOTES));
    }
}

// The chart as the JSON library lays it out: the writer's own oracle.
nlohmann::ordered_json AsJsonTree(const Chart& chart) {
    // Insertion order becomes key order, so these assignments must stay in the order the writer
    // uses.
    nlohmann::ordered_json expected;
    expected["startTime"] = chart.startTime;
    expected["bpm"] = chart.bpm;
    expected["bpm_base"] = chart.bpmBase;
    expected["duration"] = chart.duration;
    expected["timeSignature"] = chart.timeSignature;
    expected["tracks"] = nlohmann::ordered_json::array();
    for (const ChartTrack& t : chart.tracks) {
        nlohmann::ordered_json j;
        j["midiRange"] = {t.midiLow, t.midiHigh};
        j["midiMedian"] = t.midiMedian;
        // Set before the loop because a track without notes would otherwise have null here in
        // place of an empty array.
        j["notes"] = nlohmann::ordered_json::array();
        for (const auto& n : t.notes) {
            j["notes"].push_back({{"name", n.name},
                                  {"time", n.time},
                                  {"duration", n.duration},
                                  {"velocity", n.velocity},
                                  {"tick", n.tick},
                                  {"midi", n.midi}});
        }
        expected["tracks"].push_back(j);
    }
    return expected;
}

// The writer gives the same values as the JSON library, read back exactly, and
// its keys, spaces and line breaks at every indent. (Its floats are always the
// shortest form; the library's are too for these values, not for every one.)
TEST(Midi2Chart, TheDirectWriterWritesWhatTheJsonLibraryWould) {
    Chart chart;
    // Gives 0.30000000000000004, which needs all 17 digits to read back as the same double.
    chart.startTime = 0.1 + 0.2;
    chart.bpm = 100000.0;
    chart.bpmBase = 1.5e20;
    chart.duration = 1e-05;
    chart.timeSignature = 3;
    // Covers whole numbers, which keep a ".0", and sizes on both sides of the switch to exponent
    // form: the library writes 0.0001 in full but 1e-05 with an exponent.
    const double values[] = {0.0,     1.0,  0.25,      1e-05,    0.0001,
                             123.456, -0.5, 1.0 / 3.0, 2.5e-300, 123456789012345678.0,
                             1e16,    1e15, 4.35,      0.000123};
    ChartTrack track;
    track.midiLow = 0;
    track.midiHigh = 127;
    track.midiMedian = 64;
    std::uint32_t tick = 0;
    for (double v : values) {
        // The name holds a quote and a backslash, so the writer must escape both.
        track.notes.push_back({"C\"#\\4", v, v / 7.0, v * 3.0, tick, 60});
        // The ticks run 0, 200000000, 800000000, 2600000000 and then wrap modulo 2^32. The fourth
        // is already past the largest signed 32-bit value, so a writer using int would print it
        // negative.
        tick = tick * 3 + 4000000000u / 20;
    }
    // The second track has no notes and checks how an empty array is laid out at each indent.
    chart.tracks = {track, ChartTrack{}};
    const nlohmann::ordered_json expected = AsJsonTree(chart);
    // An indent of -1 puts everything on one line, while 0 breaks lines without indenting them.
    for (int indent : {-1, 0, 2, 4}) {
        SCOPED_TRACE(indent);
        const std::string text = midi2chart::ChartToJson(chart, indent);
        EXPECT_EQ(nlohmann::ordered_json::parse(text), expected) << "the same values, read back exactly";
        EXPECT_EQ(text, expected.dump(indent));
    }
}

// Notes of several tracks, chords whose note-offs come in another order than
// their note-ons, and two strikes of one pitch at one tick: the file's notes
// come by tick, then track, channel and pitch, and the two alike in all four
// in the order they were struck.
TEST(Midi2Chart, NotesOfEveryTrackComeInOneOrder) {
    Track chords;
    chords.on(0, 0, 64, 100).on(0, 0, 60, 100).on(0, 0, 67, 100).on(0, 1, 50, 100);
    // The releases come as 67, 60, 64, against strikes of 64, 60, 67. Neither order is the
    // expected one by pitch, so notes listed as they were struck or released would fail.
    chords.off(TPQ, 0, 67).off(0, 0, 60).off(0, 0, 64);
    // Both strikes of 72 fall on tick 480. The first release, at 600, ends the quieter one, which
    // was struck first, and the second at 720 ends the louder.
    chords.on(0, 0, 72, 30).on(0, 0, 72, 90).off(120, 0, 72).off(120, 0, 72).off(240, 1, 50).end();
    const Bytes bytes = File(
        1, TPQ,
        {Track().tempo(0, 120).end(), chords,
         Track().on(0, 0, 40, 100).off(TPQ, 0, 40).on(0, 0, 41, 100).off(TPQ, 0, 41).end(),
         Track().on(0, 0, 30, 100).off(100, 0, 30).end(), Track().on(240, 2, 20, 100).off(10, 2, 20).end()});

    struct Seen {
        std::uint32_t tick;
        int track, channel, pitch, velocity;
        std::uint32_t endTick;
        // Compares all members, the velocity and end tick included, so two notes alike in tick,
        // track, channel and pitch can still be told apart.
        bool operator==(const Seen&) const = default;
    };
    // Track counts before pitch: at tick 0, pitch 50 of track 1 comes before 40 of track 2 and 30
    // of track 3. Within track 1, channel 0's notes come before channel 1's lower 50.
    const std::vector<Seen> expected = {
        {0, 1, 0, 60, 100, 480},   {0, 1, 0, 64, 100, 480},  {0, 1, 0, 67, 100, 480},
        {0, 1, 1, 50, 100, 960},   {0, 2, 0, 40, 100, 480},  {0, 3, 0, 30, 100, 100},
        {240, 4, 2, 20, 100, 250}, {480, 1, 0, 72, 30, 600}, {480, 1, 0, 72, 90, 720},
        {480, 2, 0, 41, 100, 960},
    };
    std::vector<Seen> seen;
    for (const auto& n : ParseMidi(bytes).notes) {
        seen.push_back({n.tick, n.track, n.channel, n.pitch, n.velocity, n.endTick});
    }
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], expected[i])
            << "note " << i << " at tick " << seen[i].tick << " pitch " << seen[i].pitch;
    }
}

// The significant digits of a JSON or to_chars number: no sign, point,
// exponent, nor leading or trailing zeros.
std::string SignificantDigits(std::string_view number) {
    // For example "0.000123" gives "123", "1.5e+20" gives "15" and "100000000.0" gives "1". Zero
    // gives an empty string.
    std::string digits;
    // Without an exponent find_first_of returns npos, and substr then takes the whole number.
    for (const char c : number.substr(0, number.find_first_of("eE"))) {
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits;
}

// Every float of the chart is the shortest text that reads back to the same
// double: the digits std::to_chars finds shortest, whatever the value. Times
// and velocities in whole microseconds, of every size, and values that are not.
TEST(Midi2Chart, EveryFloatIsItsShortestText) {
    std::vector<double> values;
    // A fixed start makes the same values on each run, so a failure can be repeated. The
    // arithmetic wraps modulo 2^64.
    std::uint64_t state = 12345;
    for (int i = 0; i < 4000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The limit cycles from 2^0 to 2^49, so small values turn up as often as large ones.
        // Adding 1 keeps zero out, and the results are small enough for a double to hold exactly.
        const auto micros = static_cast<double>((state >> 11) % (std::uint64_t{1} << (i % 50)) + 1);
        values.push_back(std::round(micros) / 1e6);  // 1e-06 up to about 5.6e8 s
    }
    // The velocities a strike can have, rounded to six places: 64 becomes 0.503937.
    for (int v = 1; v <= 127; ++v) values.push_back(std::round(v / 127.0 * 1e6) / 1e6);
    for (double v : {1e-06, 1e-05, 0.0001, 0.000123, 99999999.999999, 100000000.0, 123456.7, 0.1 + 0.2,
                     1.0 / 3.0, 2.5e-300, 1e300, 6.02214076e23, 123456789.123456789, -0.000042, -7.25}) {
        values.push_back(v);
    }
    Chart chart;
    ChartTrack track;
    // Each value goes into all three float fields, so every one of them is checked with it.
    for (double v : values) track.notes.push_back({"C4", v, v, v, 0, 60});
    chart.tracks = {track};
    const std::string text = midi2chart::ChartToJson(chart, -1);

    // The search only moves forward, so the fields must come in the order time, duration, velocity
    // for each note. Looking for "time" first also carries it past the chart's own "duration" near
    // the top.
    std::size_t at = 0;
    for (const double v : values) {
        for (const char* key : {"\"time\":", "\"duration\":", "\"velocity\":"}) {
            at = text.find(key, at);
            ASSERT_NE(at, std::string::npos);
            at += std::strlen(key);
            // In the compact form the number starts right after the colon and ends at the next
            // comma or brace.
            const std::string written = text.substr(at, text.find_first_of(",}", at) - at);
            SCOPED_TRACE(written);
            EXPECT_EQ(std::strtod(written.c_str(), nullptr), v) << "reads back the same";
            char shortest[64];
            // to_chars without a precision gives the fewest digits that read back exactly. It
            // writes no terminating zero, so the text is measured from the returned end pointer.
            const auto end =
                std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific).ptr;
            // Only the digits are compared, since the writer may print in full what to_chars
            // writes with an exponent.
            EXPECT_EQ(SignificantDigits(written),
                      SignificantDigits(std::string_view(shortest, end - shortest)));
        }
    }
}

// A whole song as the game ships it, every track: the same text as the JSON
// library writes of the same chart, byte for byte, at every indent.
TEST(Midi2Chart, AShippedSongIsWrittenAsTheJsonLibraryWouldWriteIt) {
    const auto midi = std::filesystem::path(SHELFCATS_ASSET_DIR) / "../tools/songs/midi/s_fishbone_funk.mid";
    const Chart chart = BuildChart(midi2chart::ReadMidiFile(midi));
    // More than one track makes sure the separators between tracks are part of the comparison.
    ASSERT_GT(chart.tracks.size(), 1u);
    const nlohmann::ordered_json expected = AsJsonTree(chart);
    for (int indent : {-1, 0, 2, 7}) {
        SCOPED_TRACE(indent);
        // Compares text and not parsed values, so number forms, spaces and line breaks all count.
        EXPECT_EQ(midi2chart::ChartToJson(chart, indent), expected.dump(indent));
    }
}

}  // namespace
