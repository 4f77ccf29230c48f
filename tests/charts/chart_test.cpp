// Charts and song assets: what the game reads of a chart, and that every
// shipped song loads.

#include <gtest/gtest.h>

#include <fstream>

#include "charts/chart.h"
#include "support/stage_fixture.h"

namespace sc {
namespace {

// Runs chart text through Tab::parse and song paths through Song::load, and checks both outcomes:
// accepted data is read back, refused data must yield an error string naming the source and the
// fault. The chart cases need nothing but text built in place. The song cases load into the
// fixture's scene, and those that write their own songs first fill a temporary folder, then start
// the engine with that folder as assetDir, and only then load.
TEST(ChartTest, ReadsEveryTrackButTheFirstIsThePlayedOne) {
    const std::string text = R"({"startTime":0,"bpm":120,"bpm_base":120,"duration":4,"timeSignature":4,
      "tracks":[{"midiRange":[60,64],"midiMedian":62,"notes":[
                  {"name":"C4","time":1.0,"duration":0.33,"velocity":0.5,"tick":0,"midi":60},
                  {"name":"E4","time":2.0,"duration":0.3334,"velocity":0.8,"tick":480,"midi":64}]},
                {"midiRange":[30,40],"midiMedian":35,"notes":[]}]})";
    auto tab = Tab::parse(text, "test.json");
    ASSERT_TRUE(tab) << tab.error();
    ASSERT_EQ(tab->tracks.size(), 2u);
    const auto& notes = tab->tracks[0].notes;
    ASSERT_EQ(notes.size(), 2u);
    // The binding goes by position, so it depends on the order in which info() returns its values;
    // midi is not among them.
    const auto [name, time, duration, velocity, tick] = notes[1].info();
    EXPECT_EQ(name, "E4");
    EXPECT_FLOAT_EQ(time, 2.0f);
    EXPECT_EQ(tick, 480);
    // The long-note threshold at 120 bpm is 40 / 120 = 0.3333...
    const float threshold = 40.0f / tab->bpm_base;
    // The two durations sit close to either side of the threshold: 0.33 is about 0.0033 short of
    // it, 0.3334 only about 0.00007 past it. Durations rounded to two decimals on reading would
    // fail the second check.
    EXPECT_LT(notes[0].duration, threshold);
    EXPECT_GE(notes[1].duration, threshold);
}

TEST(ChartTest, ABrokenChartIsAnErrorNamingItAndWhatIsWrong) {
    struct Case {
        const char* text;
        const char* says;
    };
    // From the outside in: text that ends before its closing brace, a missing field, a field of
    // the wrong type, an empty track list, a bpm of 0, and a note without its duration, velocity,
    // tick and midi.
    const Case cases[] = {
        {"{\"bpm\": 120", "not valid JSON"},
        {R"({"startTime":0,"bpm_base":120,"duration":4,"timeSignature":4,"tracks":[]})", "\"bpm\""},
        {R"({"startTime":0,"bpm":"fast","bpm_base":120,"duration":4,"timeSignature":4,"tracks":[]})",
         "wrong type"},
        {R"({"startTime":0,"bpm":120,"bpm_base":120,"duration":4,"timeSignature":4,"tracks":[]})",
         "no track"},
        {R"({"startTime":0,"bpm":0,"bpm_base":120,"duration":4,"timeSignature":4,"tracks":[]})",
         "\"bpm\" is 0"},
        {R"({"startTime":0,"bpm":120,"bpm_base":120,"duration":4,"timeSignature":4,
             "tracks":[{"notes":[{"name":"C4","time":1}]}]})",
         "notes[0]"},
    };
    for (const Case& c : cases) {
        // No file is opened here; the second argument is the name the error has to carry.
        auto tab = Tab::parse(c.text, "song/s_x/chart.json");
        ASSERT_FALSE(tab) << c.text;
        EXPECT_NE(tab.error().find("song/s_x/chart.json"), std::string::npos) << tab.error();
        EXPECT_NE(tab.error().find(c.says), std::string::npos) << tab.error();
    }
}

