#include "midi2chart/chart.h"

#include "charts/chart_check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace midi2chart {

namespace {

// Times are written to the microsecond: finer than any audio frame, and the JSON
// stays readable.
constexpr double MICROS = 1e6;
double Round(double value, double perUnit = MICROS) { return std::round(value * perUnit) / perUnit; }

using VoiceKey = std::pair<int, int>;  // (MIDI track, channel)

constexpr int MIDI_PITCHES = 128;

// The names of the 128 MIDI pitches, made once.
const std::string& PitchName(int midi) {
    static const std::vector<std::string> NAMES = [] {
        std::vector<std::string> names;
        for (int pitch = 0; pitch < MIDI_PITCHES; ++pitch) {
            names.push_back(NoteName(pitch));
        }
        return names;
    }();
    return NAMES[static_cast<std::size_t>(midi)];
}

ChartTrack MakeTrack(VoiceKey key, const std::vector<const MidiNote*>& notes, const TempoMap& tempo) {
    ChartTrack track;
    track.midiTrack = key.first;
    track.channel = key.second;
    std::array<std::size_t, MIDI_PITCHES> counts{};  // notes of each pitch
    track.notes.reserve(notes.size());
    for (const MidiNote* note : notes) {
        if (note->pitch < 0 || note->pitch >= MIDI_PITCHES) {
            throw std::invalid_argument("pitch " + std::to_string(note->pitch) + " at tick " +
                                        std::to_string(note->tick) + " is not a MIDI note");
        }
        const double start = tempo.seconds(note->tick);
        const double end = tempo.seconds(note->endTick);
        track.notes.push_back({PitchName(note->pitch), Round(start), Round(end - start),
                               Round(note->velocity / 127.0), note->tick, note->pitch});
        ++counts[static_cast<std::size_t>(note->pitch)];
    }
    // The lowest and the highest pitch, and the lower middle note of them all
    // in order for an even count, so the median is always a note of the track.
    const std::size_t middle = (notes.size() - 1) / 2;
    std::size_t below = 0;
    bool lowest = true;
    for (int pitch = 0; pitch < MIDI_PITCHES; ++pitch) {
        const std::size_t count = counts[static_cast<std::size_t>(pitch)];
        if (count == 0) {
            continue;
        }
        if (lowest) {
            track.midiLow = pitch;
            lowest = false;
        }
        track.midiHigh = pitch;
        if (below <= middle && middle < below + count) {
            track.midiMedian = pitch;
        }
        below += count;
    }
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

// Room kept past the end of the text, so that short runs of text can be copied
// in blocks of a fixed size and numbers written without counting first.
constexpr std::size_t SLACK = 64;
constexpr std::size_t BLOCK = 16;
// The text grows by at least this much at a time: each new part is cleared
// just before it is written, while it is still in the cache.
constexpr std::size_t GROWTH = std::size_t{1} << 18;
constexpr std::size_t NUMBER_ROOM = 32;  // the longest number written is 24 bytes

// Tens of megabytes of text are written once: in pages of 2 MB where the
// system offers them, a few faults instead of thousands. Only a hint.
void AskForLargePages(char* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t{1} << 21;
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(LARGE_PAGE - 1);
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)size;
#endif
}

// A run of text with zeros after it up to a whole block, to copy in blocks.
class Piece {
public:
    Piece() = default;
    explicit Piece(std::string_view text)
        : _size(text.size()), _bytes((text.size() + BLOCK - 1) / BLOCK * BLOCK) {
        std::memcpy(_bytes.data(), text.data(), text.size());
    }
    std::size_t size() const { return _size; }
    // Writes up to BLOCK - 1 bytes past the end of the text at `to`.
    char* copyTo(char* to) const {
        for (std::size_t i = 0; i < _bytes.size(); i += BLOCK) {
            std::memcpy(to + i, _bytes.data() + i, BLOCK);
        }
        return to + _size;
    }

private:
    std::size_t _size = 0;
    std::vector<char> _bytes;
};

// A JSON string: at most 2 + 6 * text.size() bytes.
char* PutString(char* to, std::string_view text) {
    *to++ = '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            *to++ = '\\';
            *to++ = c;
        } else if (u < 0x20) {
            static constexpr char HEX[] = "0123456789abcdef";
            std::memcpy(to, "\\u00", 4);
            to[4] = HEX[u >> 4];
            to[5] = HEX[u & 0xF];
            to += 6;
        } else {
            *to++ = c;
        }
    }
    *to++ = '"';
    return to;
}

