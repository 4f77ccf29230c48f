// Reading the song notation (see notation.h for the language).
//
// Sections are read into notes relative to their own start once, where they are
// defined, so a mistake in a section shows even when the form never plays it.
// The form then lays copies of them end to end.
#include "songs/notation.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

namespace songs {

namespace {

// Settings of one melodic part, one drum voice or the whole kit. Drum voices use `key` and
// `velocity`; program, volume, pan and reverb of the drum track come from the kit when the parts
// are laid out.
struct PartSpec {
    std::string name;
    bool drum = false;
    int key = 0;  // drum voices: the General MIDI key
    int program = 0;
    int velocity = 90;
    double gate = 0.9;
    int volume = 100;
    int pan = 64;
    int reverb = 40;
    // -1 means no layer; ReadOptions accepts 0 to 127, so 0 is a real program.
    int layer = -1;  // a General MIDI program that sustains the part's long notes
    int layerVolume = 80;
};

// Ticks in `notes` count from the section's own start. `barsOf` grows with each line read, and
// `bars` stays 0 until CloseSection has checked that the counts agree.
struct Section {
    std::string name;
    int line = 0;
    std::optional<double> bpm = std::nullopt;
    int bars = 0;
    std::map<std::string, std::vector<SongNote>> notes = {};  // by part or drum voice
    std::map<std::string, int> barsOf = {};                   // bars given so far, by part or drum voice
};

// Every part of a section must have as many bars as every other.
void CloseSection(const std::string& source, Section& section) {
    // Each count is compared with the first in the map, which is the first by name and not by
    // order in the text. The error points at the section's heading, since no single line is at
    // fault.
    for (const auto& [name, bars] : section.barsOf) {
        if (bars != section.barsOf.begin()->second) {
            throw NotationError(source, section.line,
                                "section " + section.name + ": " + section.barsOf.begin()->first + " has " +
                                    std::to_string(section.barsOf.begin()->second) + " bars, " + name +
                                    " has " + std::to_string(bars));
        }
    }
    // A section without any notes gets 0 bars. That is accepted here and refused only if the form
    // plays it.
    section.bars = section.barsOf.empty() ? 0 : section.barsOf.begin()->second;
}

// Splits on any white space, so the carriage return of a Windows line ending disappears too.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// The line without its comment: '#' at the start of a word.
std::string_view StripComment(std::string_view line) {
    // A '#' inside a word stays, so in "f#4q g4q # rise" the sharp is kept and the text is cut
    // before "# rise".
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

// Ties the error messages and number parsing to one line of one source, so the code that reads
// tokens need not pass line numbers around.
class LineReader {
public:
    LineReader(std::string source, int line) : _source(std::move(source)), _line(line) {}

    [[noreturn]] void fail(const std::string& what) const { throw NotationError(_source, _line, what); }

    double number(const std::string& word, double low, double high) const {
        double value = 0;
        // The whole word must be used up: "120bpm" is refused and not read as 120. from_chars also
        // ignores the locale, so the decimal sign is a point everywhere.
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size()) {
            fail("expected a number, found \"" + word + "\"");
        }
        if (value < low || value > high) {
            std::ostringstream range;
            range << word << " is outside " << low << " to " << high;
            fail(range.str());
        }
        return value;
    }
    // Parses as a decimal first, so "4.0" is accepted as 4 while "4.5" fails. The range has been
    // checked before the cast, so the value fits an int.
    int integer(const std::string& word, int low, int high) const {
        const double value = number(word, low, high);
        if (value != std::floor(value)) {
            fail("expected a whole number, found \"" + word + "\"");
        }
        return static_cast<int>(value);
    }

private:
    std::string _source;
    int _line;
};

// Counts in quarter notes whatever the meter: 720 ticks gives "1.5 beats".
std::string BeatsText(std::uint32_t ticks) {
    std::ostringstream text;
    text << ticks / static_cast<double>(TICKS_PER_QUARTER) << " beats";
    return text.str();
}

// Reads one melodic line ("| e5q g5e ... |") into notes from tick 0.
class MelodyLine {
public:
    // Reader and part are kept as references and must outlive this object. ParseSong creates all
    // three for the same text line.
    MelodyLine(const LineReader& reader, const PartSpec& part, std::uint32_t barTicks)
        : _reader(reader), _part(part), _barTicks(barTicks) {}

    // Call once per bar, in order. The last length, the last struck note and the rest flag carry
    // over between bars, so a hold at the start of a bar can lengthen a note from the bar before.
    void bar(const std::vector<std::string>& tokens, int barIndex) {
        std::uint32_t position = 0;
        for (const std::string& token : tokens) {
            // The token gets two positions: the tick within the line, where the note is placed,
            // and the tick within the bar, which decides its beat accent.
            position += this->token(token, barIndex * _barTicks + position, position);
        }
        // Four quarters make 4 * 480 = 1920 ticks and fill a 4/4 bar; a fifth makes 2400 and fails
        // here, as does a bar that is too short.
        if (position != _barTicks) {
            _reader.fail(_part.name + " bar " + std::to_string(barIndex + 1) + " has " + BeatsText(position) +
                         ", a bar has " + BeatsText(_barTicks));
        }
    }

