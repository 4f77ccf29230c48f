#include "engine/sdl/mixer.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/sdl/grain_stretch.h"
#include "engine/world.h"
#include "platform/song_clock.h"

namespace sc::detail {

namespace {

constexpr int MARK_FRAMES = 16;                          // output frames between heard-time marks
constexpr std::size_t HISTORY = 64 * 512 / MARK_FRAMES;  // marks kept per voice (about 0.75 s)
constexpr int FEED_FRAMES = 1024;                        // clip frames given to SoundTouch at a time
constexpr long long STREAM_FRAMES = 16384;               // frames of a streamed clip decoded at a time
// A streamed clip is decoded from a little before the frame asked for: a
// stretched voice reads two grains a few thousand frames apart.
constexpr long long STREAM_BEHIND = 4096;
// The source position rides through SoundTouch as an extra, inaudible
// channel: the clip frame modulo 2^16, scaled to at most 2^-8. It is
// stretched, cut and cross-faded with the sound itself, so each output
// frame says which clip frame it came from. (A filter on the way scales it
// by its gain; hence a short wrap, and no filter when none is needed.)
constexpr double CODE_WRAP = 65536.0;            // 2^16
constexpr double CROSS_FADE = 64.0;              // output frames from one stream to the next at a note
constexpr double CODE_SCALE = 1.0 / 16777216.0;  // 2^-24
// The code moves on smoothly: by a frame's step where SoundTouch copies,
// a little more or less where it cross-fades two pieces. A code that jumps
// is a cross-fade over the wrap, and the expected position stands for it.
constexpr double CODE_TRUST = 48.0;  // clip frames

float bendOf(const AudioSource& s) { return s.outputGroup ? s.outputGroup->pitchShift() : 1.0f; }

float positionCode(double frame) {
    const double m = frame - std::floor(frame / CODE_WRAP) * CODE_WRAP;
    return static_cast<float>(m * CODE_SCALE);
}

double unwrapCode(float code, double near) {
    const double m = static_cast<double>(code) / CODE_SCALE;
    return m + CODE_WRAP * std::round((near - m) / CODE_WRAP);
}

}  // namespace

// One run of SoundTouch from a clip frame on: fed the clip with its
// position code, read back frame by frame, with the lead-in dropped.
struct Mixer::Stream {
    soundtouch::SoundTouch st;
    int channels = 2;    // the clip's
    float pitch = 0.0f;  // as last set
    float bend = 0.0f;
    double feedAt = 0.0;      // next clip frame to feed
    double keepFrom = 0.0;    // the first clip frame to come out
    double lastSource = 0.0;  // clip frame of the last frame read
    double lastCode = 0.0;
    std::vector<float> feed;
    std::vector<float> ready;  // frames read from SoundTouch, interleaved with their code
    std::size_t readyAt = 0;   // next frame of `ready`
    std::size_t readyFrames = 0;
};

struct Mixer::Voice {
    AudioClip clip;
    bool playing = false;
    bool loop = false;
    bool ended = false;  // a clip without loop has been played to its end
    float volume = 1.0f;
    float pitch = 1.0f;
    float bend = 1.0f;
    unsigned restarts = 0;
    // Clip frames, counted on without wrapping at a loop's end and negative
    // before a delayed start (silence until 0).
    double cursor = 0.0;    // next frame to read (linear path) or to feed (SoundTouch)
    double position = 0.0;  // clip seconds at the end of the mixed output
    struct Mark {
        double frame;    // output frame
        double seconds;  // clip seconds heard at that frame
    };
    std::deque<Mark> history;
    // While the key is kept: the SoundTouch stream playing, and the one
    // taking over at the next note (see mixStretched).
    std::unique_ptr<Stream> stream;
    std::unique_ptr<Stream> next;
    // Or, where the key comes out as it was, our own grains (see
    // grain_stretch.h), whose timing is known.
    std::unique_ptr<GrainStretch> grains;
    // The line the stretched sound keeps to: clip frame lineClip at output
    // frame lineOut, on at lineStep clip frames per output frame.
    double lineOut = 0.0;
    double lineClip = 0.0;
    double lineStep = 0.0;
    double nextNote = 0.0;      // clip frame of the next note to start a stream on
    double nextNoteOut = 0.0;   // and its output frame
    double crossFrom = 0.0;     // output frame where the cross-fade to `next` began
    std::vector<double> notes;  // clip seconds, sorted

