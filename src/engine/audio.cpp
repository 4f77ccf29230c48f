/*
 * Loads sound clips and keeps the playback position of sources. A clip shares its data between
 * copies and either holds 16-bit samples, decoded once, or is flagged as streamed and read
 * piecewise through a Reader. A source's controls rewrite its playhead, then tell the audio output
 * if there is one. Positions come from what that output reports as heard, or from the game clock
 * without one, and the song clock reads them from its source.
 */
#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "engine/audio_internal.h"
#include "platform/assets.h"
#include "platform/log.h"
#include "platform/song_clock.h"
#include "platform/time.h"

namespace sc {

// Opens the file for its header alone and closes it again; the samples are decoded later by pcm(),
// or here when decodeAtLoad is set. Refusing a rate of zero or less keeps the division in length()
// valid.
Result<AudioClip> AudioClip::load(std::string_view path) {
    auto file = Assets::resolve(path, {".ogg", ".wav", ".flac"});
    if (!file) {
        return Error{file.error()};
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(file.value().string().c_str(), SFM_READ, &info);
    if (!f) {
        return Error{file.value().string() + ": cannot be decoded: " + sf_strerror(nullptr)};
    }
    sf_close(f);
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0) {
        return Error{file.value().string() + ": no audio in the file"};
    }
    auto data = std::make_shared<Data>();
    data->path = std::string(path);
    data->file = file.value().string();
    data->channels = info.channels;
    data->sampleRate = info.samplerate;
    data->frames = info.frames;
    AudioClip clip;
    clip.data_ = std::move(data);
    if (decodeAtLoad) {
        clip.pcm();
    }
    return clip;
}

Result<AudioClip> AudioClip::stream(std::string_view path) {
    const bool atLoad = decodeAtLoad;
    // With the switch on, load() would decode the whole file. It is put back before the error
    // check, so a failed load restores it too.
    decodeAtLoad = false;
    auto clip = load(path);
    decodeAtLoad = atLoad;
    if (!clip) {
        return clip;
    }
    auto data = std::make_shared<Data>();
    data->path = clip.value().data_->path;
    data->file = clip.value().data_->file;
    data->channels = clip.value().data_->channels;
    data->sampleRate = clip.value().data_->sampleRate;
    data->frames = clip.value().data_->frames;
    data->streamed = true;
    AudioClip out;
    out.data_ = std::move(data);
    return out;
}

namespace {

// Reads `frames` interleaved frames from where the file stands, as 16-bit
// PCM, a piece at a time through a small float buffer; the frames read.
long long readPcm(SNDFILE* file, int channels, std::int16_t* out, long long frames) {
    constexpr long long PIECE = 4096;  // frames
    std::vector<float> piece(static_cast<std::size_t>(PIECE) * channels);
    long long done = 0;
    while (done < frames) {
        const sf_count_t got = sf_readf_float(file, piece.data(), std::min(PIECE, frames - done));
        if (got <= 0) {
            break;
        }
        const std::size_t n = static_cast<std::size_t>(got) * channels;
        std::transform(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n), out + done * channels,
                       AudioClip::toPcm);
        done += got;
    }
    return done;
}

// Owns the open file. at_ is the frame the file stands at, so reads that follow one another need
// no seek; a failed seek yields 0 frames and leaves at_ alone.
class FileReader : public AudioClip::Reader {
public:
    FileReader(SNDFILE* file, int channels) : file_(file), channels_(channels) {}
    ~FileReader() override { sf_close(file_); }
    long long read(long long frame, std::int16_t* out, long long frames) override {
        if (frame != at_ && sf_seek(file_, frame, SEEK_SET) < 0) {
            return 0;
        }
        const long long got = readPcm(file_, channels_, out, frames);
        at_ = frame + got;
        return got;
    }

private:
    SNDFILE* file_;
    int channels_;
    long long at_ = 0;
};

}  // namespace

std::int16_t AudioClip::toPcm(float sample) {
    // clamp() lets NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(sample)) {
        return 0;
    }
    // The 16-bit range is uneven: -1.0 gives -32768 and 0.5 gives 16384, but 1.0 gives 32768,
    // which has to come down to 32767 to fit.
    const float scaled = std::nearbyint(std::clamp(sample, -1.0f, 1.0f) * 32768.0f);
    return static_cast<std::int16_t>(std::min(scaled, 32767.0f));
}

