// Any bytes as a MIDI file: the reader and the chart builder either give a
// chart the game can play or refuse with an error, never crash or hang; the
// chart's text reads back to exactly its values.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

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
    // The text reads back to exactly the chart's values, at one indent or another.
    const std::string json = midi2chart::ChartToJson(chart, size % 2 == 0 ? 2 : -1);
    const auto read = nlohmann::json::parse(json);
    const auto& tracks = read.at("tracks");
    if (read.at("startTime").get<double>() != chart.startTime || read.at("bpm").get<double>() != chart.bpm ||
        read.at("duration").get<double>() != chart.duration || tracks.size() != chart.tracks.size()) {
        __builtin_trap();
    }
    for (std::size_t t = 0; t < chart.tracks.size(); ++t) {
        const auto& notes = tracks[t].at("notes");
        if (notes.size() != chart.tracks[t].notes.size()) {
            __builtin_trap();
        }
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const midi2chart::ChartNote& n = chart.tracks[t].notes[i];
            if (notes[i].at("name").get<std::string>() != n.name ||
                notes[i].at("time").get<double>() != n.time ||
                notes[i].at("duration").get<double>() != n.duration ||
                notes[i].at("velocity").get<double>() != n.velocity ||
                notes[i].at("tick").get<std::uint32_t>() != n.tick ||
                notes[i].at("midi").get<int>() != n.midi) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
