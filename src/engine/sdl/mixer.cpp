#include "engine/sdl/mixer.h"

#include "platform/song_clock.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

namespace sc::detail {

namespace {

constexpr std::size_t HISTORY = 64;  // buffers of heard-time history per voice
constexpr int FEED_FRAMES = 1024;    // clip frames given to SoundTouch at a time

float bendOf(const AudioSource& s) {
    return s.outputGroup ? s.outputGroup->pitchShift() : 1.0f;
}

}  // namespace

struct Mixer::Voice {
    AudioClip clip;
    bool playing = false;
    bool loop = false;
    bool ended = false;  // a clip without loop has been played to its end
    float volume = 1.0f;
    float pitch = 1.0f;
    float bend = 1.0f;
    unsigned restarts = 0;
    double cursor = 0.0;    // clip frames read
    double position = 0.0;  // clip seconds at the end of the mixed output
    struct Mark {
        double frame;    // output frame
        double seconds;  // clip seconds heard at that frame
    };
    std::deque<Mark> history;
    std::unique_ptr<soundtouch::SoundTouch> stretch;  // while the key is kept
    bool stretchFlushed = false;
    std::vector<float> scratch;

    bool keepsKey() const { return std::abs(bend - 1.0f) > 1e-4f; }

    void restartAt(double seconds, double frame) {
        cursor = seconds * clip.sampleRate();
        position = seconds;
        ended = false;
        history.clear();
        history.push_back({frame, seconds});
        stretch.reset();
    }

    void mark(double frame) {
        history.push_back({frame, position});
        while (history.size() > HISTORY) {
            history.pop_front();
        }
    }

    double heardAt(double frame) const {
        if (history.empty()) {
            return position;
        }
        if (frame <= history.front().frame) {
            return history.front().seconds;
        }
        for (std::size_t i = 1; i < history.size(); ++i) {
            const Mark& b = history[i];
            if (frame <= b.frame) {
                const Mark& a = history[i - 1];
                const double span = b.frame - a.frame;
                const double u = span > 0.0 ? (frame - a.frame) / span : 1.0;
                return a.seconds + (b.seconds - a.seconds) * u;
            }
        }
        return history.back().seconds;
    }
};

Mixer::Mixer() = default;

Mixer::~Mixer() {
    if (installed_ && audioOutput() == this) {
        setAudioOutput(nullptr);
    }
}

void Mixer::install() {
    setAudioOutput(this);
    installed_ = true;
}

void Mixer::setLatencyFrames(int frames) {
    std::lock_guard lock(mutex_);
    latencyFrames_ = std::max(0, frames);
}

void Mixer::setClock(std::function<double()> seconds) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(seconds);
}

double Mixer::hearingFrame() const {
    double elapsed = 0.0;
    const double span = nextAt_ - mixedAt_;  // seconds of the last buffer
    if (clock_ && locked_ && span > 0.0) {
        // A buffer taken early is not played early: before its filtered time
        // the card is still on the one before. Past the next buffer's time,
        // it still plays what it holds.
        const double most = std::max(lastBufferFrames_, latencyFrames_);
        elapsed = std::clamp((clock_() - mixedAt_) / span * lastBufferFrames_,
                             -static_cast<double>(lastBufferFrames_), most);
    }
    return framesMixed_ - latencyFrames_ + elapsed;
}

void Mixer::lockClock(double now, int frames) {
    const double period = static_cast<double>(frames) / SAMPLE_RATE;
    const double error = now - nextAt_;
    if (!locked_ || frames != lastBufferFrames_ || std::abs(error) > 8.0 * period) {
        // First buffer, or lost (a stall, a new buffer size): start again.
        mixedAt_ = now;
        nextAt_ = now + period;
        period_ = period;
        locked_ = true;
        lockedBuffers_ = 0;
        return;
    }
    // Wide at first, to catch the device's true rate within a second or
    // two; then narrow, to smooth the callbacks' jitter away.
    ++lockedBuffers_;
    const double bandwidth = std::max(0.2, 4.0 / (1.0 + lockedBuffers_ / 25.0));  // Hz
    const double omega = 2.0 * std::numbers::pi * bandwidth * period;
    mixedAt_ = nextAt_;
    nextAt_ += std::sqrt(2.0) * omega * error + period_;
    period_ += omega * omega * error;
}

// --- main thread ------------------------------------------------------------------

void Mixer::sourceChanged(AudioSource& source) {
    std::lock_guard lock(mutex_);
    const AudioSource::Playhead& p = source.playhead();
    // A source with nothing to play (no clip, or an empty or failed one) has
    // no voice: its time runs on the game clock, as without a sound device.
    if ((!p.playing && !source.isPaused()) || !source.clip().playable()) {
        voices_.erase(&source);
        return;
    }
    auto& slot = voices_[&source];
    const bool fresh = !slot;
    if (fresh) {
        slot = std::make_unique<Voice>();
    }
    Voice& v = *slot;
    if (fresh || v.restarts != p.restarts ||
        v.clip.samples().data() != source.clip().samples().data()) {
        v.clip = source.clip();
        v.restarts = p.restarts;
        // The restart is heard once the device has played what it holds.
        v.restartAt(p.basePosition, framesMixed_);
    }
    v.playing = p.playing;
    v.volume = source.volume;
    v.pitch = std::max(0.01f, source.pitch);
    v.loop = source.loop;
    v.bend = bendOf(source);
}

void Mixer::sourceGone(AudioSource& source) {
    std::lock_guard lock(mutex_);
    voices_.erase(&source);
}

void Mixer::sync() {
    std::lock_guard lock(mutex_);
    for (auto& [source, v] : voices_) {
        v->volume = source->volume;
        v->pitch = std::max(0.01f, source->pitch);
        v->loop = source->loop;
        v->bend = bendOf(*source);
    }
}

