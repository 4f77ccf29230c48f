// Standard MIDI File reader.
//
// Reading notes: a file is a header chunk and track chunks, each track a list of
// (delta time, event). Three things make pairing notes subtle. Running status lets
// a channel event leave out its status byte when it repeats the previous one, and
// a system-exclusive or meta event cancels it. A note-on with velocity 0 is a
// note-off. And a pitch can be struck again before it was released; we pair
// note-offs with the earliest open note-on of that channel and pitch (first in,
// first out), so two overlapping notes of one pitch both keep their starts. Notes
// still sounding when the track ends are closed at its end, but for a note-on
// that follows a note-off of its pitch at the same tick which ended nothing: that
// note-off was written as its end, and it has no length.
//
// Every read is bounded by the chunk it is in, so a truncated or lying file ends in
// a MidiError with the offset of the byte that could not be read, never in a read
// past the buffer.
#include "midi2chart/midi_file.h"

#include "platform/files.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

namespace midi2chart {

namespace {

// One queue of sounding notes per channel and pitch.
constexpr int KEY_SLOTS = 16 * 128;

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// A cursor over [pos, end) of the file; every read checks the bound.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, std::size_t pos, std::size_t end)
        : _bytes(bytes), _pos(pos), _end(end) {}

    std::size_t pos() const { return _pos; }
    bool atEnd() const { return _pos >= _end; }

    void need(std::size_t count, const char* what) const {
        if (_end - _pos < count) {
            throw MidiError(_end, std::string("data ends in the middle of ") + what);
        }
    }
    std::uint8_t peek(const char* what) const {
        need(1, what);
        return _bytes[_pos];
    }
    std::uint8_t u8(const char* what) {
        need(1, what);
        return _bytes[_pos++];
    }
    std::uint32_t be(int count, const char* what) {
        need(static_cast<std::size_t>(count), what);
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = (value << 8) | _bytes[_pos++];
        }
        return value;
    }
    // A variable-length quantity: seven bits a byte, high bit set on all but the
    // last, at most four bytes.
    std::uint32_t varLen(const char* what) {
        const std::size_t start = _pos;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t byte = u8(what);
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        throw MidiError(start, std::string("variable-length number longer than 4 bytes in ") + what);
    }
    std::span<const std::uint8_t> take(std::size_t count, const char* what) {
        need(count, what);
        auto part = _bytes.subspan(_pos, count);
        _pos += count;
        return part;
    }
    std::uint8_t dataByte(const char* what) {
        const std::size_t at = _pos;
        const std::uint8_t byte = u8(what);
        if (byte & 0x80) {
            throw MidiError(at, "expected a data byte of " + std::string(what) + ", found " + Hex(byte));
        }
        return byte;
    }

private:
    std::span<const std::uint8_t> _bytes;
    std::size_t _pos;
    std::size_t _end;
};

struct OpenNote {
    std::uint32_t tick;
    int velocity;
    // Struck right after a note-off of its pitch at the same tick that ended
    // nothing: when no later note-off comes, that one was its end and the
    // note has no length (as common readers pair it), rather than lasting to
    // the end of the track.
    bool endsAtItsStart;
};

// The sounding notes of one channel and pitch, first in, first out. Taking
// the first is constant time, so pairing stays linear however many notes of
// one pitch are left sounding.
struct OpenQueue {
    std::vector<OpenNote> notes;
    std::size_t head = 0;
    // The tick of the last note-off that found nothing sounding, if any.
    std::uint64_t orphanOffTick = std::numeric_limits<std::uint64_t>::max();

    bool empty() const { return head == notes.size(); }
    OpenNote take() {
        const OpenNote first = notes[head++];
        if (head == notes.size()) {
            notes.clear();
            head = 0;
        }
        return first;
    }
};

struct TrackResult {
    std::vector<MidiNote> notes;
    std::vector<TempoChange> tempos;
    std::vector<TimeSignatureChange> timeSignatures;
    std::uint32_t endTick = 0;
};

