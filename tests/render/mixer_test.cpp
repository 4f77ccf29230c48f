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
#include "support/wav_file.h"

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

// The device holds two buffers: a source started now is heard from the
// next buffer on, two buffers from now, so it starts two buffers in and is
// heard where the game's clock puts it from the first moment.
TEST_F(MixerTest, TheHeardPositionAllowsForTheLatency) {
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
    callbacks(2);  // the first buffer mixed is about to be heard
    EXPECT_NEAR(s.time(), 2.0 * B, 1e-9);
    callbacks(8);
    EXPECT_NEAR(s.time(), 10.0 * B, 1e-9);
    // Between buffers it moves with the device clock.
    now += 0.5 * B;
    EXPECT_NEAR(s.time(), 10.5 * B, 1e-9);
    // A device that stops taking buffers has played all it held, no more.
    now += 10.0;
    EXPECT_NEAR(s.time(), 12.0 * B, 1e-9);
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
                callbackLate = Random::range(0, 100) == 0 ? 0.006 : Random::range(-0.0015f, 0.0015f);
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

// Short clicks at known moments of a song: each comes out of the mixer on
// the output frame at which the heard position says its moment is heard,
// within a millisecond, at every speed the song plays in its own key, across
// a change of speed and a restart; and none is lost to the time-stretcher.
struct ClickCase {
    const char* name;
    float pitch;
    float laterPitch;  // from 2 s of output on; 0: none
    double restartTo;  // clip seconds, at 2 s of output; negative: none
};

constexpr ClickCase CLICK_CASES[] = {
    {"speed 1.0", 1.0f, 0.0f, -1.0},       {"speed 1.25", 1.25f, 0.0f, -1.0},
    {"speed 1.5", 1.5f, 0.0f, -1.0},       {"speed 2.0", 2.0f, 0.0f, -1.0},
    {"1.25, then 2.0", 1.25f, 2.0f, -1.0}, {"1.5, restarted", 1.5f, 0.0f, 1.0},
};

TEST_F(MixerTest, ClicksAreHeardWhereTheHeardPositionSays) {
    constexpr int RATE = 44100;
    constexpr int STEP = 16;  // frames per mix, so the heard position is read often
    std::vector<double> moments;
    for (int k = 0; k < 24; ++k) {
        moments.push_back(0.31 + 0.2 * k + 0.047 * (k % 3));  // uneven, as notes are
    }
    std::vector<float> samples(static_cast<std::size_t>(6.0 * RATE), 0.0f);
    for (double t : moments) {
        const auto at = static_cast<std::size_t>(std::lround(t * RATE));
        for (std::size_t i = 0; i < 80; ++i) {
            samples[at + i] = 0.8f * static_cast<float>(std::cos(2.0 * std::numbers::pi * 3000.0 * i / RATE) *
                                                        std::exp(-static_cast<double>(i) / 20.0));
        }
    }
    const AudioClip clip = AudioClip::fromSamples(samples, 1, RATE, "clicks");
    for (const ClickCase& c : CLICK_CASES) {
        SCOPED_TRACE(c.name);
        AudioSource& s = source(clip, c.pitch, 1.0f / c.pitch);
        s.setOnsets(moments);
        s.play();
        std::vector<float> left;
        std::vector<double> heard{0.0};  // at every STEP-th output frame
        std::vector<float> buf(STEP * Mixer::CHANNELS);
        const int total = static_cast<int>(4.5 * RATE / STEP);
        for (int b = 0; b < total; ++b) {
            if (b == 2 * RATE / STEP) {
                if (c.laterPitch > 0.0f) {
                    s.pitch = c.laterPitch;
                    s.outputGroup->setPitchShift(1.0f / c.laterPitch);
                    mixer.sync();
                }
                if (c.restartTo >= 0.0) {
                    s.setTime(c.restartTo);
                }
            }
            mixer.mix(buf.data(), STEP);
            for (int i = 0; i < STEP; ++i) {
                left.push_back(buf[i * Mixer::CHANNELS]);
            }
            heard.push_back(mixer.heardTime(s));
        }
        // Onsets: the first loud frame after a quiet stretch.
        int found = 0;
        std::size_t quiet = RATE;
        double worst = 0.0;
        for (std::size_t i = 0; i < left.size(); ++i) {
            const float v = std::abs(left[i]);
            if (v > 0.2f && quiet > RATE / 50) {
                std::size_t o = i;
                while (o > 0 && i - o < 40 && std::abs(left[o - 1]) > 0.02f) {
                    --o;
                }
                const double u = static_cast<double>(o) / STEP;
                const auto k = static_cast<std::size_t>(u);
                const double at = heard[k] + (heard[k + 1] - heard[k]) * (u - static_cast<double>(k));
                double nearest = 1e9;
                for (double t : moments) {
                    nearest = std::abs(at - t) < std::abs(nearest) ? at - t : nearest;
                }
                worst = std::max(worst, std::abs(nearest) / s.pitch);
                ++found;
            }
            quiet = v < 0.02f ? quiet + 1 : 0;
        }
        EXPECT_LT(worst, 0.001) << "a click heard off its moment (seconds of output)";
        // Every click of the clip up to where the output got to.
        int due = 0;
        for (double t : moments) {
            if (c.restartTo >= 0.0) {
                due += (t < heard[2 * RATE / STEP]) + (t >= c.restartTo && t < heard.back());
            } else {
                due += t < heard.back() - 0.01;
            }
        }
        EXPECT_GE(found, due);
        s.gameObject().destroy();
        frames(1);
    }
}

// The windowed loop's clock correction, frame by frame: small differences
// are taken up smoothly, a hitch of the game's thread is set right at once,
// and a device that runs fast or slow is followed.
struct ClockCase {
    const char* name;
    double hitch;  // seconds one frame takes, at 2 s
    double drift;  // the device's rate off the counter's
};

constexpr ClockCase CLOCK_CASES[] = {
    {"a 250 ms hitch", 0.25, 0.0},
    {"a device 5% fast", 0.0, 0.05},
    {"a device 5% slow", 0.0, -0.05},
};

TEST_F(MixerTest, TheClockCatchesUpAfterAStall) {
    for (const ClockCase& c : CLOCK_CASES) {
        SCOPED_TRACE(c.name);
        AudioSource& s = source(sine(30.0, 440.0), 1.5f, 1.0f / 1.5f);
        s.play();
        const double startGame = Time::time();
        detail::ClockSync sync;
        double wall = 0.0;
        double worstLate = 0.0;  // after the first second after the hitch
        double longest = 0.0;    // game seconds of a frame, before the hitch
        while (wall < 6.0) {
            double real = 1.0 / 120;
            if (c.hitch > 0.0 && wall < 2.0 && wall + real >= 2.0) {
                real += c.hitch;
            }
            wall += real;
            const double heard = wall * (1.0 + c.drift) * s.pitch;
            const Mixer::SongClock song{&s, heard, detail::virtualTime(s), s.pitch};
            const double before = Time::time();
            engine->frame(sync.frameSeconds(real, song, Time::timeScale()));
            const double error = (heard - (Time::time() - startGame) * s.pitch) / s.pitch;
            if (wall < 2.0 && wall > 0.1) {
                longest = std::max(longest, Time::time() - before);
            }
            if (wall > 3.0 + c.hitch) {
                worstLate = std::max(worstLate, std::abs(error));
            }
        }
        EXPECT_LT(worstLate, 0.002);
        EXPECT_LT(longest, 1.15 / 120) << "small differences are taken up smoothly";
        s.gameObject().destroy();
        frames(1);
    }
}

// A source with nothing to play must be harmless in every call, with the
// mixer installed: the stage plays such a source at every start.
TEST_F(MixerTest, ASourceWithNothingToPlayIsSilentAndHarmless) {
    const std::filesystem::path broken = std::filesystem::path(SHELFCATS_TEST_TMP) / "mixer_broken.wav";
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

namespace sc {
namespace {

// A song played from its file a piece at a time sounds exactly as the same
// song decoded whole, at its own speed and faster in the same key, and the
// streamed clip holds no decoded samples.
TEST_F(MixerTest, AStreamedClipSoundsAsTheDecodedOne) {
    auto whole = AudioClip::load("song/s_teacup_waltz/audio");
    auto streamed = AudioClip::stream("song/s_teacup_waltz/audio");
    ASSERT_TRUE(whole.isOk()) << whole.error();
    ASSERT_TRUE(streamed.isOk()) << streamed.error();
    EXPECT_TRUE(streamed.value().pcm().empty());
    EXPECT_EQ(streamed.value().frames(), whole.value().frames());
    for (float pitch : {1.0f, 1.25f}) {
        SCOPED_TRACE(pitch);
        std::vector<std::vector<float>> heard;
        for (const AudioClip& clip : {whole.value(), streamed.value()}) {
            AudioSource& s = source(clip, pitch, 1.0f / pitch);
            s.play();
            // Past two pieces of the stream, and moved once by setTime.
            std::vector<float> left = mix(40);
            s.setTime(30.0);
            const std::vector<float> later = mix(40);
            left.insert(left.end(), later.begin(), later.end());
            s.stop();
            heard.push_back(std::move(left));
        }
        ASSERT_EQ(heard[0].size(), heard[1].size());
        double energy = 0.0;
        for (std::size_t i = 0; i < heard[0].size(); ++i) {
            ASSERT_FLOAT_EQ(heard[0][i], heard[1][i]) << "at frame " << i;
            energy += heard[0][i] * heard[0][i];
        }
        EXPECT_GT(energy, 1.0) << "the song is heard, not silence";
    }
}

}  // namespace
}  // namespace sc

namespace sc {
namespace {

// A clip is held as 16-bit PCM: a 16-bit file comes back sample for sample,
// whole or streamed, and the mixer plays exactly those samples; generated
// samples are rounded to the nearest step and clipped to the 16-bit range.
TEST_F(MixerTest, ClipsAreHeldAsSixteenBitSamples) {
    const std::int16_t written[] = {0, 1, -1, 32767, -32768, 12345, -20000, 256, -257, 7};
    const std::filesystem::path assets = test::freshTempDir("assets");
    const std::filesystem::path file = assets / "pcm16.wav";
    test::writeWav16(file, written, 44100, 2);
    EngineConfig config;
    config.assetDir = assets;
    startEngine(config);
    mixer.install();
    auto whole = AudioClip::load("pcm16");
    auto streamed = AudioClip::stream("pcm16");
    ASSERT_TRUE(whole.isOk()) << whole.error();
    ASSERT_TRUE(streamed.isOk()) << streamed.error();
    EXPECT_EQ(whole.value().pcm(), std::vector<std::int16_t>(std::begin(written), std::end(written)));

    for (const AudioClip& clip : {whole.value(), streamed.value()}) {
        SCOPED_TRACE(clip.streamed() ? "streamed" : "decoded whole");
        AudioSource& s = source(clip);
        s.volume = 0.5f;
        s.play();
        std::vector<float> buf(BUFFER * Mixer::CHANNELS);
        mixer.mix(buf.data(), BUFFER);
        const int count = static_cast<int>(std::size(written)) / 2;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(buf[i * 2], written[i * 2] / 32768.0f * 0.5f) << "left, frame " << i;
            EXPECT_EQ(buf[i * 2 + 1], written[i * 2 + 1] / 32768.0f * 0.5f) << "right, frame " << i;
        }
        EXPECT_EQ(buf[count * 2], 0.0f) << "silence after the end";
        s.gameObject().destroy();
        frames(1);
    }

    struct Case {
        float sample;
        std::int16_t held;
    };
    const Case cases[] = {
        {0.0f, 0},
        {0.5f, 16384},
        {-0.5f, -16384},
        {-1.0f, -32768},
        {1.0f, 32767},
        {2.5f, 32767},
        {-7.0f, -32768},
        {0.4f / 32768.0f, 0},
        {0.6f / 32768.0f, 1},
        {-0.6f / 32768.0f, -1},
        {std::nanf(""), 0},
    };
    std::vector<float> samples;
    for (const Case& c : cases) samples.push_back(c.sample);
    const AudioClip generated = AudioClip::fromSamples(samples, 1, 44100);
    const std::vector<std::int16_t>& held = generated.pcm();
    ASSERT_EQ(held.size(), std::size(cases));
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held[i], cases[i].held) << "sample " << cases[i].sample;
    }
}

}  // namespace
}  // namespace sc
