// Any bytes as a MIDI file: the reader and the chart builder either give a
// chart the game can play or refuse with an error, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "midi2chart/chart.h"
#include "midi2chart/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    midi2chart::Chart chart;
    try {
        chart = midi2chart::BuildChart(midi2chart::ParseMidi(std::span(data, size)));
    } catch (const std::exception&) {
        return 0;  // refused: what a bad file should get
    }
    if (!midi2chart::CheckChart(chart).empty()) {
        __builtin_trap();  // a chart was made that the game would refuse
    }
    const std::string json = midi2chart::ChartToJson(chart);
    if (json.empty() || json.front() != '{') {
        __builtin_trap();
    }
    return 0;
}