// Each call opens the file anew, so readers keep separate positions. Null means either a clip that
// is not streamed or a failed open; the failed open is logged.
std::unique_ptr<AudioClip::Reader> AudioClip::openReader() const {
    if (!streamed()) {
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(data_->file.c_str(), SFM_READ, &info);
    if (!f) {
        Log::error("{}: cannot be opened: {}", data_->file, sf_strerror(nullptr));
        return nullptr;
    }
    return std::make_unique<FileReader>(f, info.channels);
}

const std::vector<std::int16_t>& AudioClip::pcm() const {
    static const std::vector<std::int16_t> none;
    if (!data_ || data_->streamed) {
        return none;
    }
    // One thread decodes while others that ask wait. A failed open counts as done: it is not tried
    // again and the samples stay empty. Clips from fromSamples() have no file and keep the samples
    // they came with.
    std::call_once(data_->decoded, [d = data_.get()] {
        if (d->file.empty()) {
            return;
        }
        SF_INFO info{};
        SNDFILE* f = sf_open(d->file.c_str(), SFM_READ, &info);
        if (!f) {
            Log::error("{}: cannot be decoded: {}", d->file, sf_strerror(nullptr));
            return;
        }
        d->pcm.resize(static_cast<std::size_t>(info.frames) * info.channels);
        const long long got = readPcm(f, info.channels, d->pcm.data(), info.frames);
        sf_close(f);
        // The data may end before the header says: with 1000 stereo frames announced and 900 read,
        // 2000 samples are cut to 1800.
        d->pcm.resize(static_cast<std::size_t>(got) * info.channels);
        d->pcm.shrink_to_fit();
    });
    return data_->pcm;
}

AudioClip AudioClip::fromSamples(std::vector<float> samples, int channels, int sampleRate, std::string name) {
    auto data = std::make_shared<Data>();
    data->path = std::move(name);
    // The lower bound of 1 keeps the divisions by channels and rate defined. Only whole frames
    // count: 5 samples in 2 channels make 2 frames.
    data->channels = std::max(1, channels);
    data->sampleRate = std::max(1, sampleRate);
    data->frames = static_cast<long long>(samples.size()) / data->channels;
    data->pcm.resize(samples.size());
    std::transform(samples.begin(), samples.end(), data->pcm.begin(), toPcm);
    AudioClip clip;
    clip.data_ = std::move(data);
    return clip;
}

const std::string& AudioClip::path() const {
    static const std::string none;
    return data_ ? data_->path : none;
}

double AudioClip::length() const {
    if (!data_) {
        return 0.0;
    }
    return static_cast<double>(data_->frames) / data_->sampleRate;
}

// An exposed name drives the setting itself; another name is just stored. getFloat() looks in the
// same order, so its fallback is for names neither exposed nor set.
void AudioMixerGroup::setFloat(const std::string& param, float value) {
    auto it = exposed_.find(param);
    if (it == exposed_.end()) {
        params_[param] = value;
        return;
    }
    switch (it->second) {
        case Setting::PitchShift: setPitchShift(value); break;
    }
}

float AudioMixerGroup::getFloat(const std::string& param, float fallback) const {
    if (auto it = exposed_.find(param); it != exposed_.end()) {
        switch (it->second) {
            case Setting::PitchShift: return pitchShift_;
        }
    }
    auto it = params_.find(param);
    return it == params_.end() ? fallback : it->second;
}

namespace {
double g_listenerDelay = 0.0;
}

void Audio::setListenerDelay(double seconds) { g_listenerDelay = seconds; }
double Audio::listenerDelay() { return g_listenerDelay; }

namespace detail {

namespace {
AudioOutput* g_output = nullptr;
}

AudioOutput* audioOutput() { return g_output; }
void setAudioOutput(AudioOutput* output) { g_output = output; }

// With basePosition 2, baseTime 10 and basePitch 1.5, game time 14 gives 8. A source that is not
// playing stays at basePosition.
double virtualTime(const AudioSource& source) {
    const AudioSource::Playhead& p = source.playhead();
    double t = p.basePosition;
    if (p.playing) {
        t += (Time::time() - p.baseTime) * p.basePitch;
    }
    return t;
}

}  // namespace detail

namespace {
void tellOutput(AudioSource& source) {
    if (auto* out = detail::audioOutput()) {
        out->sourceChanged(source);
    }
}
}  // namespace

AudioSource::AudioSource() : playhead_(std::make_unique<Playhead>()) {}

AudioSource::~AudioSource() {
    if (auto* out = detail::audioOutput()) {
        out->sourceGone(*this);
    }
}

void AudioSource::setClip(AudioClip clip) {
    // Stopping first lets the output hear of it while the old clip is still in place.
    stop();
    clip_ = std::move(clip);
}

void AudioSource::play() {
    paused_ = false;
    playhead_->playing = true;
    playhead_->basePosition = 0.0;
    playhead_->baseTime = Time::time();
    playhead_->basePitch = pitch;
    ++playhead_->restarts;
    tellOutput(*this);
}

// The delay is scaled by pitch because the playhead runs in clip seconds: 3 s at pitch 2 starts at
// -6 and reaches 0 after 3 game seconds.
void AudioSource::playDelayed(double seconds) {
    paused_ = false;
    playhead_->playing = true;
    // Clip seconds run from before the start: silence until 0.
    playhead_->basePosition = -std::max(0.0, seconds) * pitch;
    playhead_->baseTime = Time::time();
    playhead_->basePitch = pitch;
    ++playhead_->restarts;
    tellOutput(*this);
}

void AudioSource::pause() {
    if (!playhead_->playing) {
        return;
    }
    // Read before playing is cleared, since virtualTime() adds the elapsed time only while it is
    // set.
    const detail::AudioOutput* out = detail::audioOutput();
    const double raw = out ? out->heardTime(*this) : detail::virtualTime(*this);
    // Paused before a delayed start: it keeps the time left to it.
    playhead_->basePosition = raw < 0.0 ? raw : time();
    playhead_->playing = false;
    paused_ = true;
    tellOutput(*this);
}

// Unlike play(), this leaves restarts alone, so a device can resume its voice instead of starting
// it over.
void AudioSource::unPause() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    playhead_->playing = true;
    playhead_->baseTime = Time::time();
    playhead_->basePitch = pitch;
    tellOutput(*this);
}

