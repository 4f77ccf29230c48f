#pragma once
// A faster or slower song in its own key, with its timing known.
//
// Design note. The song is played as a chain of pieces ("grains") of some
// tens of milliseconds, each a plain copy of the song at its own pace,
// cross-faded into the next over OVERLAP frames, while the line (the clip
// frame due at each output frame) runs at the playback speed: at 2x a
// grain covers 40 ms of output and the line moves on 80 ms of song, so half
// of the song is skipped between grains. This is what a time-stretcher such
// as SoundTouch does; we do it ourselves for its timing. SoundTouch starts
// each piece where the last one ended plus a skip, so its sound lags the
// line by some milliseconds that depend on the speed and on where a stream
// started: everything between two restarts came late. Here each grain is
// centred on the line (its middle frame is the line's), so what lies
// between notes is heard around the line, early at a grain's start and late
// at its end, never late on average. Where a grain begins, it is moved
// within SEEK frames of that centre to where it best continues the sound of
// the grain before it, so held tones do not beat at the cross-fade.
//
// A note of the song (AudioSource::setOnsets), and any other attack the
// song has (a drum, a hat: a sudden rise of its sharp sound, found ahead
// of the line as it plays), is never cut into: a grain is pinned to it, so the note's frame is played exactly
// when the line is there, and the grain has taken over PRE_NOTE frames before it. The grain before it plays
// the song up to its fade and is silent from the note's frame on, so no note sounds early or twice. A start
// from silence (a delayed start) begins with a grain pinned to the clip's first frame.

#include <functional>
#include <limits>
#include <vector>

namespace sc::detail {

class GrainStretch {
public:
    // One channel of a clip frame; silence outside the clip (a looping clip
    // wraps).
    using Sampler = std::function<float(long long frame, int channel)>;
    // The first note at or after an output frame on the line: its clip and
    // output frames, or infinities when none is left.
    struct Note {
        double clip = std::numeric_limits<double>::infinity();
        double out = std::numeric_limits<double>::infinity();
    };
    using NoteAfter = std::function<Note(double outFrame)>;

    static constexpr int OVERLAP = 353;  // output frames of a cross-fade (8 ms)
    static constexpr int PRE_NOTE = 88;  // a note's grain has taken over 2 ms before the note

    // pace: clip frames per output frame at the clip's own speed (its rate
    // over the device's); channels: of the output.
    GrainStretch(double pace, int channels);

    // The line: clip frame `clip` is due at output frame `out`, on at
    // `step` clip frames an output frame. A new line is taken up by the next
    // grain that has not started to fade in.
    void setLine(double out, double clip, double step);
    double lineAt(double out) const { return lineClip_ + (out - lineOut_) * lineStep_; }
    // Starts afresh at output frame `out`, playing clip frame `clip` there
    // and on from it, at once (no fade); silence before.
    void start(double out, double clip);

    // The next output frame into `frame` (one float a channel).
    void pull(double out, float* frame, const Sampler& sample, const NoteAfter& noteAfter);

private:
    struct Grain {
        double out = 0.0;   // output frame where it starts (its fade in begins)
        double clip = 0.0;  // clip frame it plays at `out`
        double fade = 0.0;  // frames of its fade in
        // Silent from this clip frame on: the note the next grain is pinned to.
        double stopAt = std::numeric_limits<double>::infinity();
    };
    void plan(const Sampler& sample, const NoteAfter& noteAfter);
    double seek(double target, double lowest, double highest, double at, const Sampler& sample) const;
    void read(const Grain& g, double out, float* frame, const Sampler& sample) const;
    // The first attack of the song at or after a clip frame, searched up to
    // `horizon`; infinity if none.
    double attackFrom(double clipFrame, double horizon, const Sampler& sample);
    double blockEnergy(double firstFrame, const Sampler& sample) const;

    double pace_;
    int channels_;
    double lineOut_ = 0.0;
    double lineClip_ = 0.0;
    double lineStep_ = 1.0;
    int grainFrames_ = 0;  // output frames of a grain at this speed
    int seekFrames_ = 0;   // clip frames a grain may move either side of its centre
    Grain current_;
    Grain next_;
    bool planned_ = false;
    bool replan_ = false;
    double pinnedClip_ =
        -std::numeric_limits<double>::infinity();  // clip frame of the last pinned grain's moment
    // The search for attacks: blocks up to scannedTo_ (clip frames) are
    // done, the three last energies kept, attacks found and not yet passed.
    double scannedTo_ = -std::numeric_limits<double>::infinity();
    double energy1_ = 0.0;
    double energy2_ = 0.0;
    double energy3_ = 0.0;
    double lastAttack_ = -std::numeric_limits<double>::infinity();
    std::vector<double> attacks_;
};

}  // namespace sc::detail