double Mixer::heardTime(const AudioSource& source) const {
    std::lock_guard lock(mutex_);
    auto it = voices_.find(&source);
    if (it == voices_.end()) {
        return virtualTime(source);
    }
    return it->second->heardAt(hearingFrame());
}

std::optional<Mixer::SongClock> Mixer::songClock() const {
    std::lock_guard lock(mutex_);
    const AudioSource* song = sc::SongClock::main().source();
    const AudioSource* best = nullptr;
    const Voice* bestVoice = nullptr;
    bool bestIsSong = false;
    for (const auto& [source, v] : voices_) {
        if (!v->playing || v->ended) {
            continue;
        }
        const bool isSong = source == song;
        if (!best || (isSong && !bestIsSong) ||
            (isSong == bestIsSong && v->clip.length() > bestVoice->clip.length())) {
            best = source;
            bestVoice = v.get();
            bestIsSong = isSong;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    const double heard = bestVoice->heardAt(hearingFrame());
    if (!bestVoice->loop && heard >= bestVoice->clip.length()) {
        return std::nullopt;
    }
    return SongClock{best, heard, virtualTime(*best), bestVoice->pitch};
}

// --- device thread ------------------------------------------------------------------

void Mixer::mix(float* out, int frames) {
    std::fill(out, out + static_cast<std::size_t>(frames) * CHANNELS, 0.0f);
    std::lock_guard lock(mutex_);
    for (auto& [source, v] : voices_) {
        if (v->playing && !v->ended && v->clip.playable()) {
            mixVoice(*v, out, frames);
        }
    }
    if (clock_) {
        lockClock(clock_(), frames);
    }
    framesMixed_ += frames;
    lastBufferFrames_ = frames;
    for (auto& [source, v] : voices_) {
        v->mark(framesMixed_);
    }
    for (int i = 0; i < frames * CHANNELS; ++i) {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

void Mixer::mixVoice(Voice& v, float* out, int frames) {
    const std::vector<float>& s = v.clip.samples();
    const int ch = v.clip.channels();
    const long long clipFrames = static_cast<long long>(s.size()) / ch;
    const double clipRate = v.clip.sampleRate();
    if (clipFrames <= 0) {
        // The file could not be decoded after all (logged where it was read).
        v.ended = true;
        return;
    }
    auto sampleAt = [&](long long frame, int c) {
        return s[static_cast<std::size_t>(frame * ch + std::min(c, ch - 1))];
    };

    if (!v.keepsKey()) {
        v.stretch.reset();
        const double step = v.pitch * clipRate / SAMPLE_RATE;
        int played = 0;
        for (int i = 0; i < frames; ++i, ++played) {
            if (v.cursor >= static_cast<double>(clipFrames)) {
                if (!v.loop) {
                    v.ended = true;
                    break;
                }
                v.cursor = std::fmod(v.cursor, static_cast<double>(clipFrames));
            }
            const auto f0 = static_cast<long long>(v.cursor);
            const long long f1 = f0 + 1 < clipFrames ? f0 + 1 : (v.loop ? 0 : f0);
            const float u = static_cast<float>(v.cursor - static_cast<double>(f0));
            for (int c = 0; c < CHANNELS; ++c) {
                const float a = sampleAt(f0, c);
                const float b = sampleAt(f1, c);
                out[i * CHANNELS + c] += (a + (b - a) * u) * v.volume;
            }
            v.cursor += step;
        }
        v.position += static_cast<double>(played) * v.pitch / SAMPLE_RATE;
        if (!v.loop) {
            v.position = std::min(v.position, v.clip.length());
        }
        return;
    }

    if (!v.stretch) {
        v.stretch = std::make_unique<soundtouch::SoundTouch>();
        v.stretch->setChannels(static_cast<unsigned>(ch));
        v.stretch->setSampleRate(static_cast<unsigned>(clipRate));
        v.stretchFlushed = false;
    }
    soundtouch::SoundTouch& st = *v.stretch;
    // Playing the clip's frames at the device rate is already a change of
    // both speed and key by SAMPLE_RATE / clipRate; the rate undoes it.
    st.setRate(clipRate / SAMPLE_RATE);
    st.setTempo(v.pitch);
    st.setPitch(v.pitch * v.bend);

    while (static_cast<int>(st.numSamples()) < frames && !v.stretchFlushed) {
        auto at = static_cast<long long>(v.cursor);
        if (at >= clipFrames) {
            if (v.loop) {
                at = 0;
                v.cursor = 0.0;
            } else {
                st.flush();
                v.stretchFlushed = true;
                break;
            }
        }
        const long long n = std::min<long long>(FEED_FRAMES, clipFrames - at);
        st.putSamples(s.data() + at * ch, static_cast<unsigned>(n));
        v.cursor += static_cast<double>(n);
    }
    v.scratch.resize(static_cast<std::size_t>(frames) * ch);
    const int got =
        static_cast<int>(st.receiveSamples(v.scratch.data(), static_cast<unsigned>(frames)));
    for (int i = 0; i < got; ++i) {
        for (int c = 0; c < CHANNELS; ++c) {
            out[i * CHANNELS + c] +=
                v.scratch[static_cast<std::size_t>(i * ch + std::min(c, ch - 1))] * v.volume;
        }
    }
    v.position += static_cast<double>(got) * v.pitch / SAMPLE_RATE;
    if (!v.loop) {
        v.position = std::min(v.position, v.clip.length());
    }
    if (got < frames && v.stretchFlushed) {
        v.ended = true;
        v.position = v.clip.length();
    }
}

}  // namespace sc::detail