void AudioSource::stop() {
    const bool wasOn = playhead_->playing || paused_;
    playhead_->playing = false;
    playhead_->basePosition = 0.0;
    paused_ = false;
    if (wasOn) {
        tellOutput(*this);
    }
}

bool AudioSource::isPlaying() const {
    if (!playhead_->playing) {
        return false;
    }
    const detail::AudioOutput* out = detail::audioOutput();
    if ((out ? out->heardTime(*this) : detail::virtualTime(*this)) < 0.0) {
        return false;  // a delayed start still to come
    }
    // The playing flag stays set when a clip runs out; the end shows only here, because time()
    // stops at the length. Without a clip the source plays until stopped.
    return loop || !clip_.valid() || time() < clip_.length();
}

double AudioSource::time() const {
    const detail::AudioOutput* out = detail::audioOutput();
    double t = std::max(0.0, out ? out->heardTime(*this) : detail::virtualTime(*this));
    if (clip_.valid() && clip_.length() > 0.0) {
        // At 7.5 s, a 3 s clip reads 1.5 when looped and 3 when not.
        t = loop ? std::fmod(t, clip_.length()) : std::min(t, clip_.length());
    }
    return t;
}

void AudioSource::setTime(double seconds) {
    playhead_->basePosition = std::max(0.0, seconds);
    playhead_->baseTime = Time::time();
    ++playhead_->restarts;
    tellOutput(*this);
}

void AudioSource::setOnsets(std::vector<double> clipSeconds) {
    // unique() drops only equal neighbours, hence the sort: {2, 0.5, 2} becomes {0.5, 2}.
    std::sort(clipSeconds.begin(), clipSeconds.end());
    clipSeconds.erase(std::unique(clipSeconds.begin(), clipSeconds.end()), clipSeconds.end());
    onsets_ = std::move(clipSeconds);
}

void AudioSource::onDisable() { stop(); }

// --- the song clock ----------------------------------------------------------------

SongClock& SongClock::main() {
    static SongClock clock;
    return clock;
}

bool SongClock::playing() const {
    const AudioSource* s = source();
    return s && s->isPlaying();
}

double SongClock::position() const {
    const AudioSource* s = source();
    return s ? s->time() : 0.0;
}

double SongClock::rate() const {
    const AudioSource* s = source();
    return s ? static_cast<double>(s->pitch) : 0.0;
}

// Extends the current position in a straight line: at 10 s and rate 1.5, a moment 0.2 s ago gives
// 9.7. Loop and clip ends are not applied to the result.
double SongClock::positionAt(double gameTime) const {
    if (!playing()) {
        return position();
    }
    return position() + (gameTime - Time::time()) * rate();
}

// Follows the game clock even when a device is in use, without clamping: negative before a delayed
// start, beyond the length after the end.
double SongClock::gamePosition() const {
    const AudioSource* s = source();
    return s ? detail::virtualTime(*s) : 0.0;
}

}  // namespace sc