TrackResult ReadTrack(Reader& in, std::size_t bytes, int trackIndex) {
    TrackResult out;
    // A note takes at least six bytes (two events of a delta time and two data
    // bytes under running status): room for all, with no moves as they come.
    out.notes.reserve(bytes / 6);
    std::vector<OpenQueue> open(KEY_SLOTS);
    std::uint64_t tick = 0;
    std::uint8_t running = 0;

    auto closeNote = [&](int channel, int pitch, bool atTrackEnd) {
        auto& waiting = open[static_cast<std::size_t>(channel * 128 + pitch)];
        if (waiting.empty()) {
            waiting.orphanOffTick = tick;  // a note-off without a note: nothing to end
            return;
        }
        const OpenNote first = waiting.take();
        const auto end = atTrackEnd && first.endsAtItsStart ? first.tick : static_cast<std::uint32_t>(tick);
        out.notes.push_back({trackIndex, channel, pitch, first.velocity, first.tick, end});
    };

    while (!in.atEnd()) {
        tick += in.varLen("a delta time");
        if (tick > std::numeric_limits<std::uint32_t>::max()) {
            throw MidiError(in.pos(), "track " + std::to_string(trackIndex) + " runs past 2^32 ticks");
        }
        const std::size_t eventStart = in.pos();
        std::uint8_t status = in.peek("an event");
        if (status & 0x80) {
            in.u8("an event");
        } else if (running != 0) {
            status = running;
        } else {
            throw MidiError(eventStart, "data byte " + Hex(status) +
                                            " where an event should start, with no running "
                                            "status to repeat");
        }

        if (status < 0xF0) {
            running = status;
            const int type = status >> 4;
            const int channel = status & 0x0F;
            if (type == 0xC || type == 0xD) {
                in.dataByte("a channel event");
                continue;
            }
            const int first = in.dataByte("a channel event");
            const int second = in.dataByte("a channel event");
            if (type == 0x9 && second > 0) {
                auto& waiting = open[static_cast<std::size_t>(channel * 128 + first)];
                const bool endsAtItsStart = waiting.empty() && waiting.orphanOffTick == tick;
                waiting.notes.push_back({static_cast<std::uint32_t>(tick), second, endsAtItsStart});
            } else if (type == 0x9 || type == 0x8) {
                closeNote(channel, first, false);
            }
        } else if (status == 0xFF) {
            running = 0;
            const std::uint8_t type = in.u8("a meta event");
            const std::uint32_t length = in.varLen("a meta event");
            const auto data = in.take(length, "a meta event");
            const auto at = static_cast<std::uint32_t>(tick);
            if (type == 0x2F) {
                break;  // end of track; anything after it in the chunk is ignored
            }
            if (type == 0x51) {
                if (length != 3) {
                    throw MidiError(eventStart,
                                    "tempo event of " + std::to_string(length) + " bytes, expected 3");
                }
                const std::uint32_t micros = (data[0] << 16) | (data[1] << 8) | data[2];
                if (micros == 0) {
                    throw MidiError(eventStart, "tempo of 0 microseconds per quarter note");
                }
                out.tempos.push_back({at, micros});
            } else if (type == 0x58) {
                if (length < 2) {
                    throw MidiError(eventStart, "time signature event of " + std::to_string(length) +
                                                    " bytes, expected 4");
                }
                if (data[0] == 0 || data[1] > 6) {
                    throw MidiError(eventStart, "time signature " + std::to_string(data[0]) + "/2^" +
                                                    std::to_string(data[1]) + " makes no sense");
                }
                out.timeSignatures.push_back({at, data[0], 1 << data[1]});
            }
        } else if (status == 0xF0 || status == 0xF7) {
            running = 0;
            const std::uint32_t length = in.varLen("a system-exclusive event");
            in.take(length, "a system-exclusive event");
        } else {
            throw MidiError(eventStart, "status byte " + Hex(status) + " cannot appear in a MIDI file");
        }
    }

    out.endTick = static_cast<std::uint32_t>(tick);
    for (int key = 0; key < KEY_SLOTS; ++key) {
        while (!open[static_cast<std::size_t>(key)].empty()) {
            closeNote(key / 128, key % 128, true);
        }
    }
    return out;
}

