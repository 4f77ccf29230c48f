// The loudness meter, true-peak meter and limiter that bring every song to one
// loudness, against signals whose figures are known from first principles.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "songs/chart_measures.h"
#include "songs/loudness.h"

namespace {

constexpr int RATE = 44100;

// A stereo sine of the given peak amplitude (both channels alike).
std::vector<float> Sine(double hz, double amplitude, double seconds, double phase = 0) {
    const auto count = static_cast<std::size_t>(seconds * RATE);
    std::vector<float> frames(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / RATE + phase));
        frames[2 * i] = v;
        frames[2 * i + 1] = v;
    }
    return frames;
}

double Db(double amplitude) { return 20 * std::log10(amplitude); }

// The meter's calibration: a 997 Hz sine at full scale in both channels reads
// 0 LUFS (-3.01 in one), and loudness follows the level decibel for decibel.
TEST(Loudness, ASineReadsItsLevel) {
    struct Case {
        double amplitude;
        double lufs;
    };
    for (const Case c : {Case{1.0, 0.0}, Case{0.1, -20.0}, Case{0.5, Db(0.5)}}) {
        SCOPED_TRACE(c.amplitude);
        EXPECT_NEAR(songs::IntegratedLoudness(Sine(997, c.amplitude, 5), RATE), c.lufs, 0.1);
    }
}

// The ear weighting: the low end counts for less, the top a little more.
TEST(Loudness, KWeightingFavoursTheTopOverTheBass) {
    const double low = songs::IntegratedLoudness(Sine(40, 0.1, 5), RATE);
    const double mid = songs::IntegratedLoudness(Sine(997, 0.1, 5), RATE);
    const double high = songs::IntegratedLoudness(Sine(4000, 0.1, 5), RATE);
    EXPECT_LT(low, mid - 1.0);
    EXPECT_GT(high, mid + 2.0);
}

// Gating: silence before and after a passage and a very quiet passage are
// left out of the measure; only the blocks that overlap the tone's edges pull
// it down: 40 steps of 100 ms of tone, six blocks across its two edges holding
// a quarter, a half and three quarters of it, 43 blocks in all.
TEST(Loudness, SilenceAndWhispersAreGatedOut) {
    std::vector<float> frames(2 * 3 * RATE, 0.0f);
    const std::vector<float> tone = Sine(997, 0.1, 4);
    frames.insert(frames.end(), tone.begin(), tone.end());
    const std::vector<float> whisper = Sine(997, 0.0001, 4);
    frames.insert(frames.end(), whisper.begin(), whisper.end());
    EXPECT_NEAR(songs::IntegratedLoudness(frames, RATE), -20.0 + 10 * std::log10(40.0 / 43.0), 0.02);
    EXPECT_LE(songs::IntegratedLoudness(std::vector<float>(2 * RATE, 0.0f), RATE), -70.0);
}

// A sine at a quarter of the sample rate, sampled 45 degrees off its crests,
// never shows its peak in a sample: the true peak finds it between them.
TEST(TruePeak, FindsThePeakBetweenSamples) {
    const std::vector<float> frames = Sine(RATE / 4.0, 0.5, 1, std::numbers::pi / 4);
    float samplePeak = 0;
    for (float v : frames) {
        samplePeak = std::max(samplePeak, std::abs(v));
    }
    EXPECT_NEAR(Db(samplePeak), Db(0.5) - 3.01, 0.05);
    EXPECT_NEAR(songs::TruePeak(frames), Db(0.5), 0.3);
}

// The limiter holds a loud burst under the ceiling, touches nothing that is
// already under it, and comes back up after the burst.
TEST(Limiter, HoldsPeaksUnderTheCeilingAndLeavesTheRest) {
    std::vector<float> frames = Sine(440, 0.2, 1);
    const std::vector<float> burst = Sine(440, 1.4, 0.2);
    frames.insert(frames.end(), burst.begin(), burst.end());
    const std::vector<float> after = Sine(440, 0.2, 1.5);
    frames.insert(frames.end(), after.begin(), after.end());
    const std::vector<float> gain = songs::LimiterGain(frames, RATE, -1.5);
    ASSERT_EQ(gain.size(), frames.size() / 2);
    std::vector<float> limited = frames;
    for (std::size_t i = 0; i < gain.size(); ++i) {
        limited[2 * i] *= gain[i];
        limited[2 * i + 1] *= gain[i];
    }
    EXPECT_LE(songs::TruePeak(limited), -1.5 + 0.05);
    EXPECT_FLOAT_EQ(gain[RATE / 2], 1.0f) << "cut before the burst's look-ahead";
    EXPECT_NEAR(gain.back(), 1.0f, 1e-3) << "not back up a second after the burst";
}

// Trail pieces of a long note: three for every quarter second, and for the
// remainder one for every whole twelfth of a second.
TEST(ChartMeasures, TrailPiecesOfALongNote) {
    struct Case {
        double seconds;
        int pieces;
    };
    for (const Case c : {Case{0.25, 3}, Case{0.3, 3}, Case{0.6, 7}, Case{1.0, 12}, Case{0.05, 0}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(songs::TrailPieces(c.seconds), c.pieces);
    }
}

// A small chart whose figures are counted by hand: at 120 bpm, four notes at
// beats 0, 1.5, 2 and 4, the second one long, the third loud.
TEST(ChartMeasures, MeasuresAHandCountedChart) {
    auto note = [](double beat, double duration, double velocity) {
        return nlohmann::json{{"time", beat * 0.5},
                              {"duration", duration},
                              {"velocity", velocity},
                              {"tick", static_cast<int>(beat * 480)}};
    };
    const nlohmann::json chart = {
        {"bpm", 120.0},
        {"bpm_base", 120.0},
        {"timeSignature", 4},
        {"duration", 4.0},
        {"tracks",
         {{{"notes", {note(0, 0.2, 0.5), note(1.5, 0.6, 0.9), note(2, 0.2, 0.9), note(4, 0.2, 0.5)}}}}}};
    const songs::ChartMeasures m = songs::MeasureChart(chart, 480);
    EXPECT_EQ(m.notes, 4);
    EXPECT_DOUBLE_EQ(m.notesPerSecond, 3 / 2.0);  // three gaps over two seconds
    EXPECT_EQ(m.busiestTwoSeconds, 3);            // 0, 0.75 and 1.0 s
    EXPECT_DOUBLE_EQ(m.shortestGap, 0.25);
    EXPECT_DOUBLE_EQ(m.offBeatShare, 0.25);  // beat 1.5
    EXPECT_DOUBLE_EQ(m.longShare, 0.25);     // 0.6 s from 40/120 s on
    EXPECT_EQ(m.bigPerLoop, 1);              // the long loud one is trailed
    EXPECT_EQ(m.trailPieces, 7);
    EXPECT_EQ(m.coinsPerPerfectLoop, (4 + 7) / 4);
}

}  // namespace