char* PutNumber(char* to, long long number) { return std::to_chars(to, to + NUMBER_ROOM, number).ptr; }

// The shortest digits that read back to the same double, placed as the JSON
// library places them (1.0, 0.25, 1e-05, 1.5e+20). At most 24 bytes.
char* PutNumber(char* to, double number) {
    if (!std::isfinite(number)) {
        std::memcpy(to, "null", 4);
        return to + 4;
    }
    if (number == 0.0) {
        return std::signbit(number) ? std::copy_n("-0.0", 4, to) : std::copy_n("0.0", 3, to);
    }
    if (number < 0) {
        *to++ = '-';
        number = -number;
    }
    // The value is 0.digits times 10^n, digits without trailing zeros.
    char digits[24];
    int k = 0;
    int n = 0;
    // Chart times and velocities are whole microseconds. When number is the
    // double nearest to m / 10^6 with m below 10^14, those at most 14 digits
    // of m are its shortest form: two decimals of at most 15 digits lie
    // further apart than one step between neighbouring doubles, so no other
    // decimal as short reads back to the same double.
    const double micros = number * 1e6;
    const auto m = number < 1e8 ? static_cast<long long>(micros + 0.5) : 0;
    if (m > 0 && static_cast<double>(m) / 1e6 == number) {
        const int length = static_cast<int>(std::to_chars(digits, digits + sizeof digits, m).ptr - digits);
        k = length;
        while (digits[k - 1] == '0') {
            --k;
        }
        n = length - 6;
    } else {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, number, std::chars_format::scientific).ptr;
        // "d.ddde+XX": the digits without the point, and the exponent.
        const char* p = text;
        for (; p < end && *p != 'e'; ++p) {
            if (*p != '.') digits[k++] = *p;
        }
        int exponent = 0;
        const char* e = p + 1;
        std::from_chars(e + (*e == '+' ? 1 : 0), end, exponent);
        n = exponent + 1;
    }
    auto put = [&to](const char* from, int count) {
        std::memcpy(to, from, static_cast<std::size_t>(count));
        to += count;
    };
    if (k <= n && n <= 15) {
        put(digits, k);
        std::memset(to, '0', static_cast<std::size_t>(n - k));
        to += n - k;
        put(".0", 2);
    } else if (0 < n && n <= 15) {
        put(digits, n);
        *to++ = '.';
        put(digits + n, k - n);
    } else if (-4 < n && n <= 0) {
        put("0.", 2);
        std::memset(to, '0', static_cast<std::size_t>(-n));
        to += -n;
        put(digits, k);
    } else {
        *to++ = digits[0];
        if (k > 1) {
            *to++ = '.';
            put(digits + 1, k - 1);
        }
        *to++ = 'e';
        const int shown = n - 1;
        *to++ = shown < 0 ? '-' : '+';
        const int magnitude = shown < 0 ? -shown : shown;
        if (magnitude < 10) *to++ = '0';
        to = std::to_chars(to, to + 4, magnitude).ptr;
    }
    return to;
}

// Writes the chart's JSON text straight out, laid out as the JSON library lays
// out its own (the same keys, spaces and line breaks for an indent), without
// building a tree of the whole chart first. The text is one buffer that grows
// in large steps; notes, nearly all of the text, are written whole from
// pieces laid out once.
class JsonWriter {
public:
    JsonWriter(int indent, std::size_t expectedBytes) : _indent(indent) {
        _out.reserve(expectedBytes + SLACK);
        AskForLargePages(_out.data(), _out.capacity());
    }

    std::string take() {
        _out.resize(_length);  // keeps its capacity: a line break can follow at no cost
        return std::move(_out);
    }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    void key(std::string_view name) {
        item();
        char* to = room(2 + 6 * name.size() + 2);
        to = PutString(to, name);
        *to++ = ':';
        if (_indent >= 0) {
            *to++ = ' ';
        }
        done(to);
        _afterKey = true;
    }
    void value(long long number) {
        item();
        done(PutNumber(room(NUMBER_ROOM), number));
    }
    void value(double number) {
        item();
        done(PutNumber(room(NUMBER_ROOM), number));
    }

