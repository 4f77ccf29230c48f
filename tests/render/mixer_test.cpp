// The sound device's mixer, driven directly (no device): pitch and the key
// correction, the heard clock and its pauses, and the game clock kept on it.

#include "engine/sdl/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "engine/sdl/clock_sync.h"
#include "support/headless.h"

namespace sc {
namespace {

using detail::Mixer;

constexpr int BUFFER = 512;  // frames per mix

AudioClip sine(double seconds, double hz, int rate = 44100) {
    std::vector<float> s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    }
    return AudioClip::fromSamples(std::move(s), 1, rate, "sine");
}

class MixerTest : public test::HeadlessTest {
  protected:
    void SetUp() override {
        test::HeadlessTest::SetUp();
        mixer.install();
    }

    AudioSource& source(AudioClip clip, float pitch = 1.0f, float bend = 1.0f) {
        AudioSource& s = scene->createObject("song").addComponent<AudioSource>();
        s.setClip(std::move(clip));
        s.pitch = pitch;
        s.outputGroup = std::make_shared<AudioMixerGroup>("song");
        s.outputGroup->setPitchShift(bend);
        return s;
    }

    // Mixes buffers; returns the left channel.
    std::vector<float> mix(int buffers) {
        std::vector<float> left;
        std::vector<float> buf(BUFFER * Mixer::CHANNELS);
        for (int b = 0; b < buffers; ++b) {
            mixer.mix(buf.data(), BUFFER);
            for (int i = 0; i < BUFFER; ++i) {
                left.push_back(buf[i * Mixer::CHANNELS]);
            }
        }
        return left;
    }

    Mixer mixer;
};

struct PitchCase {
    const char* name;
    float pitch;
    float bend;
    double seconds;  // how long the 1 s tone lasts
    double hz;       // what frequency it has
};

constexpr PitchCase PITCHES[] = {
    {"as recorded", 1.0f, 1.0f, 1.0, 440.0},
    {"faster, higher", 1.5f, 1.0f, 1.0 / 1.5, 660.0},
    {"faster, same key", 1.5f, 1.0f / 1.5f, 1.0 / 1.5, 440.0},
    {"slower, same key", 0.75f, 1.0f / 0.75f, 1.0 / 0.75, 440.0},
};

TEST_F(MixerTest, PitchSetsTheSpeedAndTheBendKeepsTheKey) {
    for (const PitchCase& c : PITCHES) {
        SCOPED_TRACE(c.name);
        AudioSource& s = source(sine(1.0, 440.0), c.pitch, c.bend);
        s.play();
        const std::vector<float> out = mix(static_cast<int>(2.5 * 44100 / BUFFER));
        long first = -1;
        long last = -1;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (std::abs(out[i]) > 0.02f) {
                last = static_cast<long>(i);
                first = first < 0 ? static_cast<long>(i) : first;
            }
        }
        ASSERT_GE(first, 0);
        const double lasted = (last - first) / 44100.0;
        EXPECT_NEAR(lasted, c.seconds, 0.03 * c.seconds);
        // Zero crossings over the steady middle of the tone.
        const long from = first + (last - first) / 5;
        const long to = last - (last - first) / 5;
        int crossings = 0;
        for (long i = from + 1; i < to; ++i) {
            crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;
        }
        const double hz = crossings / 2.0 / ((to - from) / 44100.0);
        EXPECT_NEAR(hz, c.hz, 0.02 * c.hz);
        // And it is heard to its end.
        EXPECT_NEAR(s.time(), 1.0, 1e-6);
        s.gameObject().destroy();
        frames(1);
    }
}

TEST_F(MixerTest, PausingHoldsTheHeardPosition) {
    AudioSource& s = source(sine(10.0, 440.0), 1.5f, 1.0f / 1.5f);
    s.play();
    mix(40);
    const double before = s.time();
    EXPECT_NEAR(before, 40.0 * BUFFER / 44100 * 1.5, 1e-6);
    s.pause();
    const std::vector<float> paused = mix(40);
    EXPECT_DOUBLE_EQ(s.time(), before);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float v) { return v == 0.0f; }));
    run(1.0);  // the game clock moving does not move it either
    EXPECT_DOUBLE_EQ(s.time(), before);
    s.unPause();
    mix(20);
    EXPECT_NEAR(s.time(), before + 20.0 * BUFFER / 44100 * 1.5, 1e-6);
}