    double lineAt(double out) const { return lineClip + (out - lineOut) * lineStep; }

    bool keepsKey() const { return std::abs(bend - 1.0f) > 1e-4f; }
    // Faster or slower with the key as it was: our grains; any other change
    // of key goes through SoundTouch.
    bool playsGrains() const { return std::abs(static_cast<double>(pitch) * bend - 1.0) < 1e-4; }
    long long clipFrames() const {
        if (clip.streamed()) {
            return clip.frames();
        }
        return static_cast<long long>(clip.pcm().size()) / std::max(1, clip.channels());
    }

    // A streamed clip: its reader and the frames decoded last.
    std::unique_ptr<AudioClip::Reader> reader;
    mutable std::vector<std::int16_t> window;
    mutable long long windowStart = 0;
    mutable long long windowFrames = 0;

    // Starts again at clip `seconds` from output `frame` on. Heard before
    // that: the game's position `from` at the output frame heard now, and
    // on from there at the voice's pitch.
    void restartAt(double seconds, double frame, double hearing, double from) {
        cursor = seconds * clip.sampleRate();
        position = seconds;
        ended = false;
        history.clear();
        if (hearing < frame) {
            history.push_back({hearing, from});
        }
        history.push_back({frame, seconds});
        stream.reset();
        next.reset();
        grains.reset();
    }

    void mark(double frame, double seconds) {
        if (!history.empty() && history.back().frame >= frame) {
            history.back() = {frame, seconds};
        } else {
            history.push_back({frame, seconds});
        }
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
        if (frame >= history.back().frame) {
            return history.back().seconds;
        }
        auto b = std::lower_bound(history.begin(), history.end(), frame,
                                  [](const Mark& m, double f) { return m.frame < f; });
        auto a = b - 1;
        const double span = b->frame - a->frame;
        const double u = span > 0.0 ? (frame - a->frame) / span : 1.0;
        return a->seconds + (b->seconds - a->seconds) * u;
    }

