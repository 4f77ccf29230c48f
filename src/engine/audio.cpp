#include <sndfile.h>

#include <algorithm>

#include "engine/audio_internal.h"
#include "platform/assets.h"
#include "platform/time.h"

namespace sc {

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
    auto data = std::make_shared<Data>();
    data->path = std::string(path);
    data->channels = info.channels;
    data->sampleRate = info.samplerate;
    data->samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(f, data->samples.data(), info.frames);
    sf_close(f);
    if (got <= 0 || info.channels <= 0 || info.samplerate <= 0) {
        return Error{file.value().string() + ": no audio in the file"};
    }
    data->samples.resize(static_cast<std::size_t>(got) * info.channels);
    AudioClip clip;
    clip.data_ = std::move(data);
    return clip;
}

AudioClip AudioClip::fromSamples(std::vector<float> samples, int channels, int sampleRate,
                                 std::string name) {
    auto data = std::make_shared<Data>();
    data->path = std::move(name);
    data->channels = std::max(1, channels);
    data->sampleRate = std::max(1, sampleRate);
    data->samples = std::move(samples);
    AudioClip clip;
    clip.data_ = std::move(data);
    return clip;
}

double AudioClip::length() const {
    if (!data_) {
        return 0.0;
    }
    return static_cast<double>(data_->samples.size()) / data_->channels / data_->sampleRate;
}

AudioSource::AudioSource() : playhead_(std::make_unique<Playhead>()) {}
AudioSource::~AudioSource() = default;

void AudioSource::setClip(AudioClip clip) {
    stop();
    clip_ = std::move(clip);
}

void AudioSource::play() {
    paused_ = false;
    playhead_->playing = true;
    playhead_->basePosition = 0.0;
    playhead_->baseTime = Time::time();
    playhead_->basePitch = pitch;
}

void AudioSource::pause() {
    if (!playhead_->playing) {
        return;
    }
    playhead_->basePosition = time();
    playhead_->playing = false;
    paused_ = true;
}

void AudioSource::unPause() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    playhead_->playing = true;
    playhead_->baseTime = Time::time();
    playhead_->basePitch = pitch;
}

void AudioSource::stop() {
    playhead_->playing = false;
    playhead_->basePosition = 0.0;
    paused_ = false;
}

bool AudioSource::isPlaying() const {
    if (!playhead_->playing) {
        return false;
    }
    return loop || !clip_.valid() || time() < clip_.length();
}

double AudioSource::time() const {
    const Playhead& p = *playhead_;
    double t = p.basePosition;
    if (p.playing) {
        t += (Time::time() - p.baseTime) * p.basePitch;
    }
    if (clip_.valid() && clip_.length() > 0.0) {
        t = loop ? std::fmod(t, clip_.length()) : std::min(t, clip_.length());
    }
    return t;
}

void AudioSource::setTime(double seconds) {
    playhead_->basePosition = std::max(0.0, seconds);
    playhead_->baseTime = Time::time();
}

void AudioSource::onDisable() { stop(); }

}  // namespace sc