TEST_F(MixerTest, TheHeardPositionTrailsTheMixByTheLatency) {
    constexpr double B = BUFFER / 44100.0;  // seconds of a buffer
    mixer.setLatencyFrames(2 * BUFFER);
    double now = 0.0;
    mixer.setClock([&now] { return now; });
    auto callbacks = [&](int n) {  // the device takes buffers on time
        for (int i = 0; i < n; ++i) {
            now += B;
            mix(1);
        }
    };
    AudioSource& s = source(sine(10.0, 440.0));
    s.play();
    EXPECT_EQ(s.time(), 0.0);
    callbacks(2);  // still in the device
    EXPECT_EQ(s.time(), 0.0);
    callbacks(8);
    EXPECT_NEAR(s.time(), 8.0 * B, 1e-9);
    // Between buffers it moves with the device clock.
    now += 0.5 * B;
    EXPECT_NEAR(s.time(), 8.5 * B, 1e-9);
    // A device that stops taking buffers has played all it held, no more.
    now += 10.0;
    EXPECT_NEAR(s.time(), 10.0 * B, 1e-9);
    s.setTime(5.0);  // heard once the device has played what it holds
    callbacks(1);
    EXPECT_NEAR(s.time(), 5.0, 1e-9);
    callbacks(3);
    EXPECT_NEAR(s.time(), 5.0 + 2.0 * B, 1e-9);
}

struct SessionCase {
    const char* name;
    double deviceDrift;  // the device's rate off the counter's, fraction
    float pitch;
};

constexpr SessionCase SESSIONS[] = {
    {"device fast", 0.002, 1.0f},
    {"device slow, fast song", -0.003, 1.5f},
    {"device much too fast, fast song", 0.05, 1.5f},
};

// A whole song in the windowed loop, simulated: the device takes buffers at
// its own rate with jittery callbacks, the loop's frames jitter, and the loop nudges the frames by
// ClockSync. The game clock stays within 1 ms of what is heard.
TEST_F(MixerTest, TheGameClockStaysOnTheAudioClock) {
    for (const SessionCase& c : SESSIONS) {
        SCOPED_TRACE(c.name);
        double now = 0.0;
        mixer.setClock([&now] { return now; });
        mixer.setLatencyFrames(2 * BUFFER);
        AudioSource& s = source(sine(10.0, 440.0), c.pitch, 1.0f / c.pitch);
        s.loop = true;
        s.play();
        detail::ClockSync sync;
        const double bufferSeconds = BUFFER / (44100.0 * (1.0 + c.deviceDrift));
        double nextBuffer = now;
        double callbackLate = 0.0;
        std::vector<float> buf(BUFFER * Mixer::CHANNELS);
        double worst = 0.0;
        Random::setSeed(7);
        while (now < 180.0) {
            const double real = 1.0 / 120 + Random::range(-0.002f, 0.002f);
            now += real;
            const double frameEnd = now;
            while (nextBuffer + callbackLate <= frameEnd) {
                // The card plays evenly; its thread calls back a little early
                // or late, and now and then very late.
                now = nextBuffer + callbackLate;
                mixer.mix(buf.data(), BUFFER);
                nextBuffer += bufferSeconds;
                callbackLate =
                    Random::range(0, 100) == 0 ? 0.006 : Random::range(-0.0015f, 0.0015f);
            }
            now = frameEnd;
            engine->frame(sync.frameSeconds(real, mixer.songClock(), Time::timeScale()));
            if (now > 3.0) {  // after the start-up latency is taken up
                const auto song = mixer.songClock();
                ASSERT_TRUE(song);
                worst = std::max(worst, std::abs(song->heard - song->game) / c.pitch);
            }
        }
        EXPECT_LT(worst, 0.001);
        s.gameObject().destroy();
        frames(1);
    }
}

// A source with nothing to play must be harmless in every call, with the
// mixer installed: the stage plays such a source at every start.
TEST_F(MixerTest, ASourceWithNothingToPlayIsSilentAndHarmless) {
    const std::filesystem::path broken =
        std::filesystem::path(SHELFCATS_TEST_TMP) / "mixer_broken.wav";
    std::filesystem::create_directories(broken.parent_path());
    {
        std::ofstream f(broken, std::ios::binary);
        f << "RIFF....WAVEthis is not audio";
    }
    struct Case {
        const char* name;
        AudioClip clip;
    };
    auto failed = AudioClip::load(broken.string());
    const Case cases[] = {
        {"no clip", AudioClip{}},
        {"empty clip", AudioClip::fromSamples({}, 2, 44100, "empty")},
        {"clip that failed to decode", failed ? failed.value() : AudioClip{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource& s = source(c.clip);
        s.play();
        frames(3);
        s.pause();
        s.unPause();
        s.setTime(2.0);
        EXPECT_GE(s.time(), 2.0);
        for (float v : mix(4)) {
            ASSERT_EQ(v, 0.0f);
        }
        s.stop();
        s.play();
        mix(1);
        s.gameObject().destroy();
        frames(1);
    }
}

}  // namespace
}  // namespace sc