// Every note by tick, then track, channel and pitch; notes alike in all four
// stay in the order they were read. Each track is sorted on its own (its
// notes mostly come in order already), then the tracks are merged pairwise.
std::vector<MidiNote> SortedNotes(std::vector<std::vector<MidiNote>>& tracks, std::size_t count) {
    auto before = [](const MidiNote& a, const MidiNote& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.track != b.track) return a.track < b.track;
        if (a.channel != b.channel) return a.channel < b.channel;
        return a.pitch < b.pitch;
    };
    std::vector<MidiNote> notes;
    notes.reserve(count);
    std::vector<std::size_t> runs{0};  // where each track's run starts in notes
    for (auto& track : tracks) {
        if (!std::is_sorted(track.begin(), track.end(), before)) {
            std::stable_sort(track.begin(), track.end(), before);
        }
        notes.insert(notes.end(), track.begin(), track.end());
        runs.push_back(notes.size());
        std::vector<MidiNote>().swap(track);
    }
    // Merging keeps an earlier run's notes first among equals: runs are in
    // track order, and equal notes share a track and so a run.
    std::vector<MidiNote> merged;
    while (runs.size() > 2) {
        merged.resize(notes.size());
        std::vector<std::size_t> next{0};
        for (std::size_t r = 0; r + 1 < runs.size(); r += 2) {
            const std::size_t end = r + 2 < runs.size() ? runs[r + 2] : runs[r + 1];
            std::merge(notes.begin() + static_cast<std::ptrdiff_t>(runs[r]),
                       notes.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                       notes.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                       notes.begin() + static_cast<std::ptrdiff_t>(end),
                       merged.begin() + static_cast<std::ptrdiff_t>(runs[r]), before);
            next.push_back(end);
        }
        notes.swap(merged);
        runs = std::move(next);
    }
    return notes;
}

}  // namespace

MidiError::MidiError(std::size_t offset, const std::string& what)
    : std::runtime_error("byte " + std::to_string(offset) + ": " + what), _offset(offset) {}

TempoMap::TempoMap(int ticksPerQuarter, const std::vector<TempoChange>& changes,
                   double timecodeTicksPerSecond) {
    auto segmentFor = [&](std::uint32_t tick, std::uint32_t micros) {
        const double bpm = 60e6 / micros;
        const double secondsPerTick =
            ticksPerQuarter > 0 ? micros / 1e6 / ticksPerQuarter : 1.0 / timecodeTicksPerSecond;
        return Segment{tick, 0.0, secondsPerTick, bpm};
    };
    if (changes.empty() || changes.front().tick != 0) {
        _segments.push_back(segmentFor(0, TempoChange{}.microsPerQuarter));
    }
    for (const TempoChange& change : changes) {
        Segment next = segmentFor(change.tick, change.microsPerQuarter);
        if (!_segments.empty()) {
            const Segment& last = _segments.back();
            next.startSeconds = last.startSeconds + (change.tick - last.tick) * last.secondsPerTick;
            if (last.tick == change.tick) {
                _segments.pop_back();  // the later of two changes on one tick wins
            }
        }
        _segments.push_back(next);
    }
}

double TempoMap::seconds(std::uint32_t tick) const {
    auto after = std::upper_bound(_segments.begin(), _segments.end(), tick,
                                  [](std::uint32_t t, const Segment& s) { return t < s.tick; });
    const Segment& segment = *std::prev(after);
    return segment.startSeconds + (tick - segment.tick) * segment.secondsPerTick;
}

double TempoMap::bpm(std::uint32_t tick) const {
    auto after = std::upper_bound(_segments.begin(), _segments.end(), tick,
                                  [](std::uint32_t t, const Segment& s) { return t < s.tick; });
    return std::prev(after)->bpm;
}

TempoMap MidiFile::tempoMap() const { return TempoMap(ticksPerQuarter, tempos, timecodeTicksPerSecond); }

