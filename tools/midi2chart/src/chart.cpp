#include "midi2chart/chart.h"

#include "charts/chart_check.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace midi2chart {

namespace {

// Times are written to the microsecond: finer than any audio frame, and the JSON
// stays readable.
constexpr double MICROS = 1e6;
double Round(double value, double perUnit = MICROS) {
    return std::round(value * perUnit) / perUnit;
}

using VoiceKey = std::pair<int, int>;  // (MIDI track, channel)

ChartTrack MakeTrack(VoiceKey key, const std::vector<const MidiNote*>& notes,
                     const TempoMap& tempo) {
    ChartTrack track;
    track.midiTrack = key.first;
    track.channel = key.second;
    std::vector<int> pitches;
    pitches.reserve(notes.size());
    track.notes.reserve(notes.size());
    for (const MidiNote* note : notes) {
        const double start = tempo.seconds(note->tick);
        const double end = tempo.seconds(note->endTick);
        track.notes.push_back({NoteName(note->pitch), Round(start),
                               Round(end - start), Round(note->velocity / 127.0),
                               note->tick, note->pitch});
        pitches.push_back(note->pitch);
    }
    std::sort(pitches.begin(), pitches.end());
    track.midiLow = pitches.front();
    track.midiHigh = pitches.back();
    // The lower middle note for an even count, so the median is always a note
    // of the track.
    track.midiMedian = pitches[(pitches.size() - 1) / 2];
    return track;
}

std::string DescribeChoice(const ChartOptions& options) {
    std::string text;
    if (options.track) {
        text = "MIDI track " + std::to_string(*options.track);
    }
    if (options.channel) {
        text += (text.empty() ? "" : " on ") + std::string("channel ") +
                std::to_string(*options.channel + 1);
    }
    return text;
}

}  // namespace

std::string NoteName(int midi) {
    static constexpr const char* CLASSES[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                              "F#", "G",  "G#", "A",  "A#", "B"};
    return std::string(CLASSES[midi % 12]) + std::to_string(midi / 12 - 1);
}

Chart BuildChart(const MidiFile& file, const ChartOptions& options) {
    const TempoMap tempo = file.tempoMap();

    // Notes arrive sorted by tick, so each voice's list is in time order too.
    std::map<VoiceKey, std::vector<const MidiNote*>> voices;
    for (const MidiNote& note : file.notes) {
        voices[{note.track, note.channel}].push_back(&note);
    }

    const bool chosenByOption = options.track.has_value() || options.channel.has_value();
    std::vector<const MidiNote*> first;
    VoiceKey firstKey{-1, -1};
    if (chosenByOption) {
        for (const auto& [key, notes] : voices) {
            if ((!options.track || key.first == *options.track) &&
                (!options.channel || key.second == *options.channel)) {
                if (first.empty()) {
                    firstKey = key;
                }
                first.insert(first.end(), notes.begin(), notes.end());
            }
        }
        if (first.empty()) {
            throw std::invalid_argument(DescribeChoice(options) + " has no notes (the file has " +
                                        std::to_string(file.trackCount) + " tracks)");
        }
        std::stable_sort(first.begin(), first.end(), [](const MidiNote* a, const MidiNote* b) {
            return a->tick != b->tick ? a->tick < b->tick : a->pitch < b->pitch;
        });
    } else {
        for (const auto& [key, notes] : voices) {
            if (key.second != DRUM_CHANNEL && notes.size() > first.size()) {
                firstKey = key;
                first = notes;
            }
        }
        if (first.empty()) {
            throw std::invalid_argument(
                file.notes.empty() ? "the file has no notes"
                                   : "the file has only drum notes; choose a track to chart them");
        }
    }

    Chart chart;
    // The chart's beat is the metre's: in 6/8 the game counts six eighths in, so
    // its tempo is told in eighths (a MIDI tempo is always in quarters).
    int beatUnit = 4;
    if (!file.timeSignatures.empty() && file.timeSignatures.front().tick == 0) {
        chart.timeSignature = file.timeSignatures.front().numerator;
        beatUnit = file.timeSignatures.front().denominator;
    }
    chart.bpmBase = Round(tempo.bpm(0) * beatUnit / 4.0, 1e3);
    chart.bpm = options.audioBpm ? *options.audioBpm : chart.bpmBase;
    chart.duration = Round(tempo.seconds(file.endTick));
    chart.tracks.push_back(MakeTrack(firstKey, first, tempo));
    for (const auto& [key, notes] : voices) {
        const bool alreadyFirst =
            chosenByOption ? (!options.track || key.first == *options.track) &&
                                 (!options.channel || key.second == *options.channel)
                           : key == firstKey;
        if (!alreadyFirst) {
            chart.tracks.push_back(MakeTrack(key, notes, tempo));
        }
    }
    chart.startTime = chart.tracks.front().notes.front().time;
    if (std::string bad = CheckChart(chart); !bad.empty()) {
        throw std::invalid_argument("the chart would not play: " + bad);
    }
    return chart;
}

std::string CheckChart(const Chart& chart) {
    if (chart.tracks.empty()) {
        return "the chart has no track";
    }
    std::string bad = sc::ChartCheck::header(chart.startTime, chart.bpm, chart.bpmBase,
                                             chart.duration, chart.timeSignature);
    sc::ChartCheck check;
    for (std::size_t t = 0; t < chart.tracks.size() && bad.empty(); ++t) {
        check.beginTrack(t);
        for (const ChartNote& note : chart.tracks[t].notes) {
            bad = check.note(note.time, note.duration, note.velocity, note.tick);
            if (!bad.empty()) {
                return bad + " (" + note.name + " at tick " + std::to_string(note.tick) + ")";
            }
        }
        bad = check.endTrack();
    }
    return bad;
}

nlohmann::ordered_json ChartToJson(const Chart& chart) {
    nlohmann::ordered_json out;
    out["startTime"] = chart.startTime;
    out["bpm"] = chart.bpm;
    out["bpm_base"] = chart.bpmBase;
    out["duration"] = chart.duration;
    out["timeSignature"] = chart.timeSignature;
    out["tracks"] = nlohmann::ordered_json::array();
    for (const ChartTrack& track : chart.tracks) {
        nlohmann::ordered_json t;
        t["midiRange"] = {track.midiLow, track.midiHigh};
        t["midiMedian"] = track.midiMedian;
        t["notes"] = nlohmann::ordered_json::array();
        for (const ChartNote& note : track.notes) {
            nlohmann::ordered_json n;
            n["name"] = note.name;
            n["time"] = note.time;
            n["duration"] = note.duration;
            n["velocity"] = note.velocity;
            n["tick"] = note.tick;
            n["midi"] = note.midi;
            t["notes"].push_back(std::move(n));
        }
        out["tracks"].push_back(std::move(t));
    }
    return out;
}

}  // namespace midi2chart