    // The notes of the open array, each laid out as the calls above would
    // lay out its object.
    void notes(const std::vector<ChartNote>& notes) {
        if (notes.empty()) {
            return;
        }
        layOutNotes();
        const int last = _counts.back();
        for (const ChartNote& n : notes) {
            char* to = room(_noteBytes + 6 * n.name.size());
            to = (&n == notes.data() && last == 0 ? _noteFirst : _noteNext).copyTo(to);
            to = PutString(_noteKeys[0].copyTo(to), n.name);
            to = PutNumber(_noteKeys[1].copyTo(to), n.time);
            to = PutNumber(_noteKeys[2].copyTo(to), n.duration);
            to = PutNumber(_noteKeys[3].copyTo(to), n.velocity);
            to = PutNumber(_noteKeys[4].copyTo(to), static_cast<long long>(n.tick));
            to = PutNumber(_noteKeys[5].copyTo(to), static_cast<long long>(n.midi));
            done(_noteEnd.copyTo(to));
        }
        _counts.back() += static_cast<int>(notes.size());
    }

private:
    // At least `bytes` writable bytes, and the slack after them.
    char* room(std::size_t bytes) {
        if (_length + bytes + SLACK > _out.size()) {
            _out.resize(std::max(_length + bytes + SLACK, _out.size() + GROWTH));
        }
        return _out.data() + _length;
    }
    void done(const char* end) { _length = static_cast<std::size_t>(end - _out.data()); }
    void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        _length += text.size();
    }

    std::string margin(std::size_t depth) const {
        return _indent >= 0 ? "\n" + std::string(depth * static_cast<std::size_t>(_indent), ' ') : "";
    }
    // The pieces of a note in the open array, laid out once: the notes of every
    // track are at the same depth.
    void layOutNotes() {
        if (_noteBytes > 0) {
            return;
        }
        const std::string outer = margin(_counts.size());
        const std::string inner = margin(_counts.size() + 1);
        const char* separator = _indent >= 0 ? ": " : ":";
        _noteFirst = Piece(outer + "{");
        _noteNext = Piece("," + outer + "{");
        std::size_t bytes = _noteNext.size();
        bool first = true;
        for (const char* k : {"name", "time", "duration", "velocity", "tick", "midi"}) {
            _noteKeys.emplace_back((first ? "" : ",") + inner + "\"" + k + "\"" + separator);
            bytes += _noteKeys.back().size() + NUMBER_ROOM;
            first = false;
        }
        _noteEnd = Piece(outer + "}");
        _noteBytes = bytes + _noteEnd.size() + 2 + BLOCK;
    }

    void open(char bracket) {
        item();
        put(std::string_view(&bracket, 1));
        _counts.push_back(0);
    }
    void close(char bracket) {
        const int count = _counts.back();
        _counts.pop_back();
        if (count > 0) {
            newline();
        }
        put(std::string_view(&bracket, 1));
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
            put(",");
        }
        newline();
    }
    void newline() {
        if (_indent >= 0) {
            put(margin(_counts.size()));
        }
    }

    int _indent;
    std::string _out;  // its first _length bytes are the text so far
    std::size_t _length = 0;
    std::vector<int> _counts;  // items written so far in each open object or array
    bool _afterKey = false;
    // A note's pieces: what comes before it, first in its array or not, before
    // each of its keys' values, and after it; and the most a note takes
    // besides its name.
    Piece _noteFirst;
    Piece _noteNext;
    std::vector<Piece> _noteKeys;
    Piece _noteEnd;
    std::size_t _noteBytes = 0;
};

}  // namespace

std::string ChartToJson(const Chart& chart, int indent) {
    std::size_t notes = 0;
    for (const ChartTrack& track : chart.tracks) {
        notes += track.notes.size();
    }
    // About what a note takes, so the text is seldom moved as it grows.
    JsonWriter out(indent, 256 + notes * (indent >= 0 ? 100 + 45 * static_cast<std::size_t>(indent) : 90));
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
        out.notes(track.notes);
        out.endArray();
        out.endObject();
    }
    out.endArray();
    out.endObject();
    return out.take();
}

}  // namespace midi2chart
