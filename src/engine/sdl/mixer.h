#pragma once
// The mixer of the sound device: every playing AudioSource is a voice, mixed
// into 44.1 kHz stereo float frames.
//
// Clock notes. What the player hears is the master clock of a play, so the
// mixer keeps, per voice, a short history of (output frame, clip seconds)
// pairs, one every 16 output frames. The frame being heard at a moment is
// the number of frames mixed, less the frames the device still holds (its
// latency), plus the frames played since the last buffer was taken, from an
// injected device clock, so the figure moves smoothly between callbacks. A
// source's heard time is the history read at that frame. The game asks at
// its own time: a frame's time is heard at the frame's start, a physics
// step's time a step's length earlier. A paused voice adds flat entries, so
// its heard time stops once the device has played what it held.
//
// A (re)started voice begins with the next frame mixed, which is heard a
// latency after the game started it; it starts that much further on, so its
// heard position is the game's from the first frame. A song started ahead
// of its moment (PlayDelayed) is silence until then, so it loses nothing.
//
// Callbacks come late or early by a millisecond or more (the device's thread
// is scheduled like any other), while the sound card plays its samples
// evenly. So the time of a buffer is not the clock at its callback but a
// delay-locked loop's estimate of it (a second-order filter of the callback
// times, 0.2 Hz wide once locked), which follows the device's true rate and ignores
// the jitter.
//
// A voice whose mixer group has a pitch shift other than 1 plays at tempo =
// pitch in key = pitch x shift, so pitch 1.5 with the shift at 1/1.5 plays
// 1.5 times faster in the original key. Where the key comes out as it was
// (the game's songs), our own grains play it (grain_stretch.h), centred on
// the line the heard positions follow and pinned to the song's notes and
// attacks. Any other key goes through SoundTouch, which holds tens of
// milliseconds of what it is fed and cuts, skips and cross-fades pieces of
// it, so no formula says which clip frame an output frame came from; the
// clip frame rides through it as one more channel instead, too faint to
// change its choices, and is read back from every output frame. Other
// voices are resampled linearly (pitch as playback rate).
//
// Threads: mix() runs on the device's thread; everything else on the main
// thread. One mutex guards the voices.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "engine/audio_internal.h"

namespace sc::detail {

class Mixer : public AudioOutput {
public:
    static constexpr int SAMPLE_RATE = 44100;  // frames per second
    static constexpr int CHANNELS = 2;

    Mixer();
    ~Mixer() override;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Makes this the output every AudioSource plays on (until destroyed).
    void install();

    // Fills frames x 2 interleaved floats with the next frames of every
    // playing voice. Device thread.
    void mix(float* out, int frames);

    // Copies volume, pitch, loop and the pitch shift of every playing source
    // to its voice. Main thread, once a frame.
    void sync();

    // Frames the device holds between taking a buffer and playing its end,
    // as given (tests); or measured from the device's callbacks: at least
    // its buffer, and all it asks for at once when it starts (a card fills
    // its queue first, then asks for one buffer a period).
    void setLatencyFrames(int frames);
    void measureLatency(int bufferFrames);
    int latencyFrames() const;
    // A steady clock in seconds for the time since the last buffer; without
    // one, the heard position moves in steps of one buffer.
    void setClock(std::function<double()> seconds);
    // The clock at the start of the frame the game is in: the game's frame
    // time is heard then, and a physics step's time that much earlier.
    // Without it, positions are read at the clock's now.
    void setFrameStart(double clockSeconds);
    // The song of a play: the playing source the song clock follows (else
    // the longest playing clip), with its heard and game-clock positions in
    // seconds of the clip.
    struct SongClock {
        const AudioSource* source = nullptr;
        double heard = 0.0;
        double game = 0.0;
        float pitch = 1.0f;
    };
    std::optional<SongClock> songClock() const;

    // AudioOutput.
    void sourceChanged(AudioSource& source) override;
    void sourceGone(AudioSource& source) override;
    double heardTime(const AudioSource& source) const override;

private:
    struct Voice;
    struct Stream;
    std::unique_ptr<Stream> startStream(const Voice& v, double clipFrame) const;
    bool pullFrame(Voice& v, Stream& st, float* frame, double& source);
    double noteFrom(const Voice& v, double clipFrame) const;
    void findNextNote(Voice& v, double outFrame) const;
    void mixGrains(Voice& v, float* out, int frames);
    void mixStretched(Voice& v, float* out, int frames);
    // Mutex held: the output frame heard at a time of the clock, and the
    // clock time the game is asking about.
    double hearingFrameAt(double clockSeconds) const;
    double queryClock() const;
    void mixVoice(Voice& v, float* out, int frames);

    mutable std::mutex mutex_;
    std::unordered_map<const AudioSource*, std::unique_ptr<Voice>> voices_;
    double framesMixed_ = 0.0;  // output frames since the mixer started
    int lastBufferFrames_ = 0;
    int latencyFrames_ = 0;
    bool measureLatency_ = false;
    int burstBuffers_ = 0;  // buffers taken at the start; -1 once measured
    double burstStart_ = 0.0;
    double frameStart_ = 0.0;
    bool frameStartSet_ = false;
    // Delay-locked loop: filtered clock seconds of the last buffer and of the
    // next one, and the filtered buffer period (seconds).
    double mixedAt_ = 0.0;
    double nextAt_ = 0.0;
    double period_ = 0.0;
    bool locked_ = false;
    long lockedBuffers_ = 0;
    void lockClock(double now, int frames);
    std::function<double()> clock_;
    bool installed_ = false;
};

}  // namespace sc::detail