    // The gate is applied only now, because holds may still lengthen a note while bars are read. A
    // quarter with gate 0.6 sounds 288 ticks; held for another quarter it sounds 960 * 0.6 = 576.
    // At least 30 ticks remain, so very short notes are still heard.
    std::vector<SongNote> notes() const {
        std::vector<SongNote> out;
        for (const Struck& struck : _struck) {
            const auto sounding = std::max<std::uint32_t>(
                30, static_cast<std::uint32_t>(std::lround(struck.length * struck.gate)));
            for (int pitch : struck.pitches) {
                out.push_back({struck.tick, struck.tick + sounding, pitch, struck.velocity});
            }
        }
        return out;
    }

private:
    // One strike, with several pitches for a chord. `length` is the written length including
    // holds, before the gate shortens it.
    struct Struck {
        std::uint32_t tick;
        std::uint32_t length;
        std::vector<int> pitches;
        int velocity;
        double gate;
    };

    // Returns the token's length in ticks.
    std::uint32_t token(const std::string& text, std::uint32_t tick, std::uint32_t inBar) {
        std::size_t at = 0;
        // Reading text[0] needs a token that is not empty; Bars stores only such pieces.
        if (text[0] == 'r' || text[0] == '-') {
            at = 1;
            const std::uint32_t length = duration(text, at);
            if (at != text.size()) {
                _reader.fail("unexpected \"" + text.substr(at) + "\" in \"" + text + "\"");
            }
            if (text[0] == '-') {
                // A hold needs a sounding note directly before it. After a rest it would stretch a
                // note that has already ended across the silence.
                if (_struck.empty() || _lastWasRest) {
                    _reader.fail("\"" + text + "\" holds a note, but no note comes before it");
                }
                // The earlier note grows, and the same length is returned so that the hold also
                // takes up its time in the bar.
                _struck.back().length += length;
            }
            // A hold clears nothing that matters to the next one, so holds can follow each other:
            // "c4q -q -q" is one note of three quarters.
            _lastWasRest = text[0] == 'r';
            return length;
        }
        // A named chord can be followed by '+' as well, so "@C+c5h" adds one pitch to the triad.
        // All pitches share one length, velocity and gate.
        std::vector<int> pitches = text[0] == '@' ? chord(text, at) : std::vector<int>{pitch(text, at)};
        while (at < text.size() && text[at] == '+') {
            ++at;
            pitches.push_back(pitch(text, at));
        }
        const std::uint32_t length = duration(text, at);
        int velocity = _part.velocity;
        // With a part velocity of 84, a note on the downbeat gets 90, one on another quarter 86,
        // and one between quarters 84. These are added before the marks.
        if (inBar == 0) {
            velocity += 6;  // the downbeat a little stronger
        } else if (inBar % TICKS_PER_QUARTER == 0) {
            velocity += 2;
        }
        double gate = _part.gate;
        // Marks add up in any order. '!' and '?' change the velocity each time they appear, while
        // of '~' and '^' the last one decides the gate.
        for (; at < text.size(); ++at) {
            switch (text[at]) {
                case '!': velocity += 24; break;
                case '?': velocity -= 20; break;
                case '~': gate = 1.0; break;
                case '^': gate = 0.4; break;
                default: _reader.fail("unexpected \"" + text.substr(at) + "\" in \"" + text + "\"");
            }
        }
        // Clamped once, after all additions: 110 on an accented downbeat would be 140 and becomes
        // 127. The lower limit is 1 because velocity 0 would mean a release in MIDI.
        _struck.push_back({tick, length, pitches, std::clamp(velocity, 1, 127), gate});
        _lastWasRest = false;
        return length;
    }

