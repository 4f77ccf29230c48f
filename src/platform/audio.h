#pragma once
// Audio clips, sources and mixer groups. Headless, a playing source's
// position follows the game clock; with a sound device it is the samples
// heard. A mixer group's pitch shift corrects the key of a source played
// faster: pitch 1.5 with the shift at 1/1.5 sounds 1.5 times faster in the
// same key. The song clock (platform/song_clock.h) says where the song is.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/object.h"
#include "platform/result.h"

namespace sc {

class AudioClip {
public:
    // Decodes the clip (OGG, WAV or FLAC, by path without extension).
    static Result<AudioClip> load(std::string_view path);
    // A clip made of samples, interleaved, -1..1 (kept as 16-bit PCM).
    static AudioClip fromSamples(std::vector<float> samples, int channels, int sampleRate,
                                 std::string name = "generated");

    // A clip without data (never loaded, or failed) answers with the
    // defaults and no frames, so nothing that asks about it can crash.
    const std::string& path() const;
    double length() const;  // seconds
    int channels() const { return data_ ? data_->channels : 2; }
    int sampleRate() const { return data_ ? data_->sampleRate : 44100; }
    // The decoded samples, interleaved, as 16-bit PCM: a sample is
    // pcm()[i] * PCM_SCALE in -1..1. Half the memory of floats (a song of
    // 93 s holds 16 MB), and finer than any of our songs needs: they are
    // mastered below full scale, so nothing clips. A clip loaded from a file
    // decodes on first use (a headless play never needs them), or at load
    // when a sound device is open (see decodeAtLoad).
    // Empty for a streamed clip.
    const std::vector<std::int16_t>& pcm() const;
    static constexpr float PCM_SCALE = 1.0f / 32768.0f;
    // A sample in -1..1 as 16-bit PCM (rounded to the nearest step, clipped).
    static std::int16_t toPcm(float sample);
    bool valid() const { return data_ != nullptr; }
    // Something to play: a clip with frames.
    bool playable() const { return data_ && data_->frames > 0; }
    long long frames() const { return data_ ? data_->frames : 0; }

    // A clip played from its file a piece at a time, never decoded whole: for
    // long clips that may never play, as the song list's previews.
    static Result<AudioClip> stream(std::string_view path);
    bool streamed() const { return data_ && data_->streamed; }
    bool sameClip(const AudioClip& other) const { return data_ == other.data_; }

    // Engine detail: reads a clip's frames in order from any position.
    class Reader {
    public:
        virtual ~Reader() = default;
        // Interleaved frames from `frame` on into `out`, as 16-bit PCM (the
        // same values as the clip decoded whole); the frames read (fewer at
        // the end, 0 on a failure).
        virtual long long read(long long frame, std::int16_t* out, long long frames) = 0;
    };
    // Opens the file of a streamed clip; null for any other clip.
    std::unique_ptr<Reader> openReader() const;

    // Set by a backend with a sound device, so no clip decodes on the audio
    // thread.
    static inline bool decodeAtLoad = false;

    AudioClip() = default;

private:
    struct Data {
        std::string path;
        std::string file;  // empty for generated clips
        int channels = 2;
        int sampleRate = 44100;
        long long frames = 0;
        bool streamed = false;
        mutable std::once_flag decoded;
        mutable std::vector<std::int16_t> pcm;
    };
    std::shared_ptr<const Data> data_;
};

class AudioMixerGroup {
public:
    // The settings of the group's effects, applied to every source played
    // through it.
    enum class Setting {
        // Key change as a factor on top of a source's pitch, made by a time
        // stretcher that keeps the tempo; 1 (the default) leaves the key to
        // the playback rate alone.
        PitchShift,
    };

    explicit AudioMixerGroup(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    float pitchShift() const { return pitchShift_; }
    void setPitchShift(float factor) { pitchShift_ = factor > 0.0f ? factor : 1.0f; }

    // Exposes a setting under a name of the game's choosing, so the game sets
    // it by that name (set up with the scene).
    void expose(std::string param, Setting setting) { exposed_[std::move(param)] = setting; }
    // Exposed parameters: an exposed name sets or reads its setting; any
    // other name is a plain value, and unknown names read as the fallback.
    void setFloat(const std::string& param, float value);
    float getFloat(const std::string& param, float fallback = 1.0f) const;

private:
    std::string name_;
    float pitchShift_ = 1.0f;
    std::unordered_map<std::string, Setting> exposed_;
    std::unordered_map<std::string, float> params_;
};

namespace Audio {
// How much later than the sound device plays a sound this player hears it
// (headphones, Bluetooth, a television), in seconds: the player's audio
// offset. Heard positions are that much earlier, so the game meets the beat
// the player hears. No effect without a sound device.
void setListenerDelay(double seconds);
double listenerDelay();
}  // namespace Audio

class AudioSource : public Component {
public:
    AudioSource();
    ~AudioSource() override;

    const AudioClip& clip() const { return clip_; }
    void setClip(AudioClip clip);
    float volume = 1.0f;
    float pitch = 1.0f;  // playback rate
    bool loop = false;
    std::shared_ptr<AudioMixerGroup> outputGroup;

    // Plays from the beginning.
    void play();
    // Plays from the beginning, `seconds` of game time from now: the sound
    // device has it ahead of time, so it starts on the moment, not a
    // device's buffer late. Playing (and time() 0) from the call on.
    void playDelayed(double seconds);
    void pause();
    // Goes on from where it paused.
    void unPause();
    void stop();
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Seconds into the clip of what is heard now.
    double time() const;
    // Moments of the clip (seconds, sorted) that are heard exactly on time
    // when it plays faster or slower in its own key (the song's notes):
    // there a time-stretcher starts afresh rather than cut into them.
    void setOnsets(std::vector<double> clipSeconds);
    const std::vector<double>& onsets() const { return onsets_; }
    void setTime(double seconds);

    // Engine detail: the playhead.
    struct Playhead;
    Playhead& playhead() const { return *playhead_; }

protected:
    void onDisable() override;

private:
    AudioClip clip_;
    std::vector<double> onsets_;
    bool paused_ = false;
    std::unique_ptr<Playhead> playhead_;
};

}  // namespace sc
