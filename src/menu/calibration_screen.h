#pragma once
// The calibration screen: a steady click track at the current song's tempo;
// the player taps (or presses Space) on every click they hear. After
// TAPS taps the screen shows the offset (the median of the taps' distances
// from their clicks) with the spread, and the player accepts it (saved and
// used from then on) or tries again. While it listens, the offset in use is
// set aside, so the taps measure the whole way from the device to the ear.

#include <vector>

#include "menu/audio_offset.h"
#include "platform/engine.h"

namespace sc {

class CalibrationScreen : public Component {
public:
    static constexpr int TAPS = 16;

    Ref<AudioSource> clicks;  // loops the click track
    Ref<Text> prompt;
    Ref<Text> result;
    Ref<Button> acceptButton;
    Ref<Button> retryButton;
    double bpm = 120.0;
    // Called once the player accepts, after the offset is saved.
    std::function<void(int offsetMs)> onAccepted;

    const std::vector<double>& tapErrors() const { return tapErrors_; }
    // A tap now (pointer or key).
    void tap();
    void accept();
    void retry();

    // One bar of clicks at the tempo, the first of each bar higher.
    static AudioClip clickTrack(double bpm, int beatsPerBar = 4);

protected:
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void listen();
    void showResult();
    std::vector<double> tapErrors_;
    Calibration found_;
    bool listening_ = false;
    long long listenedFrom_ = -1;
    double offsetBefore_ = 0.0;
};

}  // namespace sc
