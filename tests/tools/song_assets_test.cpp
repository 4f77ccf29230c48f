// The songs the game ships: every song asset names files that exist, every chart
// carries the keys the game reads, matches its MIDI file and is playable, the
// audio starts with the MIDI, and the catalogue lists exactly these songs.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "midi2chart/chart.h"
#include "midi2chart/midi_file.h"
#include "songs/chart_measures.h"
#include "songs/loudness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path ASSETS = SHELFCATS_ASSET_DIR;
const fs::path SONG_MIDI = ASSETS.parent_path() / "tools" / "songs" / "midi";

json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return json::object();
    }
    try {
        return json::parse(in);
    } catch (const json::exception& error) {
        ADD_FAILURE() << path << ": " << error.what();
        return json::object();
    }
}

// The ids of the song assets, from assets/song/<id>.json.
std::vector<std::string> SongIds() {
    std::vector<std::string> ids;
    for (const auto& entry : fs::directory_iterator(ASSETS / "song")) {
        if (entry.path().extension() == ".json") {
            ids.push_back(entry.path().stem().string());
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The shop's price class of every catalogued song, by id.
std::map<std::string, int> Tiers() {
    std::map<std::string, int> tiers;
    const json catalogue = ReadJson(ASSETS / "data" / "data_song.json");
    for (const json& item : catalogue.value("items", json::array())) {
        tiers[item.value("id", "")] = item.value("tier", 0);
    }
    return tiers;
}

// Checks that object[key] exists and has the type; returns whether it does.
bool Has(const json& object, const char* key, json::value_t type) {
    if (!object.contains(key)) {
        ADD_FAILURE() << "no \"" << key << "\"";
        return false;
    }
    const json& value = object[key];
    const bool ok = type == json::value_t::number_float     ? value.is_number()
                    : type == json::value_t::number_integer ? value.is_number_integer()
                                                            : value.type() == type;
    if (!ok) {
        ADD_FAILURE() << "\"" << key << "\" is " << value.type_name();
    }
    return ok;
}

constexpr auto FLOAT = json::value_t::number_float;
constexpr auto INTEGER = json::value_t::number_integer;
constexpr auto STRING = json::value_t::string;
constexpr auto ARRAY = json::value_t::array;

TEST(SongAssets, ThereAreSongs) { EXPECT_GE(SongIds().size(), 10u); }

TEST(SongAssets, EverySongAssetNamesFilesThatExist) {
    for (const std::string& id : SongIds()) {
        SCOPED_TRACE(id);
        const json asset = ReadJson(ASSETS / "song" / (id + ".json"));
        if (!Has(asset, "audioClip", STRING) || !Has(asset, "tabJson", STRING) ||
            !Has(asset, "introFillCountOffset", FLOAT)) {
            continue;
        }
        const std::string audio = asset["audioClip"];
        const std::string chart = asset["tabJson"];
        EXPECT_EQ(audio, "song/" + id + "/audio");
        EXPECT_EQ(chart, "song/" + id + "/chart");
        EXPECT_TRUE(fs::exists(ASSETS / (audio + ".ogg"))) << audio;
        EXPECT_TRUE(fs::exists(ASSETS / (chart + ".json"))) << chart;
        // Every song's music starts on the same beat of the count-in: one beat
        // after "start!", so a player learns one count for all of them.
        EXPECT_EQ(asset["introFillCountOffset"].get<double>(), 0.0);
    }
}

TEST(SongAssets, EveryChartHasTheKeysTheGameReads) {
    for (const std::string& id : SongIds()) {
        SCOPED_TRACE(id);
        const json chart = ReadJson(ASSETS / "song" / id / "chart.json");
        for (const char* key : {"startTime", "bpm", "bpm_base", "duration"}) {
            Has(chart, key, FLOAT);
        }
        if (Has(chart, "timeSignature", INTEGER)) {
            const int beats = chart["timeSignature"];
            EXPECT_TRUE(beats == 3 || beats == 4 || beats == 6) << beats;
        }
        if (!Has(chart, "tracks", ARRAY) || chart["tracks"].empty()) {
            ADD_FAILURE() << "no tracks";
            continue;
        }
        EXPECT_GT(chart["bpm"].get<double>(), 0);
        EXPECT_GT(chart["bpm_base"].get<double>(), 0);
        for (const json& track : chart["tracks"]) {
            if (!Has(track, "midiRange", ARRAY) || !Has(track, "midiMedian", INTEGER) ||
                !Has(track, "notes", ARRAY)) {
                continue;
            }
            ASSERT_EQ(track["midiRange"].size(), 2u);
            const int low = track["midiRange"][0];
            const int high = track["midiRange"][1];
            EXPECT_LE(low, track["midiMedian"].get<int>());
            EXPECT_GE(high, track["midiMedian"].get<int>());
            double previous = -1;
            for (const json& note : track["notes"]) {
                if (!Has(note, "name", STRING) || !Has(note, "time", FLOAT) ||
                    !Has(note, "duration", FLOAT) || !Has(note, "velocity", FLOAT) ||
                    !Has(note, "tick", INTEGER) || !Has(note, "midi", INTEGER)) {
                    break;
                }
                const double time = note["time"];
                EXPECT_GE(time, previous) << "notes out of order at tick " << note["tick"];
                previous = time;
                const int midi = note["midi"];
                EXPECT_EQ(note["name"], midi2chart::NoteName(midi));
                EXPECT_TRUE(low <= midi && midi <= high) << midi;
                EXPECT_GT(note["velocity"].get<double>(), 0);
                EXPECT_LE(note["velocity"].get<double>(), 1);
                EXPECT_GT(note["duration"].get<double>(), 0);
            }
        }
        EXPECT_FALSE(chart["tracks"][0]["notes"].empty()) << "nothing to play";
    }
}

// The committed chart is what midi2chart makes of the committed MIDI file: the
// melody, MIDI track 1, with times through the tempo map.
TEST(SongAssets, EveryChartMatchesItsMidiFile) {
    for (const std::string& id : SongIds()) {
        SCOPED_TRACE(id);
        const json chart = ReadJson(ASSETS / "song" / id / "chart.json");
        const midi2chart::Chart fresh =
            midi2chart::BuildChart(midi2chart::ReadMidiFile(SONG_MIDI / (id + ".mid")), {.track = 1});
        EXPECT_DOUBLE_EQ(chart.at("bpm").get<double>(), fresh.bpm);
        EXPECT_DOUBLE_EQ(chart.at("duration").get<double>(), fresh.duration);
        const json& notes = chart.at("tracks").at(0).at("notes");
        ASSERT_EQ(notes.size(), fresh.tracks[0].notes.size()) << "remake the songs";
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].at("tick").get<std::uint32_t>(), fresh.tracks[0].notes[i].tick);
            EXPECT_DOUBLE_EQ(notes[i].at("time").get<double>(), fresh.tracks[0].notes[i].time);
        }
    }
}

