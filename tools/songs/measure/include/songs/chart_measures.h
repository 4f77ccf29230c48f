// What a player feels of a song's chart, measured the same way for every song:
// how many objects come and how close, how many fall off the beat, how many are
// long or big, and what a loop caught perfectly pays. The song build prints
// these per song into tools/songs/README.md, and the tests hold the shop's
// order to them: a dearer song is a harder one, and pays no less.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace songs {

struct ChartMeasures {
    double bpm = 0;               // the chart's tempo (the count-in's beat)
    int timeSignature = 0;        // beats per bar of the chart
    double length = 0;            // seconds
    int notes = 0;                // objects thrown, trail pieces not counted
    double notesPerSecond = 0;    // over the span from the first note to the last
    int busiestTwoSeconds = 0;    // the most notes due within any 2 s
    double shortestGap = 0;       // seconds between the two closest notes
    double offBeatShare = 0;      // notes that start off the chart's beat
    double longShare = 0;         // notes long enough to trail
    int bigPerLoop = 0;           // big objects in one loop
    int trailPieces = 0;          // trail pieces one loop drops
    int coinsPerPerfectLoop = 0;  // every object caught, on one shelf
};

// chart: the chart JSON as the game reads it. beatTicks: MIDI ticks of one of
// the chart's beats (480 for a quarter-note beat, 240 for an eighth).
ChartMeasures MeasureChart(const nlohmann::json& chart, int beatTicks);

// Trail pieces that a long note of the given play-time length drops: three for
// every quarter second, and a twelfth of a second's worth for what remains.
int TrailPieces(double playSeconds);

}  // namespace songs
