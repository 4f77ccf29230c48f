// Reading a chart's JSON into its records, with the game's check of what a
// chart needs to play.

#include "charts/chart.h"
#include "charts/chart_check.h"
#include "charts/json_fields.h"

namespace sc {

using chart_json::take;

// Builds the Tab from the top down and returns at the first error, so a caller gets a whole chart
// or a message, not a partial one. take() checks presence and type, ChartCheck checks the values.
Result<Tab> Tab::fromJson(const Json& j, std::string_view source) {
    const std::string src(source);
    if (!j.is_object()) {
        return Error{src + ": a chart is a JSON object"};
    }
    Tab tab;
    std::string err;
    if (!take(j, "startTime", tab.startTime, err, src) || !take(j, "bpm", tab.bpm, err, src) ||
        !take(j, "bpm_base", tab.bpm_base, err, src) || !take(j, "duration", tab.duration, err, src) ||
        !take(j, "timeSignature", tab.timeSignature, err, src)) {
        return Error{err};
    }
    // Checked after the narrowing to float: a JSON number such as 1e39 passes take() as a number
    // but no longer fits a float, and the finite test catches it as infinity.
    if (std::string bad =
            ChartCheck::header(tab.startTime, tab.bpm, tab.bpm_base, tab.duration, tab.timeSignature);
        !bad.empty()) {
        return Error{src + ": " + bad};
    }
    auto tracks = j.find("tracks");
    if (tracks == j.end() || !tracks->is_array()) {
        return Error{src + ": missing \"tracks\" array"};
    }
    // An empty array would skip the loop below, and with it the endTrack() call that demands notes
    // in track 0.
    if (tracks->empty()) {
        return Error{src + ": the chart has no track"};
    }
    ChartCheck check;
    for (std::size_t t = 0; t < tracks->size(); ++t) {
        const Json& tj = (*tracks)[t];
        const std::string where = src + ": tracks[" + std::to_string(t) + "]";
        if (!tj.is_object()) {
            return Error{where + " is not an object"};
        }
        Track track;
        // Read leniently, unlike the note keys: without an array the range stays empty, and
        // entries that are not integers are skipped.
        if (auto r = tj.find("midiRange"); r != tj.end() && r->is_array()) {
            for (const auto& v : *r) {
                if (v.is_number_integer()) track.midiRange.push_back(v.get<int>());
            }
        }
        // A fractional median is cut to an int, so 60.5 becomes 60; a missing one stays 0.
        if (auto m = tj.find("midiMedian"); m != tj.end() && m->is_number()) {
            track.midiMedian = m->get<int>();
        }
        auto notes = tj.find("notes");
        if (notes == tj.end() || !notes->is_array()) {
            return Error{where + ": missing \"notes\" array"};
        }
        // Must come before the track's first note. Since a bad note ends the whole read, the
        // checker's own note count stays equal to n.
        check.beginTrack(t);
        for (std::size_t n = 0; n < notes->size(); ++n) {
            const Json& nj = (*notes)[n];
            const std::string nw = where + ".notes[" + std::to_string(n) + "]";
            if (!nj.is_object()) {
                return Error{nw + " is not an object"};
            }
            Note note;
            if (!take(nj, "name", note.name, err, nw) || !take(nj, "time", note.time, err, nw) ||
                !take(nj, "duration", note.duration, err, nw) ||
                !take(nj, "velocity", note.velocity, err, nw) || !take(nj, "tick", note.tick, err, nw) ||
                !take(nj, "midi", note.midi, err, nw)) {
                return Error{err};
            }
            // The checker's text already begins with "tracks[t].notes[n]", so src alone goes in
            // front; nw would name the note twice.
            if (std::string bad = check.note(note.time, note.duration, note.velocity, note.tick);
                !bad.empty()) {
                return Error{src + ": " + bad};
            }
            track.notes.push_back(std::move(note));
        }
        // Runs after the last note, when the count is complete.
        if (std::string bad = check.endTrack(); !bad.empty()) {
            return Error{src + ": " + bad};
        }
        tab.tracks.push_back(std::move(track));
    }
    return tab;
}

// The source name labels both syntax errors from parseJson and content errors from fromJson.
Result<Tab> Tab::parse(std::string_view text, std::string_view source) {
    auto json = parseJson(text, source);
    if (!json) {
        return Error{json.error()};
    }
    return fromJson(json.value(), source);
}

}  // namespace sc