// What makes a chart fun to catch rather than a wall of objects: one object at
// a time, room between them, some long notes for trails and some big ones. A
// song of the dearer class may crowd a second a little more.
TEST(SongAssets, ChartsArePlayable) {
    const std::map<std::string, int> tiers = Tiers();
    for (const std::string& id : SongIds()) {
        SCOPED_TRACE(id);
        const auto tier = tiers.find(id);
        const std::size_t crowded = tier != tiers.end() && tier->second == 2 ? 6u : 5u;
        const json chart = ReadJson(ASSETS / "song" / id / "chart.json");
        const double longNote = 40.0 / chart.at("bpm_base").get<double>();
        const double length = chart.at("duration");
        EXPECT_GE(length, 60);
        EXPECT_LE(length, 120);
        std::vector<double> times;
        int longNotes = 0;
        int bigNotes = 0;
        for (const json& note : chart.at("tracks").at(0).at("notes")) {
            times.push_back(note.at("time"));
            longNotes += note.at("duration").get<double>() >= longNote;
            bigNotes += note.at("velocity").get<double>() >= 0.8;
        }
        ASSERT_FALSE(times.empty());
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], 0.15) << "too close at " << times[i] << " s";
        }
        for (std::size_t first = 0, i = 0; i < times.size(); ++i) {
            while (times[i] - times[first] >= 1.0) {
                ++first;
            }
            EXPECT_LE(i - first + 1, crowded) << "a crowded second at " << times[i] << " s";
        }
        EXPECT_LE(times.size() / length, 4.0);
        EXPECT_GE(longNotes, 10);
        EXPECT_GE(bigNotes, 5);
        EXPECT_LT(bigNotes, static_cast<int>(times.size()) / 3);
    }
}

