// midi2chart INPUT.mid [-o OUTPUT.json] [--track N] [--channel C] [--audio-bpm X]
//            [--played-only] [--indent N]
//
// Writes the chart of a MIDI file to OUTPUT.json, or to standard output.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "midi2chart/chart.h"
#include "midi2chart/midi_file.h"

// Turns the command line into chart options, reads the MIDI file, builds the chart and writes it
// as JSON to a file or to standard output. Parsing has its own try block, so a bad command line
// exits with 2, while a failure to read, build or write exits with 1. The whole JSON text is made
// before the output is opened, so an input that fails to convert leaves an existing output file
// untouched.
int main(int argc, char** argv) {
    CLI::App app{"Makes a Shelf Cats chart from the notes of a MIDI file."};
    std::string input;
    std::string output;
    std::optional<int> track;
    std::optional<int> channel;
    std::optional<double> audioBpm;
    int indent = 2;
    bool playedOnly = false;
    app.add_option("input", input, "Standard MIDI File, format 0 or 1")->required();
    app.add_option("-o,--output", output, "chart JSON to write (default: standard output)");
    app.add_option("--track", track,
                   "MIDI track (from 0) that becomes the played first track of the chart "
                   "(default: the track with the most notes that is not drums)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--channel", channel, "MIDI channel (1 to 16) that becomes the first track")
        ->check(CLI::Range(1, 16));
    // A range alone lets NaN through (every comparison with it is false).
    app.add_option("--audio-bpm", audioBpm,
                   "tempo the song's audio was rendered at, when not the file's own (above 0, at most 10000)")
        ->check(CLI::Validator(
            [](const std::string& text) {
                std::size_t used = 0;
                double v = 0;
                try {
                    v = std::stod(text, &used);
                } catch (const std::exception&) {
                    used = 0;
                }
                // std::stod stops at the first character it cannot use, so "120abc" gives 120 with
                // used at 3 of 7 and is refused here. Infinity fails the upper bound, and text
                // that throws leaves v at 0, which fails the lower one.
                return used == text.size() && v > 0 && v <= 10000
                           ? std::string()
                           : "Value " + text + " is not a tempo above 0";
            },
            "TEMPO"));
    app.add_flag("--played-only", playedOnly, "write only the first track, the one the game plays");
    app.add_option("--indent", indent, "spaces of JSON indentation, 0 to 32; -1 for one line")
        ->check(CLI::Range(-1, 32));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a help request as a ParseError too, with exit code 0.
        if (e.get_exit_code() == 0) {
            return app.exit(e);  // --help
        }
        std::cerr << "midi2chart: " << e.what() << "\n";
        return 2;
    }

    try {
        const midi2chart::MidiFile file = midi2chart::ReadMidiFile(input);
        midi2chart::ChartOptions options;
        options.track = track;
        if (channel) {
            // Users count channels from 1 but the file's status bytes count from 0, so 10 becomes
            // 9.
            options.channel = *channel - 1;
        }
        options.audioBpm = audioBpm;
        midi2chart::Chart chart = midi2chart::BuildChart(file, options);
        if (playedOnly) {
            chart.tracks.resize(1);
        }
        std::string json = midi2chart::ChartToJson(chart, indent);
        json += '\n';  // the text has room for it: no copy of megabytes
        if (output.empty()) {
            std::cout.write(json.data(), static_cast<std::streamsize>(json.size()));
            // Flushing first makes a write error that was still buffered show in the test below.
            std::cout.flush();
            if (!std::cout) {
                std::cerr << "midi2chart: cannot write the chart to standard output\n";
                return 1;
            }
        } else {
            std::ofstream out(output, std::ios::binary);
            out.write(json.data(), static_cast<std::streamsize>(json.size()));
            // Closing flushes the last bytes, so the one test after it catches a failed open,
            // write or flush.
            out.close();
            if (!out) {
                std::cerr << "midi2chart: cannot write " << output << "\n";
                return 1;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "midi2chart: " << input << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