// A chart around its played track's notes, with the header given.
std::string chartWith(const std::string& header, const std::string& notes) {
    // Both arguments are pasted in as they are, so header comes without braces or a trailing
    // comma, and notes is a comma-joined list that may be empty, which gives "notes":[].
    return "{" + header + R"(,"tracks":[{"midiRange":[60,64],"midiMedian":62,"notes":[)" + notes + "]}]}";
}
// Numbers are passed as text so that values too large for a float or a 32-bit integer, such as
// 1e300 or 4294967296, reach the parser exactly as written.
std::string noteAt(const std::string& time, const std::string& duration = "0.1",
                   const std::string& tick = "0") {
    return R"({"name":"C4","time":)" + time + R"(,"duration":)" + duration + R"(,"velocity":0.5,"tick":)" +
           tick + R"(,"midi":60})";
}

// Charts that would hang or stall a play are refused with the first fault
// named, by the game's reader exactly as by midi2chart.
TEST(ChartTest, AChartThatCannotPlayIsRefusedNamingTheFirstFault) {
    // A header with no fault, so that in the cases using it the notes alone can cause the refusal.
    const std::string good = R"("startTime":0,"bpm":120,"bpm_base":120,"duration":4,"timeSignature":4)";
    const std::string oneNote = noteAt("1");
    struct Case {
        std::string text;
        const char* says;
    };
    // Size decides which message is due. 1e999 is beyond even a double, so the JSON itself cannot
    // be read; 1e39 fits a double but not a float (largest about 3.4e38) and shows up as inf. For
    // timeSignature, 2000000000 fits a 32-bit int and is refused by value, while 99999999999 does
    // not fit and is reported as out of range.
    const Case cases[] = {
        {chartWith(R"("startTime":0,"bpm":1e-30,"bpm_base":120,"duration":4,"timeSignature":4)", oneNote),
         "\"bpm\" is 1e-30"},
        {chartWith(R"("startTime":0,"bpm":120,"bpm_base":1e39,"duration":4,"timeSignature":4)", oneNote),
         "\"bpm_base\" is inf"},
        {chartWith(R"("startTime":0,"bpm":120,"bpm_base":5000,"duration":4,"timeSignature":4)", oneNote),
         "\"bpm_base\" is 5000"},
        {chartWith(R"("startTime":0,"bpm":120,"bpm_base":120,"duration":4,"timeSignature":2000000000)",
                   oneNote),
         "\"timeSignature\" is 2000000000"},
        {chartWith(R"("startTime":0,"bpm":120,"bpm_base":120,"duration":4,"timeSignature":0)", oneNote),
         "\"timeSignature\" is 0"},
        {chartWith(R"("startTime":0,"bpm":120,"bpm_base":120,"duration":4,"timeSignature":99999999999)",
                   oneNote),
         "\"timeSignature\" has the wrong type or is out of range"},
        {chartWith(R"("startTime":1e999,"bpm":120,"bpm_base":120,"duration":4,"timeSignature":4)", oneNote),
         "not readable JSON"},
        {chartWith(R"("startTime":1e300,"bpm":120,"bpm_base":120,"duration":4,"timeSignature":4)", oneNote),
         "\"startTime\" is not a finite number"},
        {chartWith(good, noteAt("1") + "," + noteAt("2", "1e7")),
         "tracks[0].notes[1]: \"duration\" is 1e+07"},
        {chartWith(good, noteAt("1", "1e300")), "tracks[0].notes[0]: \"duration\" is inf"},
        {chartWith(good, noteAt("1", "-0.5")), "tracks[0].notes[0]: \"duration\" is -0.5"},
        {chartWith(good, noteAt("-1")), "tracks[0].notes[0]: \"time\" is -1"},
        {chartWith(good, noteAt("1") + "," + noteAt("2") + "," + noteAt("1.5")),
         "tracks[0].notes[2]: \"time\" 1.5 comes before the note before it (2)"},
        {chartWith(good, noteAt("1", "0.1", "4294967296")), "tracks[0].notes[0]: \"tick\""},
        {chartWith(good, ""), "tracks[0], the played track, has no notes"},
        {"{\"bpm\": \"\xff\"}", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto tab = Tab::parse(c.text, "song/s_x/chart.json");
        ASSERT_FALSE(tab);
        // rfind with start position 0 can match only at the very beginning, so this demands that
        // the message starts with the chart's name, not just contains it.
        EXPECT_EQ(tab.error().rfind("song/s_x/chart.json: ", 0), 0u) << tab.error();
        EXPECT_NE(tab.error().find(c.says), std::string::npos) << tab.error();
        // The byte 0xff in the last case can never occur in UTF-8, so a message that quoted it raw
        // would fail here.
        EXPECT_EQ(validUtf8(tab.error()), tab.error()) << "the message is text";
    }
    // Notes at one moment (a chord), at time 0, of length 0 and of an hour play.
    auto fine =
        Tab::parse(chartWith(good, noteAt("0", "0") + "," + noteAt("0") + "," + noteAt("2", "3600")), "ok");
    // The order rule refuses only a time smaller than the previous one: 0 after 0 passes, 1.5
    // after 2 above does not. A duration of 3600 passes although the chart's own duration is 4.
    EXPECT_TRUE(fine) << fine.error();
    // Only the played track needs notes.
    auto second =
        Tab::parse("{" + good + R"(,"tracks":[{"notes":[)" + oneNote + R"(]},{"notes":[]}]})", "ok");
    // Neither track here has midiRange or midiMedian, so this also holds the parser to accepting
    // charts without them.
    EXPECT_TRUE(second) << second.error();
}

// Adds nothing to the fixture; gtest takes the suite's name from the class.
class SongAssetTest : public test::HeadlessTest {};

TEST_F(SongAssetTest, EveryCatalogueSongLoadsWithItsChartAndAudio) {
    auto catalogue = Assets::loadJson("data/data_song");
    ASSERT_TRUE(catalogue) << catalogue.error();
    const Json& items = catalogue.value()["items"];
    // This has to stop the test on failure, because items[0] is read next and an empty list has no
    // such element.
    ASSERT_GE(items.size(), 6u);
    EXPECT_EQ(items[0]["id"], "s_happy_family");
    for (const auto& item : items) {
        const std::string id = item["id"].get<std::string>();
        SCOPED_TRACE(id);
        auto song = Song::load(*scene, "song/" + id, /*withAudio=*/true);
        ASSERT_TRUE(song) << song.error();
        EXPECT_GT(song.value()->audioClip.length(), 30.0);
        // Read twice on purpose: one copy is emptied at the end to see whether the other keeps its
        // notes.
        auto first = song.value()->tab();
        auto second = song.value()->tab();
        ASSERT_TRUE(first) << first.error();
        ASSERT_FALSE(first->tracks.empty());
        const auto& notes = first->tracks[0].notes;
        // notes.back() below needs at least one note. Its time is scaled by bpm_base / bpm before
        // being compared with the audio: a note at 60 with bpm_base 120 and bpm 100 falls at 72
        // seconds.
        ASSERT_FALSE(notes.empty());
        for (std::size_t i = 1; i < notes.size(); ++i) {
            // Equal times are allowed, since the notes of a chord share one.
            ASSERT_LE(notes[i - 1].time, notes[i].time) << "note " << i;
        }
        // The song lasts as long as its chart, give or take its tail.
        EXPECT_GT(song.value()->audioClip.length(), notes.back().time * first->bpm_base / first->bpm);
        // Each read is a record of its own.
        first->tracks[0].notes.clear();
        EXPECT_FALSE(second->tracks[0].notes.empty());
    }
}

TEST_F(SongAssetTest, AMissingOrBrokenSongFileIsNamed) {
    const auto root = test::freshTempDir("assets");
    std::filesystem::create_directories(root / "song" / "s_bad");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the engine starts. It does not create folders, hence the call above.
    std::ofstream(root / "song" / "s_bad.json")
        << R"({"audioClip":"song/s_bad/audio","tabJson":"song/s_bad/chart","introFillCountOffset":0})";
    std::ofstream(root / "song" / "s_bad" / "audio.ogg") << "not audio at all";
    std::ofstream(root / "song" / "s_half.json") << R"({"audioClip":"song/s_half/audio")";
    EngineConfig config;
    config.assetDir = root;
    // Must come before the loads below, which look for their songs under the new assetDir.
    startEngine(config);
    struct Case {
        const char* path;
        const char* names;
    };
    // s_none has no file at all, so the error can only name the path asked for; s_half has a file
    // cut off before its closing brace, and the error must name that file.
    const Case cases[] = {{"song/s_none", "song/s_none"}, {"song/s_half", "s_half.json"}};
    for (const Case& c : cases) {
        auto song = Song::load(*scene, c.path);
        ASSERT_FALSE(song) << c.path;
        EXPECT_NE(song.error().find(c.names), std::string::npos) << song.error();
    }
    // Audio that cannot be decoded is logged; the song still plays its chart,
    // without sound.
    auto silent = Song::load(*scene, "song/s_bad");
    // No chart.json was written for s_bad, so this also shows that loading a song does not need
    // its chart to be there.
    ASSERT_TRUE(silent) << silent.error();
    EXPECT_FALSE(silent.value()->audioClip.playable());
}

// A song may give the stage's wall its own tint; without one the wall stays as
// drawn, and a tint that is not a #rrggbb colour names the song's file.
TEST_F(SongAssetTest, TheWallTintIsReadOrLeftWhite) {
    const auto root = test::freshTempDir("assets");
    std::filesystem::create_directories(root / "song");
    // The fields every song here shares, without braces, so that each file can append its own
    // wallTint or none.
    const std::string files =
        R"("audioClip":"song/s_a/audio","tabJson":"song/s_a/chart","introFillCountOffset":0)";
    std::ofstream(root / "song" / "s_tinted.json") << "{" << files << R"(,"wallTint":"#336699"})";
    std::ofstream(root / "song" / "s_plain.json") << "{" << files << "}";
    std::ofstream(root / "song" / "s_named.json") << "{" << files << R"(,"wallTint":"blue"})";
    std::ofstream(root / "song" / "s_short.json") << "{" << files << R"(,"wallTint":"#33669"})";
    std::filesystem::create_directories(root / "song" / "s_a");
    std::ofstream(root / "song" / "s_a" / "audio.ogg") << "never decoded here";
    EngineConfig config;
    config.assetDir = root;
    startEngine(config);
    auto tinted = Song::load(*scene, "song/s_tinted", /*withAudio=*/false);
    ASSERT_TRUE(tinted) << tinted.error();
    // The hex digits map straight across: red 0x33, green 0x66, blue 0x99.
    EXPECT_EQ(tinted.value()->wallTint, Color::rgb(0x336699));
    auto plain = Song::load(*scene, "song/s_plain", /*withAudio=*/false);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain.value()->wallTint, Color{});
    for (const char* bad : {"song/s_named", "song/s_short"}) {
        auto song = Song::load(*scene, bad, /*withAudio=*/false);
        ASSERT_FALSE(song) << bad;
        EXPECT_NE(song.error().find("wallTint"), std::string::npos) << song.error();
        // substr(5) drops "song/", leaving s_named or s_short, the part that tells the two files
        // apart.
        EXPECT_NE(song.error().find(std::string(bad).substr(5)), std::string::npos) << song.error();
    }
}

}  // namespace
}  // namespace sc