    // One channel of clip frame f: silence before the start and past the end
    // of a clip that does not loop.
    float sampleAt(long long f, int c, long long frames) const {
        if (f < 0 || (!loop && f >= frames)) {
            return 0.0f;
        }
        if (f >= frames) {
            f %= frames;
        }
        const int ch = clip.channels();
        if (clip.streamed()) {
            if (f < windowStart || f >= windowStart + windowFrames) {
                window.resize(static_cast<std::size_t>(STREAM_FRAMES) * ch);
                windowStart = std::max(0LL, f - STREAM_BEHIND);
                windowFrames = reader ? reader->read(windowStart, window.data(), STREAM_FRAMES) : 0;
                if (f >= windowStart + windowFrames) {
                    return 0.0f;
                }
            }
            return window[static_cast<std::size_t>((f - windowStart) * ch + std::min(c, ch - 1))] *
                   AudioClip::PCM_SCALE;
        }
        return clip.pcm()[static_cast<std::size_t>(f * ch + std::min(c, ch - 1))] * AudioClip::PCM_SCALE;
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
    measureLatency_ = false;
}

void Mixer::measureLatency(int bufferFrames) {
    std::lock_guard lock(mutex_);
    latencyFrames_ = std::max(0, bufferFrames);
    measureLatency_ = true;
    burstBuffers_ = 0;
}

int Mixer::latencyFrames() const {
    std::lock_guard lock(mutex_);
    return latencyFrames_;
}

void Mixer::setClock(std::function<double()> seconds) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(seconds);
}

void Mixer::setFrameStart(double clockSeconds) {
    std::lock_guard lock(mutex_);
    frameStart_ = clockSeconds;
    frameStartSet_ = true;
}

double Mixer::queryClock() const {
    // The game asks at a game time: the frame's, or a physics step's, which
    // trails it. The frame's game time is the frame's start on the clock.
    if (!frameStartSet_) {
        return clock_ ? clock_() : std::numeric_limits<double>::quiet_NaN();
    }
    double at = frameStart_;
    if (const World* w = World::currentOrNull(); w && w->timeScale > 0.0f) {
        at += (w->time - w->frameTime) / w->timeScale;
    }
    return at;
}

double Mixer::hearingFrameAt(double clockSeconds) const {
    double elapsed = 0.0;
    const double span = nextAt_ - mixedAt_;  // seconds of the last buffer
    if (clock_ && locked_ && span > 0.0 && !std::isnan(clockSeconds)) {
        // A buffer taken early is not played early: before its filtered time
        // the card is still on the one before. Past the next buffer's time,
        // it still plays what it holds.
        const double most = std::max(lastBufferFrames_, latencyFrames_);
        elapsed = std::clamp((clockSeconds - mixedAt_) / span * lastBufferFrames_,
                             -static_cast<double>(lastBufferFrames_), most);
    }
    // The player hears it a little later still (Audio::listenerDelay).
    return framesMixed_ - latencyFrames_ + elapsed - Audio::listenerDelay() * SAMPLE_RATE;
}

void Mixer::lockClock(double now, int frames) {
    const double period = static_cast<double>(frames) / SAMPLE_RATE;
    const double error = now - nextAt_;
    if (measureLatency_ && burstBuffers_ >= 0) {
        // The device's queue: a card fills it at once when it starts, then
        // asks for a buffer each period. The buffers asked for together at
        // the start are what it holds ahead of what it plays.
        if (burstBuffers_ == 0 || now - burstStart_ < 0.5 * period) {
            if (burstBuffers_ == 0) {
                burstStart_ = now;
            }
            ++burstBuffers_;
            latencyFrames_ = std::max(latencyFrames_, burstBuffers_ * frames);
        } else {
            burstBuffers_ = -1;  // measured
        }
    }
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
    v.volume = source.volume;
    v.pitch = std::max(0.01f, source.pitch);
    v.loop = source.loop;
    v.bend = bendOf(source);
    v.notes = source.onsets();
    const bool resumed = p.playing && !v.playing;
    if (fresh || resumed || v.restarts != p.restarts || !v.clip.sameClip(source.clip())) {
        if (!v.clip.sameClip(source.clip()) || !v.reader) {
            v.reader = source.clip().openReader();
            v.windowFrames = 0;
        }
        v.clip = source.clip();
        v.restarts = p.restarts;
        // The next frame mixed is heard a little after the moment the game
        // (re)started or resumed the source: start it that much further on,
        // so what is heard is where the game's clock puts it. A start ahead
        // of time (PlayDelayed) begins with silence instead, and loses
        // nothing. (On a resume, what is skipped is what the device played
        // out after the pause.)
        const double hearing = hearingFrameAt(queryClock());
        const double lead = p.playing ? std::max(0.0, framesMixed_ - hearing) / SAMPLE_RATE : 0.0;
        v.restartAt(p.basePosition + lead * v.pitch, framesMixed_, hearing, p.basePosition);
    }
    v.playing = p.playing;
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
    return it->second->heardAt(hearingFrameAt(queryClock()));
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
    const double heard = bestVoice->heardAt(hearingFrameAt(queryClock()));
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
        } else {
            // Paused or done: heard where it stopped, once the device has
            // played what it holds.
            v->mark(framesMixed_ + frames, v->position);
        }
    }
    if (clock_) {
        lockClock(clock_(), frames);
    }
    framesMixed_ += frames;
    lastBufferFrames_ = frames;
    for (int i = 0; i < frames * CHANNELS; ++i) {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

void Mixer::mixVoice(Voice& v, float* out, int frames) {
    const long long clipFrames = v.clipFrames();
    const double clipRate = v.clip.sampleRate();
    const double length = static_cast<double>(clipFrames);
    if (clipFrames <= 0) {
        // The file could not be decoded after all (logged where it was read).
        v.ended = true;
        return;
    }

    if (!v.keepsKey()) {
        v.stream.reset();
        v.next.reset();
        v.grains.reset();
        const double step = v.pitch * clipRate / SAMPLE_RATE;
        for (int i = 0; i < frames; ++i) {
            if (!v.loop && v.cursor >= length) {
                v.ended = true;
                v.position = v.clip.length();
                v.mark(framesMixed_ + i, v.position);
                break;
            }
            if (v.cursor >= 0.0) {
                const double f = std::floor(v.cursor);
                const auto f0 = static_cast<long long>(f);
                const float u = static_cast<float>(v.cursor - f);
                for (int c = 0; c < CHANNELS; ++c) {
                    const float a = v.sampleAt(f0, c, clipFrames);
                    const float b = v.sampleAt(f0 + 1, c, clipFrames);
                    out[i * CHANNELS + c] += (a + (b - a) * u) * v.volume;
                }
            }
            v.cursor += step;
            v.position = v.cursor / clipRate;
            if ((i + 1) % MARK_FRAMES == 0 || i + 1 == frames) {
                v.mark(framesMixed_ + i + 1, v.position);
            }
        }
        return;
    }

    if (v.playsGrains()) {
        v.stream.reset();
        v.next.reset();
        mixGrains(v, out, frames);
    } else {
        v.grains.reset();
        mixStretched(v, out, frames);
    }
}

// The SoundTouch path (a change of key). SoundTouch cuts the clip into pieces of some tens of
// milliseconds, copies each at its own speed and cross-fades them, skipping
// what lies between (at 2x, about half of the clip): a note can be cut off
// at its start or heard up to a piece's length off the steady line that
// the game's clock keeps. So every note of the source (AudioSource::setNotes)
// starts a stream of its own, on the line: SoundTouch's first piece begins
// exactly at the note, and the stream before it fades out over the last
// CROSS_FADE frames. Heard positions are the line; on it, notes are heard
// to the frame.
std::unique_ptr<Mixer::Stream> Mixer::startStream(const Voice& v, double clipFrame) const {
    auto st = std::make_unique<Stream>();
    st->channels = v.clip.channels();
    st->st.setChannels(static_cast<unsigned>(st->channels + 1));
    st->st.setSampleRate(static_cast<unsigned>(v.clip.sampleRate()));
    // SoundTouch's first piece is a copy of the first frames it is fed.
    // Anything before clipFrame (the rounding, a filter's start) is dropped
    // by its code.
    st->keepFrom = clipFrame;
    st->feedAt = std::floor(clipFrame);
    st->lastSource = st->feedAt;
    st->lastCode = st->feedAt;
    return st;
}

bool Mixer::pullFrame(Voice& v, Stream& st, float* frame, double& source) {
    const int ch = st.channels;
    const int fed = ch + 1;  // the clip's channels and the position code
    const long long clipFrames = v.clipFrames();
    const double clipRate = v.clip.sampleRate();
    // Playing the clip's frames at the device rate is already a change of
    // both speed and key by SAMPLE_RATE / clipRate; the rate undoes it.
    if (v.pitch != st.pitch || v.bend != st.bend) {
        st.pitch = v.pitch;
        st.bend = v.bend;
        // No resampler in the way when the key comes out as it was.
        const double key = static_cast<double>(v.pitch) * v.bend;
        const bool same = std::abs(key - 1.0) < 1e-4 && clipRate == SAMPLE_RATE;
        st.st.setSetting(SETTING_USE_AA_FILTER, same ? 0 : 1);
        st.st.setRate(clipRate / SAMPLE_RATE);
        st.st.setTempo(v.pitch);
        st.st.setPitch(std::abs(key - 1.0) < 1e-4 ? 1.0 : key);
    }
    const double step = v.pitch * clipRate / SAMPLE_RATE;
    for (int guard = 0; guard < 4096; ++guard) {
        if (st.readyAt < st.readyFrames) {
            const float* f = &st.ready[st.readyAt * static_cast<std::size_t>(fed)];
            ++st.readyAt;
            // Trusted when near where it was expected, or when it moves on
            // steadily from the last code (a first output, or after a
            // stretch of cross-fade over the wrap).
            const double expected = st.lastSource + step;
            const double code = unwrapCode(f[ch], expected);
            const bool steady = std::abs(code - st.lastCode - step) < 4.0;
            source = std::abs(code - expected) <= CODE_TRUST || steady ? code : expected;
            st.lastCode = code;
            st.lastSource = source;
            if (source < st.keepFrom - 0.5) {
                continue;
            }
            for (int c = 0; c < CHANNELS; ++c) {
                frame[c] = f[std::min(c, ch - 1)];
            }
            return true;
        }
        constexpr unsigned CHUNK = 256;
        while (st.st.numSamples() < CHUNK) {
            st.feed.resize(static_cast<std::size_t>(FEED_FRAMES) * fed);
            const auto start = static_cast<long long>(st.feedAt);
            for (int i = 0; i < FEED_FRAMES; ++i) {
                const long long f = start + i;
                for (int c = 0; c < ch; ++c) {
                    st.feed[static_cast<std::size_t>(i * fed + c)] = v.sampleAt(f, c, clipFrames);
                }
                st.feed[static_cast<std::size_t>(i * fed + ch)] = positionCode(static_cast<double>(f));
            }
            st.st.putSamples(st.feed.data(), FEED_FRAMES);
            st.feedAt += FEED_FRAMES;
        }
        st.ready.resize(static_cast<std::size_t>(CHUNK) * fed);
        st.readyFrames = st.st.receiveSamples(st.ready.data(), CHUNK);
        st.readyAt = 0;
    }
    return false;
}

// The clip frame of the first note at or after a clip frame (counted on
// over a loop's end); infinity when none is left.
double Mixer::noteFrom(const Voice& v, double clipFrame) const {
    const double clipRate = v.clip.sampleRate();
    const double length = static_cast<double>(v.clipFrames());
    if (v.notes.empty() || length <= 0.0) {
        return std::numeric_limits<double>::infinity();
    }
    const double loops = v.loop ? std::floor(clipFrame / length) : 0.0;
    for (int k = 0; k < 2; ++k) {
        const double base = (loops + k) * length;
        auto it = std::lower_bound(v.notes.begin(), v.notes.end(), (clipFrame - base) / clipRate);
        if (it != v.notes.end()) {
            return base + *it * clipRate;
        }
        if (!v.loop) {
            break;
        }
    }
    return std::numeric_limits<double>::infinity();
}

void Mixer::findNextNote(Voice& v, double outFrame) const {
    // The first note at least a cross-fade and a bit past where the line is.
    v.nextNote = noteFrom(v, v.lineAt(outFrame) + (CROSS_FADE + MARK_FRAMES) * v.lineStep);
    v.nextNoteOut = std::numeric_limits<double>::infinity();
    if (std::isfinite(v.nextNote)) {
        v.nextNoteOut = v.lineOut + (v.nextNote - v.lineClip) / v.lineStep;
    }
}

void Mixer::mixStretched(Voice& v, float* out, int frames) {
    const double clipRate = v.clip.sampleRate();
    const double length = static_cast<double>(v.clipFrames());
    const double step = v.pitch * clipRate / SAMPLE_RATE;  // clip frames per output frame
    if (!v.stream) {
        // A (re)start: the line runs from where the voice is.
        v.lineOut = framesMixed_;
        v.lineClip = v.cursor;
        v.lineStep = step;
        v.stream = startStream(v, v.cursor);
        v.next.reset();
        findNextNote(v, framesMixed_);
    } else if (step != v.lineStep) {
        // A new speed: the line turns here.
        v.lineClip = v.lineAt(framesMixed_);
        v.lineOut = framesMixed_;
        v.lineStep = step;
        v.next.reset();
        findNextNote(v, framesMixed_);
    }
    // SoundTouch copies a piece at the clip's own pace, so a stream started
    // CROSS_FADE output frames before a note reaches it on the note's frame.
    const double copyPace = clipRate / SAMPLE_RATE;
    float a[CHANNELS];
    float b[CHANNELS];

    for (int i = 0; i < frames; ++i) {
        const double o = framesMixed_ + i;
        if (!v.loop && v.lineAt(o) >= length) {
            v.ended = true;
            v.position = v.clip.length();
            v.mark(o, v.position);
            return;
        }
        if (!v.next && o >= v.nextNoteOut - CROSS_FADE) {
            v.next = startStream(v, v.nextNote - (v.nextNoteOut - o) * copyPace);
            v.crossFrom = o;
        }
        double source = 0.0;
        // What of the stream playing reaches the next note is the next
        // stream's: it never sounds early.
        if (!pullFrame(v, *v.stream, a, source) || source >= v.nextNote - 0.5) {
            std::fill(a, a + CHANNELS, 0.0f);
        }
        if (v.next) {
            if (!pullFrame(v, *v.next, b, source)) {
                std::fill(b, b + CHANNELS, 0.0f);
            }
            const double span = std::max(1.0, v.nextNoteOut - v.crossFrom);
            const auto w = static_cast<float>(std::clamp((o - v.crossFrom + 1.0) / span, 0.0, 1.0));
            for (int c = 0; c < CHANNELS; ++c) {
                a[c] = a[c] * (1.0f - w) + b[c] * w;
            }
            if (o + 1.0 >= v.nextNoteOut) {
                // The note's frame comes from the new stream alone.
                v.stream = std::move(v.next);
                findNextNote(v, o + 1.0);
            }
        }
        if (i % MARK_FRAMES == 0) {
            v.mark(o, v.lineAt(o) / clipRate);
        }
        for (int c = 0; c < CHANNELS; ++c) {
            out[i * CHANNELS + c] += a[c] * v.volume;
        }
    }
    v.cursor = v.lineAt(framesMixed_ + frames);
    v.position = v.cursor / clipRate;
    v.mark(framesMixed_ + frames, v.position);
}

}  // namespace sc::detail

