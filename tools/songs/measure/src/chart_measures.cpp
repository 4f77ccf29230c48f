/*
 * Turns a chart's note list into difficulty figures and the coins of a perfect loop. One pass over
 * the first track scales note times to play tempo, sorts notes into long, big or plain, and adds
 * up points. A second pass over the collected times finds the closest pair and the densest two
 * seconds. Notes must be in time order, since both the span and the sliding window rely on it.
 */
#include "songs/chart_measures.h"

#include <algorithm>
#include <cmath>

namespace songs {

namespace {

constexpr double BIG_VELOCITY = 0.8;  // a shelf throws a big object from here on
constexpr double TRAIL_SLICE = 0.25;  // play time one trail object stands for
constexpr int PIECES_PER_SLICE = 3;
constexpr int POINTS_PER_COIN = 4;

}  // namespace

// A play time of 0.6 s gives 3 + 3 for two full slices and floor(0.1 * 12) = 1 for the rest, so 7.
// Zero or negative time gives none.
int TrailPieces(double playSeconds) {
    int pieces = 0;
    for (double remaining = playSeconds; remaining > 0; remaining -= TRAIL_SLICE) {
        if (remaining >= TRAIL_SLICE) {
            pieces += PIECES_PER_SLICE;
        } else {
            const int last = static_cast<int>(std::floor(remaining * PIECES_PER_SLICE * 4));
            if (last == 0) {
                break;
            }
            pieces += last;
        }
    }
    return pieces;
}

ChartMeasures MeasureChart(const nlohmann::json& chart, int beatTicks) {
    ChartMeasures m;
    m.bpm = chart.at("bpm").get<double>();
    const double bpmBase = chart.at("bpm_base").get<double>();
    m.timeSignature = chart.at("timeSignature").get<int>();
    m.length = chart.at("duration").get<double>();
    // Two thirds of a beat in seconds at the base tempo, 0.333 s at 120. It is compared with the
    // unstretched duration, which is on that same tempo.
    const double longNote = 40.0 / bpmBase;
    const double stretch = bpmBase / m.bpm;
    std::vector<double> times;
    int offBeat = 0;
    int longNotes = 0;
    int points = 0;
    for (const auto& note : chart.at("tracks").at(0).at("notes")) {
        const double time = note.at("time").get<double>() * stretch;
        const double duration = note.at("duration").get<double>();
        times.push_back(time);
        offBeat += note.at("tick").get<long>() % beatTicks != 0;
        points += 1;
        // Length is tested first, so a long note never counts as big, however high its velocity.
        if (duration >= longNote) {
            ++longNotes;
            const int pieces = TrailPieces(duration * stretch);
            m.trailPieces += pieces;
            points += pieces;
        } else if (note.at("velocity").get<double>() >= BIG_VELOCITY) {
            ++m.bigPerLoop;
        }
    }
    m.notes = static_cast<int>(times.size());
    if (m.notes == 0) {
        return m;
    }
    const double span = times.back() - times.front();
    m.notesPerSecond = span > 0 ? (m.notes - 1) / span : 0;
    m.shortestGap = span;
    for (std::size_t first = 0, i = 0; i < times.size(); ++i) {
        if (i > 0) {
            m.shortestGap = std::min(m.shortestGap, times[i] - times[i - 1]);
        }
        // Notes exactly 2 s apart don't share a window: with times 0, 0.5 and 2.0 the last note
        // drops the first, and the maximum stays 2.
        while (times[i] - times[first] >= 2.0) {
            ++first;
        }
        m.busiestTwoSeconds = std::max(m.busiestTwoSeconds, static_cast<int>(i - first + 1));
    }
    m.offBeatShare = static_cast<double>(offBeat) / m.notes;
    m.longShare = static_cast<double>(longNotes) / m.notes;
    // Integer division drops an incomplete coin: 11 points pay 2.
    m.coinsPerPerfectLoop = points / POINTS_PER_COIN;
    return m;
}

}  // namespace songs