// The chart's time 0 is the audio's first sample: the first note of the song
// (of any part) is heard where the MIDI file puts it.
TEST(SongAssets, AudioStartsWithTheSong) {
    for (const std::string& id : SongIds()) {
        SCOPED_TRACE(id);
        const midi2chart::MidiFile midi = midi2chart::ReadMidiFile(SONG_MIDI / (id + ".mid"));
        const double firstNote = midi.tempoMap().seconds(midi.notes.front().tick);
        const double songEnd = midi.tempoMap().seconds(midi.endTick);

        SF_INFO info{};
        SNDFILE* file = sf_open((ASSETS / "song" / id / "audio.ogg").c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 2);
        EXPECT_GE(info.frames / 44100.0, songEnd);
        std::vector<float> start(static_cast<std::size_t>(info.channels) * 44100 * 3);
        const sf_count_t read = sf_readf_float(file, start.data(), 44100 * 3);
        sf_close(file);
        sf_count_t onset = -1;
        for (sf_count_t i = 0; i < read && onset < 0; ++i) {
            if (std::abs(start[static_cast<std::size_t>(2 * i)]) > 0.02f) {
                onset = i;
            }
        }
        ASSERT_GE(onset, 0) << "silent start";
        EXPECT_NEAR(onset / 44100.0, firstNote, 0.015);
    }
}