namespace sc::detail {

void Mixer::mixGrains(Voice& v, float* out, int frames) {
    const double clipRate = v.clip.sampleRate();
    const long long clipFrames = v.clipFrames();
    const double length = static_cast<double>(clipFrames);
    const double step = v.pitch * clipRate / SAMPLE_RATE;  // clip frames per output frame
    if (!v.grains) {
        // A (re)start: the line runs from where the voice is. A delayed
        // start is silence until the clip's first frame is due, which then
        // plays whole.
        v.lineOut = framesMixed_;
        v.lineClip = v.cursor;
        v.lineStep = step;
        v.grains = std::make_unique<GrainStretch>(clipRate / SAMPLE_RATE, CHANNELS);
        v.grains->setLine(v.lineOut, v.lineClip, v.lineStep);
        if (v.cursor < 0.0) {
            v.grains->start(framesMixed_ - v.cursor / step, 0.0);
        } else {
            v.grains->start(framesMixed_, v.cursor);
        }
    } else if (step != v.lineStep) {
        // A new speed: the line turns here.
        v.lineClip = v.lineAt(framesMixed_);
        v.lineOut = framesMixed_;
        v.lineStep = step;
        v.grains->setLine(v.lineOut, v.lineClip, v.lineStep);
    }
    const GrainStretch::Sampler sample = [&v, clipFrames](long long f, int c) {
        return v.sampleAt(f, c, clipFrames);
    };
    const GrainStretch::NoteAfter noteAfter = [this, &v](double outFrame) {
        GrainStretch::Note n;
        n.clip = noteFrom(v, v.lineAt(outFrame));
        if (std::isfinite(n.clip)) {
            n.out = v.lineOut + (n.clip - v.lineClip) / v.lineStep;
        }
        return n;
    };
    float frame[CHANNELS];
    for (int i = 0; i < frames; ++i) {
        const double o = framesMixed_ + i;
        if (!v.loop && v.lineAt(o) >= length) {
            v.ended = true;
            v.position = v.clip.length();
            v.mark(o, v.position);
            return;
        }
        v.grains->pull(o, frame, sample, noteAfter);
        if (i % MARK_FRAMES == 0) {
            v.mark(o, v.lineAt(o) / clipRate);
        }
        for (int c = 0; c < CHANNELS; ++c) {
            out[i * CHANNELS + c] += frame[c] * v.volume;
        }
    }
    v.cursor = v.lineAt(framesMixed_ + frames);
    v.position = v.cursor / clipRate;
    v.mark(framesMixed_ + frames, v.position);
}

}  // namespace sc::detail
