#include "midi2chart/chart.h"

#include "charts/chart_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace midi2chart {

namespace {

// Times are written to the microsecond: finer than any audio frame, and the JSON
// stays readable.
constexpr double MICROS = 1e6;
double Round(double value, double perUnit = MICROS) { return std::round(value * perUnit) / perUnit; }

using VoiceKey = std::pair<int, int>;  // (MIDI track, channel)

ChartTrack MakeTrack(VoiceKey key, const std::vector<const MidiNote*>& notes, const TempoMap& tempo) {
    ChartTrack track;
    track.midiTrack = key.first;
    track.channel = key.second;
    std::vector<int> pitches;
    pitches.reserve(notes.size());
    track.notes.reserve(notes.size());
    for (const MidiNote* note : notes) {
        const double start = tempo.seconds(note->tick);
        const double end = tempo.seconds(note->endTick);
        track.notes.push_back({NoteName(note->pitch), Round(start), Round(end - start),
                               Round(note->velocity / 127.0), note->tick, note->pitch});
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
        text += (text.empty() ? "" : " on ") + std::string("channel ") + std::to_string(*options.channel + 1);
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
            throw std::invalid_argument(file.notes.empty()
                                            ? "the file has no notes"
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
        const bool alreadyFirst = chosenByOption ? (!options.track || key.first == *options.track) &&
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
    std::string bad = sc::ChartCheck::header(chart.startTime, chart.bpm, chart.bpmBase, chart.duration,
                                             chart.timeSignature);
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

namespace {

// Writes the chart's JSON text straight out, laid out as the JSON library lays
// out its own (the same keys, spaces and line breaks for an indent), without
// building a tree of the whole chart first.
class JsonWriter {
public:
    explicit JsonWriter(int indent) : _indent(indent) {}

    std::string take() { return std::move(_out); }
    void reserve(std::size_t bytes) { _out.reserve(bytes); }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    void key(std::string_view name) {
        item();
        string(name);
        _out += _indent >= 0 ? ": " : ":";
        _afterKey = true;
    }
    void value(std::string_view text) {
        item();
        string(text);
    }
    void value(long long number) {
        item();
        number_(number);
    }
    void value(double number) {
        item();
        number_(number);
    }

    // A note object in one go: its keys and their margins are laid out once
    // for the whole chart, as the generic calls would lay them.
    void note(const ChartNote& n) {
        item();
        if (_notePrefixes.empty()) {
            const std::string inner =
                _indent >= 0
                    ? "\n" + std::string((_counts.size() + 1) * static_cast<std::size_t>(_indent), ' ')
                    : "";
            const char* sep = _indent >= 0 ? ": " : ":";
            for (const char* k : {"name", "time", "duration", "velocity", "tick", "midi"}) {
                _notePrefixes.push_back((_notePrefixes.empty() ? "{" : ",") + inner + "\"" + k + "\"" + sep);
            }
            _noteEnd =
                (_indent >= 0 ? "\n" + std::string(_counts.size() * static_cast<std::size_t>(_indent), ' ')
                              : std::string()) +
                "}";
        }
        _out += _notePrefixes[0];
        string(n.name);
        _out += _notePrefixes[1];
        number_(n.time);
        _out += _notePrefixes[2];
        number_(n.duration);
        _out += _notePrefixes[3];
        number_(n.velocity);
        _out += _notePrefixes[4];
        number_(static_cast<long long>(n.tick));
        _out += _notePrefixes[5];
        number_(static_cast<long long>(n.midi));
        _out += _noteEnd;
    }

private:
    void number_(long long number) {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
        _out.append(buffer, end);
    }
    // The shortest digits that read back to the same double, placed as the
    // JSON library places them (1.0, 0.25, 1e-05, 1.5e+20).
    void number_(double number) {
        if (!std::isfinite(number)) {
            _out += "null";
            return;
        }
        if (number == 0.0) {
            _out += std::signbit(number) ? "-0.0" : "0.0";
            return;
        }
        char buffer[32];
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific).ptr;
        const char* p = buffer;
        char text[48];
        char* o = text;
        if (*p == '-') {
            *o++ = '-';
            ++p;
        }
        // "d.ddde+XX": the digits without the point, and the exponent.
        char digits[24];
        int k = 0;
        for (; p < end && *p != 'e'; ++p) {
            if (*p != '.') digits[k++] = *p;
        }
        int exponent = 0;
        const char* e = p + 1;
        std::from_chars(e + (*e == '+' ? 1 : 0), end, exponent);
        const int n = exponent + 1;  // the value is 0.digits times 10^n
        auto put = [&o](const char* from, int count) {
            std::memcpy(o, from, static_cast<std::size_t>(count));
            o += count;
        };
        if (k <= n && n <= 15) {
            put(digits, k);
            std::memset(o, '0', static_cast<std::size_t>(n - k));
            o += n - k;
            put(".0", 2);
        } else if (0 < n && n <= 15) {
            put(digits, n);
            *o++ = '.';
            put(digits + n, k - n);
        } else if (-4 < n && n <= 0) {
            put("0.", 2);
            std::memset(o, '0', static_cast<std::size_t>(-n));
            o += -n;
            put(digits, k);
        } else {
            *o++ = digits[0];
            if (k > 1) {
                *o++ = '.';
                put(digits + 1, k - 1);
            }
            *o++ = 'e';
            const int shown = n - 1;
            *o++ = shown < 0 ? '-' : '+';
            const int magnitude = shown < 0 ? -shown : shown;
            if (magnitude < 10) *o++ = '0';
            o = std::to_chars(o, text + sizeof text, magnitude).ptr;
        }
        _out.append(text, static_cast<std::size_t>(o - text));
    }

    void open(char bracket) {
        item();
        _out += bracket;
        _counts.push_back(0);
    }
    void close(char bracket) {
        const int count = _counts.back();
        _counts.pop_back();
        if (count > 0) {
            newline();
        }
        _out += bracket;
    }
    // Before a value: the comma and the line break of its place, unless it
    // follows its key.
    void item() {
        if (_afterKey) {
            _afterKey = false;
            return;
        }
        if (_counts.empty()) {
            return;
        }
        if (_counts.back()++ > 0) {
            _out += ',';
        }
        newline();
    }
    void newline() {
        if (_indent < 0) {
            return;
        }
        const std::size_t spaces = _counts.size() * static_cast<std::size_t>(_indent);
        if (_margin.size() < spaces + 1) {
            _margin = "\n" + std::string(spaces, ' ');
        }
        _out.append(_margin.data(), spaces + 1);
    }
    void string(std::string_view text) {
        _out += '"';
        const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
            return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
        });
        if (plain) {
            _out += text;
            _out += '"';
            return;
        }
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                _out += '\\';
                _out += c;
            } else if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                _out += escaped;
            } else {
                _out += c;
            }
        }
        _out += '"';
    }

    int _indent;
    std::string _out;
    std::vector<int> _counts;                // items written so far in each open object or array
    std::string _margin;                     // a line break and the deepest indentation so far
    std::vector<std::string> _notePrefixes;  // what comes before each key of a note
    std::string _noteEnd;
    bool _afterKey = false;
};

}  // namespace