    // Reads one pitch and leaves `at` on the first character after its octave, where a '+', a
    // length or a mark may follow.
    int pitch(const std::string& text, std::size_t& at) const {
        static constexpr int CLASSES[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
        // Past the end of the text a space stands in for the letter, so "c4+" gives the normal
        // error and does not read out of bounds.
        const char letter = static_cast<char>(std::tolower(at < text.size() ? text[at] : ' '));
        if (letter < 'a' || letter > 'g') {
            _reader.fail("expected a note, a rest 'r' or a hold '-' in \"" + text + "\"");
        }
        int value = CLASSES[letter - 'a'];
        ++at;
        // A 'b' counts as a flat only when a digit follows. In "bb4" the first is the note and the
        // second the flat: 11 - 1 + 60 = 70.
        if (at < text.size() && text[at] == '#') {
            ++value;
            ++at;
        } else if (at + 1 < text.size() && text[at] == 'b' && std::isdigit(text[at + 1])) {
            --value;
            ++at;
        }
        if (at >= text.size() || !std::isdigit(text[at])) {
            _reader.fail("the note in \"" + text + "\" has no octave (c4 is middle C)");
        }
        // The octave is one digit and octave 4 starts at 60: (4 + 1) * 12. The accidental was
        // added first, so "cb4" is 59, just below middle C.
        value += (text[at] - '0' + 1) * 12;
        ++at;
        // The upper limit cuts off inside octave 9: g9 is 127 and passes, a9 would be 129.
        if (value < 0 || value > 127) {
            _reader.fail("the note in \"" + text + "\" is outside MIDI's range");
        }
        return value;
    }

    // "@C", "@F#m", "@G7": a chord voiced close around middle C, its root
    // between F3 and E4, so changes of chord move the hand little.
    std::vector<int> chord(const std::string& text, std::size_t& at) const {
        struct Quality {
            const char* name;
            std::vector<int> intervals;
        };
        // Order matters, since the first name that fits the text is taken. "maj7" and "m7" must
        // come before "m", or @Cmaj7 would be read as C minor with "aj7" left over. The empty
        // name, a major triad, fits everything and must be last.
        static const Quality QUALITIES[] = {
            {"maj7", {0, 4, 7, 11}}, {"m7", {0, 3, 7, 10}}, {"dim", {0, 3, 6}},
            {"sus4", {0, 5, 7}},     {"sus2", {0, 2, 7}},   {"m", {0, 3, 7}},
            {"7", {0, 4, 7, 10}},    {"6", {0, 4, 7, 9}},   {"", {0, 4, 7}},
        };
        static constexpr int CLASSES[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        ++at;
        if (at >= text.size() || text[at] < 'A' || text[at] > 'G') {
            _reader.fail("a chord is '@' and a capital root: @C, @Am, @G7, in \"" + text + "\"");
        }
        int root = CLASSES[text[at] - 'A'];
        ++at;
        if (at < text.size() && (text[at] == '#' || text[at] == 'b')) {
            root += text[at] == '#' ? 1 : -1;
            ++at;
        }
        // Adding 12 before the remainder keeps @Cb from going negative: -1 becomes 11. @E gives 64
        // and stays, while @F gives 65 and drops to 53, and @G goes from 67 to 55.
        root = (root + 12) % 12 + 60;
        if (root > 64) {
            root -= 12;  // F3 to E4
        }
        for (const Quality& quality : QUALITIES) {
            const std::string_view name = quality.name;
            // Only the start of the remaining text is compared, so a length or mark may follow
            // directly: in "@Am7h" the quality is "m7" and "h" is left for duration().
            if (text.compare(at, name.size(), name) == 0) {
                at += name.size();
                std::vector<int> pitches;
                for (int interval : quality.intervals) {
                    pitches.push_back(root + interval);
                }
                return pitches;
            }
        }
        return {};  // not reached: the last quality matches anything
    }

    // Reads an optional length at `at` and remembers it. Not const for that reason: rests and
    // holds set the length for later tokens just as notes do.
    std::uint32_t duration(const std::string& text, std::size_t& at) {
        static const std::string LETTERS = "whqes";
        if (at < text.size() && LETTERS.find(text[at]) != std::string::npos) {
            // The letter's place in the list is the number of halvings of a whole note: w 1920, h
            // 960, q 480, e 240, s 120.
            std::uint32_t length = TICKS_PER_QUARTER * 4 >> LETTERS.find(text[at]);
            ++at;
            // The dot is applied before the triplet. "q." is 720, "e3" is 240 * 2 / 3 = 160, and
            // every combination comes out in whole ticks.
            if (at < text.size() && text[at] == '.') {
                length += length / 2;
                ++at;
            }
            if (at < text.size() && text[at] == '3') {
                length = length * 2 / 3;
                ++at;
            }
            _length = length;
        }
        // Without a letter the remembered length is used with its dot or triplet, so in "c4e. d4"
        // both notes last 360 ticks.
        return _length;
    }

    const LineReader& _reader;
    const PartSpec& _part;
    std::uint32_t _barTicks;
    // A line whose first token has no length starts with quarters.
    std::uint32_t _length = TICKS_PER_QUARTER;
    bool _lastWasRest = false;
    std::vector<Struck> _struck;
};

// Turns one bar of a drum grid into hits, placed from the start of the line by `barIndex`. It
// keeps no state between bars, unlike MelodyLine.
std::vector<SongNote> DrumBar(const LineReader& reader, const PartSpec& voice,
                              const std::vector<std::string>& tokens, std::uint32_t barTicks, int barIndex) {
    std::string steps;
    for (const std::string& token : tokens) {
        steps += token;
    }
    // The empty test comes first because the remainder by zero steps is undefined. In a bar of
    // 1920 ticks 16 steps of 120 or 12 of 160 fit, but 7 do not.
    if (steps.empty() || barTicks % steps.size() != 0) {
        reader.fail(voice.name + " bar " + std::to_string(barIndex + 1) + " has " +
                    std::to_string(steps.size()) + " steps, which do not divide a bar of " +
                    std::to_string(barTicks) + " ticks evenly");
    }
    const auto step = static_cast<std::uint32_t>(barTicks / steps.size());
    std::vector<SongNote> notes;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        int velocity = voice.velocity;
        switch (steps[i]) {
            case '.':
            // This continues the loop over the steps, so a silent step passes by the code below
            // and adds no note.
            case '-': continue;
            case 'x': break;
            // With a voice velocity of 64 an accent gives 89 and a ghost hit 29. The clamp below
            // keeps loud or soft voices between 1 and 127.
            case 'X': velocity += 25; break;
            case 'o': velocity -= 35; break;
            default:
                reader.fail(std::string("unexpected '") + steps[i] + "' in a drum grid of " + voice.name +
                            " (x X o . -)");
        }
        const std::uint32_t tick = barIndex * barTicks + static_cast<std::uint32_t>(i) * step;
        // A hit lasts its step but at most 120 ticks, a sixteenth, so it ends by the next step at
        // the latest.
        notes.push_back(
            {tick, tick + std::min<std::uint32_t>(step, 120), voice.key, std::clamp(velocity, 1, 127)});
    }
    return notes;
}

// Splits "| a b | c d | *2" into bars of tokens, with the repeat applied.
std::vector<std::vector<std::string>> Bars(const LineReader& reader, const std::vector<std::string>& words) {
    // `current` collects the tokens of the bar being read and `open` tells whether it has any.
    std::vector<std::vector<std::string>> bars;
    std::vector<std::string> current;
    bool open = false;
    int repeat = 1;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        // A repeat counts only as the last word of the line. Elsewhere "*2" stays a token and is
        // refused later by the melody or drum reader.
        if (word[0] == '*' && i + 1 == words.size()) {
            repeat = reader.integer(word.substr(1), 1, 64);
            break;
        }
        // Bar lines may touch the tokens: "|c4q d4q|".
        std::size_t start = 0;
        // "|c4q" gives an empty piece, which is dropped, and then "c4q". The test allows start to
        // equal the size, so a word that ends in a bar line passes once more with an empty piece
        // and leaves at the break.
        while (start <= word.size()) {
            const std::size_t bar = word.find('|', start);
            const std::string piece =
                word.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (!piece.empty()) {
                current.push_back(piece);
                open = true;
            }
            if (bar == std::string::npos) {
                break;
            }
            // A bar line closes a bar only if tokens came before it. The leading line and a
            // doubled one therefore add no empty bar; a silent bar must be written with rests or
            // dots.
            if (open) {
                bars.push_back(current);
                current.clear();
                open = false;
            }
            start = bar + 1;
        }
    }
    // The last bar counts even without a closing bar line.
    if (open) {
        bars.push_back(current);
    }
    if (bars.empty()) {
        reader.fail("the line has no bars");
    }
    // Tokens are repeated, not finished notes, so the copies are read as if written out. A bar
    // that starts with a hold lengthens the end of the copy before it.
    std::vector<std::vector<std::string>> repeated;
    for (int r = 0; r < repeat; ++r) {
        repeated.insert(repeated.end(), bars.begin(), bars.end());
    }
    return repeated;
}

void ReadOptions(const LineReader& reader, PartSpec& part, const std::vector<std::string>& words,
                 std::size_t from) {
    // Settings come in pairs of name and value, starting after the words the caller has already
    // used. If a name appears twice, the later value stays.
    for (std::size_t i = from; i < words.size(); i += 2) {
        if (i + 1 >= words.size()) {
            reader.fail("\"" + words[i] + "\" needs a value");
        }
        const std::string& key = words[i];
        const std::string& value = words[i + 1];
        if (key == "program") {
            part.program = reader.integer(value, 0, 127);
        } else if (key == "velocity") {
            part.velocity = reader.integer(value, 1, 127);
        } else if (key == "gate") {
            part.gate = reader.number(value, 0.05, 1.0);
        } else if (key == "volume") {
            part.volume = reader.integer(value, 0, 127);
        } else if (key == "pan") {
            part.pan = reader.integer(value, 0, 127);
        } else if (key == "reverb") {
            part.reverb = reader.integer(value, 0, 127);
        } else if (key == "layer" && !part.drum) {
            part.layer = reader.integer(value, 0, 127);
        } else if (key == "layervolume" && !part.drum) {
            part.layerVolume = reader.integer(value, 0, 127);
        } else {
            reader.fail("unknown setting \"" + key +
                        "\" (program, velocity, gate, volume, pan, reverb, layer, layervolume)");
        }
    }
}

// The notes each instrument the songs use can really play (General MIDI
// programs, from 0); a part outside its range sounds false or thin.
struct Range {
    int program;
    const char* name;
    int low;
    int high;
};
constexpr Range RANGES[] = {
    {0, "piano", 21, 108},
    {4, "electric piano", 28, 103},
    {7, "clavinet", 36, 96},
    {8, "celesta", 60, 108},
    {11, "vibraphone", 53, 89},
    {12, "marimba", 45, 96},
    {17, "organ", 36, 96},
    {21, "accordion", 53, 93},
    {22, "harmonica", 60, 96},
    {24, "nylon guitar", 40, 83},
    {25, "steel guitar", 40, 86},
    {27, "electric guitar", 40, 88},
    {29, "overdriven guitar", 40, 88},
    {30, "distortion guitar", 40, 88},
    {32, "acoustic bass", 28, 67},
    {33, "electric bass", 28, 67},
    {34, "picked bass", 28, 67},
    {35, "fretless bass", 28, 67},
    {36, "slap bass", 28, 67},
    {38, "synth bass", 24, 72},
    {40, "violin", 55, 103},
    {45, "pizzicato strings", 28, 96},
    {48, "strings", 28, 96},
    {49, "slow strings", 28, 96},
    {52, "choir", 48, 83},
    {56, "trumpet", 54, 84},
    {58, "tuba", 26, 65},
    {61, "brass section", 40, 84},
    {65, "alto sax", 49, 80},
    {66, "tenor sax", 44, 75},
    {71, "clarinet", 50, 94},
    {73, "flute", 60, 96},
    {80, "square lead", 21, 108},
    {105, "banjo", 48, 84},
};

// The reverse of reading a pitch: 60 gives "c4". Black keys are named as sharps, so a written eb4
// appears in messages as d#4.
std::string PitchName(int pitch) {
    static const char* NAMES[] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
    return NAMES[pitch % 12] + std::to_string(pitch / 12 - 1);
}

}  // namespace

// The message begins with source:line:, and the line is also kept as a number for callers that
// want it alone.
NotationError::NotationError(const std::string& source, int line, const std::string& what)
    : std::runtime_error(source + ":" + std::to_string(line) + ": " + what), _line(line) {}

// Adds up the stretches between tempo marks, each at its own speed. With 120 bpm from tick 0 and
// 100 bpm from 3840, tick 5760 lies at 4 + 2.4 = 6.4 seconds.
double Song::secondsAt(std::uint32_t tick) const {
    double seconds = 0;
    for (std::size_t i = 0; i < tempos.size(); ++i) {
        const std::uint32_t from = tempos[i].tick;
        const std::uint32_t to = i + 1 < tempos.size() ? tempos[i + 1].tick : tick;
        // Marks are in time order, so the first one at or after the wanted tick ends the sum. It
        // also keeps the unsigned subtraction below from wrapping.
        if (from >= tick) {
            break;
        }
        seconds += (std::min(to, tick) - from) * 60.0 / tempos[i].bpm / TICKS_PER_QUARTER;
    }
    return seconds;
}

// Works in two stages: the loop reads settings and sections line by line, then the sections are
// laid out along the form, layers are derived, and notes are sorted and checked against instrument
// ranges. The first mistake ends the reading with an exception, so no partly built song is
// returned.
Song ParseSong(std::string_view text, const std::string& source) {
    Song song;
    // 0 means that no tempo was given; a real one is at least 20.
    double bpm = 0;
    std::vector<PartSpec> parts;  // melodic parts and drum voices, in order
    PartSpec kit{.name = "drums", .velocity = 100};
    std::vector<Section> sections;
    std::vector<std::pair<std::string, int>> form;  // section name, line

    // The pointer refers into `parts` and becomes invalid when a part is added, so it is used only
    // within the line that looked it up.
    auto findPart = [&](const std::string& name) -> const PartSpec* {
        for (const PartSpec& part : parts) {
            if (part.name == name) {
                return &part;
            }
        }
        return nullptr;
    };

    int lineNumber = 0;
    std::size_t start = 0;
    // The last line may lack a newline: start then moves to size + 1, which ends the loop.
    while (start <= text.size()) {
        const std::size_t newline = text.find('\n', start);
        const std::string_view line =
            text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        start = newline == std::string_view::npos ? text.size() + 1 : newline + 1;
        ++lineNumber;
        const LineReader reader(source, lineNumber);
        const std::vector<std::string> words = Words(StripComment(line));
        if (words.empty()) {
            continue;
        }
        const std::string& head = words[0];
        auto single = [&]() -> const std::string& {
            if (words.size() != 2) {
                reader.fail("\"" + head + "\" takes one value");
            }
            return words[1];
        };
        // Note lines are turned into ticks and velocities as soon as they are read. A meter or
        // part changed after that would not reach the sections already read.
        auto beforeSections = [&] {
            if (!sections.empty()) {
                reader.fail("\"" + head + "\" belongs before the first section");
            }
        };

        if (head == "title") {
            const std::string_view rest = StripComment(line);
            // Taken from the line and not from `words`, so spaces inside the title survive. The 5
            // skips the word "title" itself, and the trim also removes a carriage return.
            std::string title(rest.substr(rest.find("title") + 5));
            const std::size_t first = title.find_first_not_of(" \t");
            song.title = first == std::string::npos
                             ? ""
                             : title.substr(first, title.find_last_not_of(" \t\r") + 1 - first);
        } else if (head == "id") {
            song.id = single();
            if (song.id.rfind("s_", 0) != 0) {
                reader.fail("song ids begin with \"s_\"");
            }
        } else if (head == "tempo") {
            // Allowed anywhere, even after sections, because the tempo is first used when the form
            // is laid out.
            bpm = reader.number(single(), 20, 400);
        } else if (head == "meter") {
            const std::string& meter = single();
            const std::size_t slash = meter.find('/');
            if (slash == std::string::npos) {
                reader.fail("a meter is written like 4/4 or 3/4");
            }
            song.beatsPerBar = reader.integer(meter.substr(0, slash), 1, 16);
            song.beatUnit = reader.integer(meter.substr(slash + 1), 1, 16);
            if (song.beatUnit != 2 && song.beatUnit != 4 && song.beatUnit != 8) {
                reader.fail("the beat unit of a meter is 2, 4 or 8");
            }
            beforeSections();
        } else if (head == "tier") {
            song.tier = reader.integer(single(), 1, 2);
        } else if (head == "intro") {
            song.intro = reader.number(single(), 0, 16);
        } else if (head == "wall") {
            // Written without '#', which would begin a comment.
            const std::string& colour = single();
            if (colour.size() != 6 ||
                colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                reader.fail("a wall tint is six hex digits rrggbb, not \"" + colour + "\"");
            }
            song.wall = "#" + colour;
        } else if (head == "part" || head == "drum") {
            beforeSections();
            if (words.size() < 2) {
                reader.fail("\"" + head + "\" needs a name");
            }
            // Names must be unique across parts and drum voices, since they are both the first
            // word of note lines and the key under which a section stores notes.
            if (findPart(words[1]) != nullptr) {
                reader.fail("\"" + words[1] + "\" is already a part");
            }
            PartSpec part{.name = words[1]};
            std::size_t from = 2;
            if (head == "drum") {
                if (words.size() < 3) {
                    reader.fail("a drum voice needs its General MIDI key: drum kick 36");
                }
                part.drum = true;
                part.key = reader.integer(words[2], 27, 87);
                // The kit's velocity is copied at this moment, so a kit line affects only drum
                // voices written after it. The voice's own velocity setting can still replace it.
                part.velocity = kit.velocity;
                from = 3;
            }
            ReadOptions(reader, part, words, from);
            parts.push_back(part);
        } else if (head == "kit") {
            beforeSections();
            ReadOptions(reader, kit, words, 1);
        } else if (head == "section") {
            if (words.size() != 2 && !(words.size() == 4 && words[2] == "tempo")) {
                reader.fail("a section is \"section NAME\" or \"section NAME tempo BPM\"");
            }
            for (const Section& section : sections) {
                if (section.name == words[1]) {
                    reader.fail("section \"" + words[1] + "\" is already defined");
                }
            }
            // A new heading ends the section before it; the last one is closed after the loop.
            if (!sections.empty()) {
                CloseSection(source, sections.back());
            }
            Section section{.name = words[1], .line = lineNumber};
            if (words.size() == 4) {
                section.bpm = reader.number(words[3], 20, 400);
            }
            sections.push_back(section);
        } else if (head == "form") {
            // Several form lines join into one. Names are looked up only after all lines are read,
            // so the form may stand before its sections, and the line is kept for the error
            // message.
            for (std::size_t i = 1; i < words.size(); ++i) {
                form.emplace_back(words[i], lineNumber);
            }
        } else if (const PartSpec* part = findPart(head)) {
            if (sections.empty()) {
                reader.fail("notes of \"" + head + "\" before any section");
            }
            Section& section = sections.back();
            const auto bars = Bars(reader, {words.begin() + 1, words.end()});
            // A part's further lines in the section continue it.
            std::vector<SongNote> notes;
            if (part->drum) {
                for (std::size_t b = 0; b < bars.size(); ++b) {
                    auto hits = DrumBar(reader, *part, bars[b], song.barTicks(), static_cast<int>(b));
                    notes.insert(notes.end(), hits.begin(), hits.end());
                }
            } else {
                // A new reader for each text line: the length starts at a quarter again, and a
                // hold cannot reach back into the previous line.
                MelodyLine melody(reader, *part, song.barTicks());
                for (std::size_t b = 0; b < bars.size(); ++b) {
                    melody.bar(bars[b], static_cast<int>(b));
                }
                notes = melody.notes();
            }
            // `given` refers to the map's entry, created as 0 on the first line. After four bars
            // of 4/4 the next line is moved by 4 * 1920 = 7680 ticks; the count must grow only
            // after this offset is taken.
            int& given = section.barsOf[head];
            const std::uint32_t offset = static_cast<std::uint32_t>(given) * song.barTicks();
            for (SongNote& note : notes) {
                note.tick += offset;
                note.endTick += offset;
            }
            auto& all = section.notes[head];
            all.insert(all.end(), notes.begin(), notes.end());
            given += static_cast<int>(bars.size());
        } else {
            reader.fail("unknown word \"" + head + "\" (not a setting, nor a part or drum voice)");
        }
    }

    if (!sections.empty()) {
        CloseSection(source, sections.back());
    }
    // Mistakes that concern the whole song are reported at the last line.
    const LineReader whole(source, lineNumber);
    if (song.id.empty()) {
        whole.fail("the song has no id");
    }
    if (song.title.empty()) {
        whole.fail("the song has no title");
    }
    if (bpm == 0) {
        whole.fail("the song has no tempo");
    }
    if (parts.empty() || parts.front().drum) {
        whole.fail("the first part must be the melody, a part, not a drum voice");
    }
    if (form.empty()) {
        whole.fail("the song has no form");
    }

    // Lay the sections out along the form.
    std::vector<SongPart> out;
    // Channels are handed out in order, skipping the drum channel, so the tenth part gets channel
    // 10. Parts and layers share the 15 that are left.
    int channel = 0;
    for (const PartSpec& part : parts) {
        if (!part.drum) {
            if (channel == DRUM_CHANNEL) {
                ++channel;
            }
            if (channel > 15) {
                whole.fail("more parts than MIDI channels");
            }
            out.push_back({part.name, channel++, part.program, part.volume, part.pan, part.reverb, {}});
        }
    }
    // A part's layer comes after every written part, so the melody stays track 1.
    std::vector<std::pair<std::string, std::size_t>> layers;  // layered part, index in out
    for (const PartSpec& part : parts) {
        if (!part.drum && part.layer >= 0) {
            if (channel == DRUM_CHANNEL) {
                ++channel;
            }
            if (channel > 15) {
                whole.fail("more parts than MIDI channels");
            }
            // `of` points into `out`. Its pan and reverb are copied into the new entry before
            // push_back can move the storage; after that the reference must not be used.
            const auto& of =
                *std::find_if(out.begin(), out.end(), [&](const SongPart& p) { return p.name == part.name; });
            // An index is stored because later additions may move the elements. The name with "
            // layer" cannot match a written part, as those are single words.
            layers.emplace_back(part.name, out.size());
            out.push_back(
                {part.name + " layer", channel++, part.layer, part.layerVolume, of.pan, of.reverb, {}});
        }
    }
    const bool hasDrums = std::any_of(parts.begin(), parts.end(), [](const PartSpec& p) { return p.drum; });
    if (hasDrums) {
        // All drum voices share this one track. It must be added last, because the layout below
        // reaches it through out.back().
        out.push_back({kit.name, DRUM_CHANNEL, kit.program, kit.volume, kit.pan, kit.reverb, {}});
    }
    std::uint32_t tick = 0;
    for (const auto& [name, line] : form) {
        // Named apart: not every compiler lets a lambda capture a structured binding.
        const std::string& wanted = name;
        auto section = std::find_if(sections.begin(), sections.end(),
                                    [&wanted](const Section& s) { return s.name == wanted; });
        if (section == sections.end()) {
            throw NotationError(source, line,
                                "the form names section \"" + name + "\", which is not defined");
        }
        // A section without bars would take no time, so naming it in the form is treated as a
        // mistake.
        if (section->bars <= 0) {
            throw NotationError(source, line, "section \"" + name + "\" has no bars");
        }
        // A section's own tempo ends with it: the next one without a tempo goes back to the
        // song's. A mark is added only on a change, and the first section always adds one at tick
        // 0.
        const double sectionBpm = section->bpm.value_or(bpm);
        if (song.tempos.empty() || song.tempos.back().bpm != sectionBpm) {
            song.tempos.push_back({tick, sectionBpm});
        }
        for (const PartSpec& part : parts) {
            auto found = section->notes.find(part.name);
            if (found == section->notes.end()) {
                continue;
            }
            SongPart& target =
                part.drum ? out.back() : *std::find_if(out.begin(), out.end(), [&](const SongPart& p) {
                    return p.name == part.name;
                });
            // Copied by value, since the same section may be played again at another tick.
            for (SongNote note : found->second) {
                note.tick += tick;
                note.endTick += tick;
                target.notes.push_back(note);
            }
        }
        // The step is the full length of the bars, so parts that rest or end early do not shift
        // the next section.
        tick += static_cast<std::uint32_t>(section->bars) * song.barTicks();
    }
    song.endTick = tick;
    // A layer sounds the notes of its part that sound two thirds of a beat or
    // more, the ones a chart makes long, for their whole length and softer, so
    // a struck or plucked lead is still heard while its trail falls.
    const std::uint32_t beat = song.barTicks() / static_cast<std::uint32_t>(song.beatsPerBar) * 2 / 3;
    // In 4/4 the limit is 480 * 2 / 3 = 320 ticks. It is compared with the sounding length: a
    // quarter at gate 0.6 sounds 288 and is left out, a dotted quarter sounds 432 and is layered.
    // This must follow the layout, when the part's notes are complete.
    for (const auto& [name, index] : layers) {
        const SongPart& of =
            *std::find_if(out.begin(), out.end(), [&](const SongPart& p) { return p.name == name; });
        std::vector<SongNote> held;
        for (const SongNote& note : of.notes) {
            if (note.endTick - note.tick >= beat) {
                // The limit of 1 matters: velocity 0 would be written as a release and the note
                // would be silent.
                held.push_back({note.tick, note.endTick, note.pitch, std::max(1, note.velocity - 16)});
            }
        }
        out[index].notes = std::move(held);
    }
    // Drum voices were added one after another within each section, so their shared track is not
    // yet in time order. Notes on the same tick keep their order.
    for (SongPart& part : out) {
        std::stable_sort(part.notes.begin(), part.notes.end(),
                         [](const SongNote& a, const SongNote& b) { return a.tick < b.tick; });
    }
    for (const SongPart& part : out) {
        if (part.channel == DRUM_CHANNEL) {
            continue;
        }
        // Programs missing from the table are not checked. Layers are, against their own program,
        // so a melody that suits its instrument can still fail through its layer. Only notes the
        // form plays are seen here.
        for (const Range& range : RANGES) {
            if (range.program != part.program) {
                continue;
            }
            for (const SongNote& note : part.notes) {
                if (note.pitch < range.low || note.pitch > range.high) {
                    // The bar is counted from the start of the song and not from the section, and
                    // the line reported is the last one of the text.
                    whole.fail("part " + part.name + ": " + PitchName(note.pitch) + " in bar " +
                               std::to_string(note.tick / song.barTicks() + 1) + " is outside the " +
                               range.name + "'s range, " + PitchName(range.low) + " to " +
                               PitchName(range.high));
                }
            }
        }
    }
    song.parts = std::move(out);
    return song;
}

Bytes SongToMidi(const Song& song) {
    // The first track holds only the title, meter and tempos; each part then gets its own track,
    // in the song's order.
    std::vector<MidiTrackWriter> tracks(1);
    MidiTrackWriter& conductor = tracks.front();
    conductor.name(song.title);
    conductor.timeSignature(0, song.beatsPerBar, song.beatUnit);
    for (const TempoMark& mark : song.tempos) {
        conductor.tempo(mark.tick, mark.bpm);
    }
    // The last use of `conductor`: adding tracks below may move the vector's elements and leave
    // the reference invalid.
    conductor.end(song.endTick);
    for (const SongPart& part : song.parts) {
        MidiTrackWriter& track = tracks.emplace_back();
        track.name(part.name);
        // The drum track gets a program change only when the kit asks for one other than 0.
        if (part.channel != DRUM_CHANNEL || part.program != 0) {
            track.program(0, part.channel, part.program);
        }
        // Controllers 7, 10 and 91 are channel volume, pan and reverb level. They rank before
        // notes on the same tick, so the first note already sounds with them.
        track.control(0, part.channel, 7, part.volume);
        track.control(0, part.channel, 10, part.pan);
        track.control(0, part.channel, 91, part.reverb);
        for (const SongNote& note : part.notes) {
            track.note(note.tick, note.endTick, part.channel, note.pitch, note.velocity);
        }
        // Tracks are extended to the end of the last bar, so closing rests are kept in the file.
        track.end(song.endTick);
    }
    return WriteMidiFile(TICKS_PER_QUARTER, tracks);
}

}  // namespace songs
