// Loudness as a listener hears it, after EBU R128 (ITU-R BS.1770-4): K-weighted,
// gated integrated loudness in LUFS, and the true peak in dBTP (4x oversampled).
// Every song is rendered to the same loudness so that no song is quieter than
// the one before it, and the render tool, the song table and the tests all
// measure with this one code.
#pragma once

#include <vector>

namespace songs {

constexpr double TARGET_LUFS = -16.0;
constexpr double TRUE_PEAK_CEILING_DBTP = -1.0;

// frames: interleaved stereo samples. Returns -70 or lower for silence.
double IntegratedLoudness(const std::vector<float>& frames, int sampleRate);

// The highest peak of the signal between samples as well as at them, in dBTP.
double TruePeak(const std::vector<float>& frames);

// Per-frame gain (one value per stereo frame) that keeps the true peak of
// frames × gain under ceilingDb, taking the gain down ahead of a peak and letting
// it back up over releaseSeconds: a look-ahead limiter.
std::vector<float> LimiterGain(const std::vector<float>& frames, int sampleRate, double ceilingDb,
                               double lookaheadSeconds = 0.005, double releaseSeconds = 0.15);

}  // namespace songs