std::string ChartToJson(const Chart& chart, int indent) {
    JsonWriter out(indent);
    std::size_t notes = 0;
    for (const ChartTrack& track : chart.tracks) {
        notes += track.notes.size();
    }
    // About what a note takes, so the text is laid out once.
    out.reserve(256 + notes * (indent >= 0 ? 120 + 45 * static_cast<std::size_t>(indent) : 110));
    out.beginObject();
    out.key("startTime");
    out.value(chart.startTime);
    out.key("bpm");
    out.value(chart.bpm);
    out.key("bpm_base");
    out.value(chart.bpmBase);
    out.key("duration");
    out.value(chart.duration);
    out.key("timeSignature");
    out.value(static_cast<long long>(chart.timeSignature));
    out.key("tracks");
    out.beginArray();
    for (const ChartTrack& track : chart.tracks) {
        out.beginObject();
        out.key("midiRange");
        out.beginArray();
        out.value(static_cast<long long>(track.midiLow));
        out.value(static_cast<long long>(track.midiHigh));
        out.endArray();
        out.key("midiMedian");
        out.value(static_cast<long long>(track.midiMedian));
        out.key("notes");
        out.beginArray();
        for (const ChartNote& note : track.notes) {
            out.note(note);
        }
        out.endArray();
        out.endObject();
    }
    out.endArray();
    out.endObject();
    return out.take();
}

}  // namespace midi2chart
