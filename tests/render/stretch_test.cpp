// A faster song in its own key, through the sound device's mixer driven
// directly: what lies between the notes is heard around its moment, not
// late, and a song started ahead of time opens whole and on the moment.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "engine/sdl/mixer.h"
#include "support/headless.h"

namespace sc {
namespace {

using detail::Mixer;

constexpr int RATE = 44100;

class StretchTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        test::HeadlessTest::SetUp();
        mixer.install();
    }

    AudioSource& song(AudioClip clip, float speed) {
        AudioSource& s = scene->createObject("song").addComponent<AudioSource>();
        s.setClip(std::move(clip));
        s.pitch = speed;
        s.outputGroup = std::make_shared<AudioMixerGroup>("song");
        s.outputGroup->setPitchShift(1.0f / speed);
        return s;
    }

    // The left channel of `seconds` of output, mixed a device buffer at a time.
    std::vector<float> mix(double seconds) {
        constexpr int BUFFER = 256;
        std::vector<float> left;
        std::vector<float> buf(BUFFER * Mixer::CHANNELS);
        while (left.size() < seconds * RATE) {
            mixer.mix(buf.data(), BUFFER);
            for (int i = 0; i < BUFFER; ++i) left.push_back(buf[i * Mixer::CHANNELS]);
        }
        return left;
    }

    Mixer mixer;
};

// A short click, sharp enough that its first loud sample is its onset.
void addClick(std::vector<float>& samples, double at) {
    const auto start = static_cast<std::size_t>(std::lround(at * RATE));
    for (std::size_t i = 0; i < 80 && start + i < samples.size(); ++i) {
        samples[start + i] = 0.8f * static_cast<float>(std::cos(2.0 * std::numbers::pi * 3000.0 * i / RATE) *
                                                       std::exp(-static_cast<double>(i) / 20.0));
    }
}

// Seconds of output at which each click begins.
std::vector<double> onsetsIn(const std::vector<float>& out) {
    std::vector<double> found;
    std::size_t quiet = RATE;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float v = std::abs(out[i]);
        if (v > 0.2f && quiet > RATE / 100) {
            std::size_t o = i;
            while (o > 0 && i - o < 40 && std::abs(out[o - 1]) > 0.02f) --o;
            found.push_back(static_cast<double>(o) / RATE);
        }
        quiet = v < 0.02f ? quiet + 1 : 0;
    }
    return found;
}

struct SpeedCase {
    float speed;
};

constexpr SpeedCase SPEEDS[] = {{1.5f}, {2.0f}, {2.5f}, {3.0f}};

// A time-stretcher skips and copies pieces of the song, so a sound between
// two notes can be heard a little early or late; on average it must be on
// its moment, as the notes are exactly.
TEST_F(StretchTest, BetweenTheNotesTheSongIsHeardOnItsMomentOnAverage) {
    std::vector<float> samples(static_cast<std::size_t>(26.0 * RATE), 0.0f);
    std::vector<double> clicks;
    std::vector<double> notes;
    for (int k = 0; k < 120; ++k) {
        const double at = 0.4 + 0.21 * k + 0.013 * (k % 5);  // uneven, as a song is
        clicks.push_back(at);
        addClick(samples, at);
        if (k % 4 == 0) notes.push_back(at);
    }
    const AudioClip clip = AudioClip::fromSamples(samples, 1, RATE, "clicks");
    for (const SpeedCase& c : SPEEDS) {
        SCOPED_TRACE(c.speed);
        AudioSource& s = song(clip, c.speed);
        s.setOnsets(notes);
        s.play();  // no device latency: clip second t is due at t / speed
        const std::vector<double> heard = onsetsIn(mix(26.0 / c.speed));
        double worstNote = 0.0;
        double offSum = 0.0;
        int offCount = 0;
        for (double h : heard) {
            std::size_t nearest = 0;
            for (std::size_t k = 0; k < clicks.size(); ++k) {
                if (std::abs(h - clicks[k] / c.speed) < std::abs(h - clicks[nearest] / c.speed)) nearest = k;
            }
            const double error = h - clicks[nearest] / c.speed;
            ASSERT_LT(std::abs(error), 0.030) << "a click heard far from its moment, at " << h;
            if (nearest % 4 == 0) {
                worstNote = std::max(worstNote, std::abs(error));
            } else {
                offSum += error;
                ++offCount;
            }
        }
        EXPECT_LT(worstNote, 0.001);
        ASSERT_GE(offCount, 20) << "the clicks between the notes are heard";
        EXPECT_NEAR(offSum / offCount, 0.0, 0.003) << "between the notes, on average (s, + late)";
        s.gameObject().destroy();
        frames(1);
    }
}

// Started ahead of its moment, the song opens with its own first frames on
// the moment, however far off its first note is.
TEST_F(StretchTest, ASongStartedAheadOpensWholeOnTheMoment) {
    std::vector<float> samples(static_cast<std::size_t>(2.0 * RATE), 0.0f);
    std::uint32_t noise = 12345;
    constexpr std::size_t OPENING = 30 * RATE / 1000;  // a 30 ms burst, every sample its own
    for (std::size_t i = 0; i < OPENING; ++i) {
        noise = noise * 1664525u + 1013904223u;
        samples[i] = 0.5f * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
    }
    addClick(samples, 1.55);
    const AudioClip clip = AudioClip::fromSamples(samples, 1, RATE, "opening");
    constexpr double AHEAD = 0.25;  // seconds
    for (const SpeedCase& c : SPEEDS) {
        SCOPED_TRACE(c.speed);
        AudioSource& s = song(clip, c.speed);
        s.setOnsets({1.55});
        s.playDelayed(AHEAD);
        const std::vector<float> out = mix(AHEAD + 0.1);
        const auto due = static_cast<std::size_t>(AHEAD * RATE);
        for (std::size_t i = 0; i < due; ++i) {
            ASSERT_EQ(out[i], 0.0f) << "silence before the start, at frame " << i;
        }
        const std::vector<std::int16_t>& held = clip.pcm();
        for (std::size_t i = 0; i < OPENING; ++i) {
            ASSERT_NEAR(out[due + i], held[i] * AudioClip::PCM_SCALE, 1e-6) << "opening frame " << i;
        }
        s.gameObject().destroy();
        frames(1);
    }
}

}  // namespace
}  // namespace sc