MidiFile ParseMidi(std::span<const std::uint8_t> bytes) {
    Reader header(bytes, 0, bytes.size());
    header.need(4, "the file header");
    if (!std::equal(bytes.begin(), bytes.begin() + 4, "MThd")) {
        throw MidiError(0, "not a MIDI file: it does not start with \"MThd\"");
    }
    header.take(4, "the file header");
    const std::uint32_t headerLength = header.be(4, "the file header");
    if (headerLength < 6) {
        throw MidiError(4, "file header of " + std::to_string(headerLength) + " bytes, expected at least 6");
    }
    MidiFile file;
    file.format = static_cast<int>(header.be(2, "the file header"));
    const std::uint32_t declaredTracks = header.be(2, "the file header");
    const std::uint32_t division = header.be(2, "the file header");
    if (file.format == 2) {
        throw MidiError(8, "format 2 (independent sequences) is not supported; use format 0 or 1");
    }
    if (file.format > 2) {
        throw MidiError(8, "unknown MIDI file format " + std::to_string(file.format));
    }
    if (declaredTracks == 0) {
        throw MidiError(10, "the file header declares no tracks");
    }
    if (file.format == 0 && declaredTracks != 1) {
        throw MidiError(10,
                        "a format 0 file has one track, this one declares " + std::to_string(declaredTracks));
    }
    if (division & 0x8000) {
        const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = static_cast<int>(division & 0xFF);
        if (ticksPerFrame == 0 || (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 &&
                                   framesPerSecond != 30)) {
            throw MidiError(12, "timecode division " + Hex(division >> 8) + " " + Hex(division & 0xFF) +
                                    " makes no sense");
        }
        file.ticksPerQuarter = 0;
        file.timecodeTicksPerSecond = (framesPerSecond == 29 ? 29.97 : framesPerSecond) * ticksPerFrame;
    } else {
        if (division == 0) {
            throw MidiError(12, "division of 0 ticks per quarter note");
        }
        file.ticksPerQuarter = static_cast<int>(division);
    }

    std::size_t pos = 8 + static_cast<std::size_t>(headerLength);
    if (pos > bytes.size()) {
        throw MidiError(bytes.size(), "data ends in the middle of the file header");
    }
    std::vector<std::vector<MidiNote>> trackNotes;
    std::size_t noteCount = 0;
    while (file.trackCount < static_cast<int>(declaredTracks)) {
        if (pos >= bytes.size()) {
            throw MidiError(pos, "the file ends after " + std::to_string(file.trackCount) + " of " +
                                     std::to_string(declaredTracks) + " tracks");
        }
        Reader chunk(bytes, pos, bytes.size());
        const auto type = chunk.take(4, "a chunk header");
        const std::uint32_t length = chunk.be(4, "a chunk header");
        const std::size_t dataStart = pos + 8;
        if (length > bytes.size() - dataStart) {
            throw MidiError(pos, "chunk claims " + std::to_string(length) + " bytes but the file ends " +
                                     std::to_string(bytes.size() - dataStart) +
                                     " bytes after its header (truncated file?)");
        }
        pos = dataStart + length;
        if (!std::equal(type.begin(), type.end(), "MTrk")) {
            continue;  // a chunk kind we do not know; the format says to skip it
        }
        Reader track(bytes, dataStart, pos);
        TrackResult result = ReadTrack(track, length, file.trackCount);
        file.tempos.insert(file.tempos.end(), result.tempos.begin(), result.tempos.end());
        file.timeSignatures.insert(file.timeSignatures.end(), result.timeSignatures.begin(),
                                   result.timeSignatures.end());
        file.endTick = std::max(file.endTick, result.endTick);
        noteCount += result.notes.size();
        trackNotes.push_back(std::move(result.notes));
        ++file.trackCount;
    }
    file.notes = SortedNotes(trackNotes, noteCount);
    for (const MidiNote& note : file.notes) {
        file.endTick = std::max(file.endTick, note.endTick);
    }
    auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    std::stable_sort(file.tempos.begin(), file.tempos.end(), byTick);
    std::stable_sort(file.timeSignatures.begin(), file.timeSignatures.end(), byTick);
    // Several changes on one tick: the last one read is the one in force.
    auto keepLast = [](auto& changes) {
        std::vector<std::decay_t<decltype(changes.front())>> kept;
        for (const auto& change : changes) {
            if (!kept.empty() && kept.back().tick == change.tick) {
                kept.back() = change;
            } else {
                kept.push_back(change);
            }
        }
        changes = std::move(kept);
    };
    keepLast(file.tempos);
    keepLast(file.timeSignatures);
    return file;
}

MidiFile ReadMidiFile(const std::filesystem::path& path) {
    // A FIFO, a device or an endless file is refused before it is read.
    const sc::Result<std::string> text = sc::Files::readText(path, sc::Files::MIDI_FILE);
    if (!text) {
        throw std::runtime_error(text.error());
    }
    const std::string& read = text.value();
    const std::vector<std::uint8_t> bytes(read.begin(), read.end());
    return ParseMidi(bytes);
}

}  // namespace midi2chart