// Every song sounds equally loud, and none clips: the committed audio is
// measured as the renderer measured it before writing it.
TEST(SongAudio, EverySongIsAtOneLoudnessUnderTheTruePeakCeiling) {
    for (const std::string& id : SongIds()) {
        SCOPED_TRACE(id);
        SF_INFO info{};
        SNDFILE* file = sf_open((ASSETS / "song" / id / "audio.ogg").c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        ASSERT_EQ(info.channels, 2);
        std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
        frames.resize(static_cast<std::size_t>(sf_readf_float(file, frames.data(), info.frames)) * 2);
        sf_close(file);
        EXPECT_NEAR(songs::IntegratedLoudness(frames, info.samplerate), songs::TARGET_LUFS, 0.5);
        EXPECT_LE(songs::TruePeak(frames), songs::TRUE_PEAK_CEILING_DBTP);
    }
}

struct Measured {
    std::string id;
    int tier;
    songs::ChartMeasures m;
};

// The catalogue's songs in shop order, each with its chart's measures.
std::vector<Measured> MeasuredCatalogue() {
    std::vector<Measured> out;
    const json catalogue = ReadJson(ASSETS / "data" / "data_song.json");
    for (const json& item : catalogue.at("items")) {
        const std::string id = item.at("id");
        const midi2chart::MidiFile midi = midi2chart::ReadMidiFile(SONG_MIDI / (id + ".mid"));
        int beatTicks = midi.ticksPerQuarter;
        if (!midi.timeSignatures.empty()) {
            const auto& metre = midi.timeSignatures.front();
            beatTicks = midi.ticksPerQuarter * 4 / metre.denominator;
            if (metre.denominator == 8 && metre.numerator % 3 == 0 && metre.numerator > 3) {
                beatTicks *= 3;  // compound metre: a player feels dotted quarters
            }
        }
        out.push_back({id, item.at("tier"),
                       songs::MeasureChart(ReadJson(ASSETS / "song" / id / "chart.json"), beatTicks)});
    }
    return out;
}

// A dearer song is a harder one by what a player feels, song by song, and pays
// no less: every song of the second price class has more notes a second, a
// busy two seconds at least as busy, closer closest notes, more big objects,
// a larger share off the beat and at least the coins of a perfect loop of any
// song of the first.
TEST(SongCatalogue, TheSecondPriceClassIsHarderAndPaysNoLess) {
    const std::vector<Measured> songs = MeasuredCatalogue();
    std::vector<const Measured*> first;
    std::vector<const Measured*> second;
    for (const Measured& song : songs) {
        (song.tier == 1 ? first : second).push_back(&song);
    }
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    for (const Measured* easy : first) {
        for (const Measured* hard : second) {
            SCOPED_TRACE(easy->id + " against " + hard->id);
            EXPECT_GT(hard->m.notesPerSecond, easy->m.notesPerSecond);
            EXPECT_GE(hard->m.busiestTwoSeconds, easy->m.busiestTwoSeconds);
            EXPECT_LT(hard->m.shortestGap, easy->m.shortestGap);
            EXPECT_GT(hard->m.bigPerLoop, easy->m.bigPerLoop);
            EXPECT_GT(hard->m.offBeatShare, easy->m.offBeatShare);
            EXPECT_GE(hard->m.coinsPerPerfectLoop, easy->m.coinsPerPerfectLoop);
        }
    }
}

// The song a new player owns from the start is the gentlest of all by every
// measure, and so pays the least for a perfect loop.
TEST(SongCatalogue, TheDefaultSongIsTheEasiest) {
    const std::vector<Measured> songs = MeasuredCatalogue();
    ASSERT_GE(songs.size(), 2u);
    const Measured& first = songs.front();
    ASSERT_EQ(first.id, "s_happy_family");
    for (std::size_t i = 1; i < songs.size(); ++i) {
        const Measured& other = songs[i];
        SCOPED_TRACE(other.id);
        EXPECT_LT(first.m.notesPerSecond, other.m.notesPerSecond);
        EXPECT_LE(first.m.busiestTwoSeconds, other.m.busiestTwoSeconds);
        EXPECT_GT(first.m.shortestGap, other.m.shortestGap);
        EXPECT_LT(first.m.bigPerLoop, other.m.bigPerLoop);
        EXPECT_LT(first.m.offBeatShare, other.m.offBeatShare);
        EXPECT_LE(first.m.coinsPerPerfectLoop, other.m.coinsPerPerfectLoop);
    }
}

// The shop shows the rise: the default song, then the first price class and
// then the second, each from its easiest song (fewest notes a second) up; and
// a perfect loop pays no less down the list, so a harder song never pays less.
TEST(SongCatalogue, TheShopRunsFromEasyToHard) {
    const std::vector<Measured> songs = MeasuredCatalogue();
    ASSERT_GE(songs.size(), 3u);
    for (std::size_t i = 1; i < songs.size(); ++i) {
        SCOPED_TRACE(songs[i - 1].id + " before " + songs[i].id);
        ASSERT_LE(songs[i - 1].tier, songs[i].tier);
        if (songs[i - 1].tier == songs[i].tier) {
            EXPECT_LE(songs[i - 1].m.notesPerSecond, songs[i].m.notesPerSecond);
        }
        EXPECT_LE(songs[i - 1].m.coinsPerPerfectLoop, songs[i].m.coinsPerPerfectLoop);
    }
}

TEST(SongCatalogue, ListsTheShippedSongsWithTheDefaultFirst) {
    const json catalogue = ReadJson(ASSETS / "data" / "data_song.json");
    ASSERT_TRUE(Has(catalogue, "items", ARRAY));
    const json& items = catalogue["items"];
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0]["id"], "s_happy_family");
    std::set<std::string> listed;
    std::set<int> tiers;
    for (const json& item : items) {
        if (!Has(item, "id", STRING) || !Has(item, "title", STRING) || !Has(item, "tier", INTEGER) ||
            !Has(item, "length", INTEGER)) {
            continue;
        }
        const std::string id = item["id"];
        SCOPED_TRACE(id);
        EXPECT_EQ(id.rfind("s_", 0), 0u);
        EXPECT_TRUE(listed.insert(id).second) << "listed twice";
        EXPECT_FALSE(item["title"].get<std::string>().empty());
        const int tier = item["tier"];
        EXPECT_TRUE(tier == 1 || tier == 2) << tier;
        tiers.insert(tier);
        const fs::path chart = ASSETS / "song" / id / "chart.json";
        ASSERT_TRUE(fs::exists(ASSETS / "song" / (id + ".json"))) << "no song asset";
        EXPECT_NEAR(item["length"].get<int>(), ReadJson(chart).at("duration").get<double>(), 1.0);
    }
    EXPECT_EQ(tiers, (std::set<int>{1, 2}));
    const std::vector<std::string> ids = SongIds();
    EXPECT_EQ(listed, std::set<std::string>(ids.begin(), ids.end())) << "songs not in the shop";
}

}  // namespace
