// song_table --assets DIR --midi-dir DIR [--readme FILE]
//
// Measures every song of the catalogue, in the shop's order, as a player and a
// listener meet it (see songs/chart_measures.h and songs/loudness.h), prints
// the table, and with --readme writes it into that file between the lines
// "<!-- song table -->" and "<!-- end of song table -->".
#include <sndfile.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "midi2chart/midi_file.h"
#include "songs/chart_measures.h"
#include "songs/loudness.h"

namespace {

namespace fs = std::filesystem;

// A missing file and malformed JSON both end as a runtime_error that names the path, because the
// parser's own message can't say which of the many files it was reading.
nlohmann::json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot open " + path.string());
    }
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(path.string() + ": " + error.what());
    }
}

// Returns interleaved samples, two floats per stereo frame, and sets rate only on success. The
// handle is closed before the channel check throws as well as after the read.
std::vector<float> ReadAudio(const fs::path& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // With no handle to ask, libsndfile reports the error of the last failed open when given
        // null.
        throw std::runtime_error("cannot read " + path.string() + ": " + sf_strerror(nullptr));
    }
    // The loudness code takes the samples in pairs, so a mono file would be measured as left and
    // right of half as many frames.
    if (info.channels != 2) {
        sf_close(file);
        throw std::runtime_error(path.string() + " is not stereo");
    }
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    // The decoder may deliver fewer frames than the header announced. Cutting the buffer to what
    // was read keeps the leftover zeros out of the measurement.
    frames.resize(static_cast<std::size_t>(read) * 2);
    rate = info.samplerate;
    return frames;
}

std::string Fixed(double value, int digits) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(digits) << value;
    return out.str();
}

// Builds the whole table in memory, one row per catalogue item in catalogue order. The item's id
// leads to its chart, its audio and its MIDI file, and a failure in any of them throws, so no
// partial table is returned.
std::string Table(const fs::path& assets, const fs::path& midiDir) {
    const nlohmann::json catalogue = ReadJson(assets / "data" / "data_song.json");
    std::ostringstream out;
    out << "| song | tier | tempo | metre | length s | notes/s | 2 s max n/s | shortest gap s "
           "| off-beat | long | big/loop | coins/perfect loop | LUFS | dBTP |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const auto& item : catalogue.at("items")) {
        const std::string id = item.at("id");
        const nlohmann::json chart = ReadJson(assets / "song" / id / "chart.json");
        const midi2chart::MidiFile midi = midi2chart::ReadMidiFile(midiDir / (id + ".mid"));
        // Without a time signature in the MIDI file the metre is the chart's count over 4.
        // Otherwise the first signature counts and later changes are ignored.
        int numerator = chart.at("timeSignature");
        int denominator = 4;
        if (!midi.timeSignatures.empty()) {
            numerator = midi.timeSignatures.front().numerator;
            denominator = midi.timeSignatures.front().denominator;
        }
        // The beat a player feels: a dotted quarter in 6/8, 9/8 and 12/8.
        const bool compound = denominator == 8 && numerator % 3 == 0 && numerator > 3;
        // At 480 ticks per quarter, 4/4 gives 480 and 6/8 gives 480 * 4 / 8 * 3 = 720, while 3/8
        // is not compound and stays at 240. Multiplying before the integer division keeps the
        // eighths exact.
        const int beatTicks = midi.ticksPerQuarter * 4 / denominator * (compound ? 3 : 1);
        // The ratio of the chart's tempo to the MIDI tempo at tick 0 carries over to each later
        // change: a chart at 80 over a MIDI tempo of 120 gives 2/3, so a change to 150 is shown as
        // 100.
        const songs::ChartMeasures m = songs::MeasureChart(chart, beatTicks);
        // The tempo in the chart's beats, with every change the song makes.
        const double unit = chart.at("bpm").get<double>() / midi.tempoMap().bpm(0);
        std::string tempo;
        double last = -1;
        for (const auto& change : midi.tempos) {
            // Rounding comes before the comparison, so a drift from 120.1 to 120.3 adds no entry,
            // yet a return to an earlier tempo does: 120→100→120.
            const double bpm = std::round(midi.tempoMap().bpm(change.tick) * unit);
            if (bpm != last) {
                tempo += (tempo.empty() ? "" : "→") + Fixed(bpm, 0);
                last = bpm;
            }
        }
        int rate = 44100;
        const std::vector<float> audio = ReadAudio(assets / "song" / id / "audio.ogg", rate);
        // The title is taken out as a string because a streamed JSON string keeps its quotes. The
        // busiest count covers two seconds, so 9 notes appear as 4.5 per second.
        out << "| " << item.at("title").get<std::string>() << " | " << item.at("tier") << " | " << tempo
            << " | " << numerator << "/" << denominator << " | " << Fixed(m.length, 0) << " | "
            << Fixed(m.notesPerSecond, 2) << " | " << Fixed(m.busiestTwoSeconds / 2.0, 1) << " | "
            << Fixed(m.shortestGap, 3) << " | " << Fixed(100 * m.offBeatShare, 0) << " % | "
            << Fixed(100 * m.longShare, 0) << " % | " << m.bigPerLoop << " | " << m.coinsPerPerfectLoop
            << " | " << Fixed(songs::IntegratedLoudness(audio, rate), 1) << " | "
            << Fixed(songs::TruePeak(audio), 1) << " |\n";
    }
    return out.str();
}

// Replaces only what stands between the two marker lines and keeps the markers, so the next run
// finds them again.
void WriteInto(const fs::path& readme, const std::string& table) {
    const std::string begin = "<!-- song table -->\n";
    const std::string end = "<!-- end of song table -->\n";
    std::ifstream in(readme, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + readme.string());
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    const std::size_t from = all.find(begin);
    const std::size_t to = all.find(end);
    // An end marker ahead of the begin marker must be refused here, since the unsigned length
    // computed for the replacement would wrap around.
    if (from == std::string::npos || to == std::string::npos || to < from) {
        throw std::runtime_error(readme.string() + " has no lines \"" + begin.substr(0, begin.size() - 1) +
                                 "\" and \"" + end.substr(0, end.size() - 1) + "\"");
    }
    all.replace(from + begin.size(), to - from - begin.size(), table);
    // Opening with trunc empties the file, so its full text has to be in memory by now.
    std::ofstream out(readme, std::ios::binary | std::ios::trunc);
    out << all;
    if (!out) {
        throw std::runtime_error("cannot write " + readme.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Measures the Shelf Cats songs: chart difficulty and loudness."};
    std::string assets;
    std::string midiDir;
    std::string readme;
    app.add_option("--assets", assets, "the game's assets folder")->required();
    app.add_option("--midi-dir", midiDir, "folder of the songs' MIDI files")->required();
    app.add_option("--readme", readme, "markdown file to write the table into");
    CLI11_PARSE(app, argc, argv);
    try {
        // The table is complete before anything is printed or written, so a song that fails to
        // load leaves the readme untouched.
        const std::string table = Table(assets, midiDir);
        std::cout << table;
        if (!readme.empty()) {
            WriteInto(readme, table);
        }
    } catch (const std::exception& error) {
        std::cerr << "song_table: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
