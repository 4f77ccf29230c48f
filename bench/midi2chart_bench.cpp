// How long midi2chart takes to turn a MIDI file into a chart: the largest of our
// songs, and a made-up file of 10,000 notes with a tempo change every 100 notes.
//
//   build/bin/bench_midi2chart
//   bench/midi2chart_vs_js.sh     the same 2.5 MB file in @tonejs/midi, side by side
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi2chart/chart.h"
#include "midi2chart/midi_file.h"
#include "tools/midi_bytes.h"

namespace {

std::filesystem::path LargestSong() {
    const auto dir = std::filesystem::path(SHELFCATS_ASSET_DIR).parent_path() / "tools/songs/midi";
    std::filesystem::path largest;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".mid" &&
            (largest.empty() || entry.file_size() > std::filesystem::file_size(largest))) {
            largest = entry.path();
        }
    }
    if (largest.empty()) {
        throw std::runtime_error("no songs in " + dir.string());
    }
    return largest;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> TenThousandNotes() {
    midi_bytes::Track conductor;
    midi_bytes::Track melody;
    constexpr int NOTES = 10000;
    for (int i = 0; i < NOTES; ++i) {
        if (i % 100 == 0) {
            conductor.tempo(i == 0 ? 0 : 100 * 240, 90 + (i / 100) % 70);
        }
        const int pitch = 55 + (i * 7) % 24;
        melody.on(i == 0 ? 0 : 120, 0, pitch, 60 + i % 60).off(120, 0, pitch);
    }
    return midi_bytes::File(1, 480, {conductor.end(), melody.end()});
}

void Convert(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    std::size_t notes = 0;
    for (auto _ : state) {
        const midi2chart::Chart chart = midi2chart::BuildChart(midi2chart::ParseMidi(bytes));
        std::string json = midi2chart::ChartToJson(chart, 2);
        benchmark::DoNotOptimize(json.data());
        notes = 0;
        for (const auto& track : chart.tracks) {
            notes += track.notes.size();
        }
    }
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["notes/s"] =
        benchmark::Counter(static_cast<double>(notes), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// 2.5 MB of MIDI in 16 tracks, 312,496 notes: the file bench/midi2chart_vs_js.sh
// also gives a JavaScript MIDI reader (written with --write-midi PATH).
std::vector<std::uint8_t> SixteenTracks() {
    std::vector<midi_bytes::Track> tracks;
    constexpr int NOTES = 2500000 / 16 / 8;
    for (int k = 0; k < 16; ++k) {
        midi_bytes::Track t;
        if (k == 0) t.tempo(0, 120);
        const int channel = k == 9 ? 10 : k;
        for (int i = 0; i < NOTES; ++i) {
            const int p = 40 + (i * 7 + k * 5) % 48;
            t.on(i == 0 ? 0 : 60, channel, p, 40 + i % 80).off(60 + (i % 3) * 30, channel, p);
        }
        tracks.push_back(t.end());
    }
    return midi_bytes::File(1, 480, tracks);
}

void BM_SixteenTracks2_5MB(benchmark::State& state) { Convert(state, SixteenTracks()); }
BENCHMARK(BM_SixteenTracks2_5MB)->Unit(benchmark::kMillisecond);

// Note-ons of one pitch never ended: each waits for the end of its track.
void BM_NotesLeftSounding(benchmark::State& state) {
    midi_bytes::Track t;
    for (int i = 0; i < state.range(0); ++i) t.on(i == 0 ? 0 : 10, 0, 60, 80);
    Convert(state, midi_bytes::File(1, 480, {t.end(10)}));
}
BENCHMARK(BM_NotesLeftSounding)->Arg(80000)->Arg(320000)->Unit(benchmark::kMillisecond);

void BM_LargestSong(benchmark::State& state) {
    const auto path = LargestSong();
    state.SetLabel(path.filename().string());
    Convert(state, ReadBytes(path));
}
BENCHMARK(BM_LargestSong)->Unit(benchmark::kMillisecond);

void BM_TenThousandNotes(benchmark::State& state) { Convert(state, TenThousandNotes()); }
BENCHMARK(BM_TenThousandNotes)->Unit(benchmark::kMillisecond);

// The reading alone, without building the chart and its JSON text.
void BM_TenThousandNotesReadOnly(benchmark::State& state) {
    const auto bytes = TenThousandNotes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(midi2chart::ParseMidi(bytes).notes.data());
    }
}
BENCHMARK(BM_TenThousandNotesReadOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // --write-midi PATH: only writes the 16-track file, for the comparison.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--write-midi") {
            const auto bytes = SixteenTracks();
            std::ofstream(argv[i + 1], std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
