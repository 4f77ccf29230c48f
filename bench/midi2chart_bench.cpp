// How long midi2chart takes to turn a MIDI file into a chart: the largest of our
// songs, and a made-up file of 10,000 notes with a tempo change every 100 notes.
//
//   build/bin/bench_midi2chart
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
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

BENCHMARK_MAIN();
