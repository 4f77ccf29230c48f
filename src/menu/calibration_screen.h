#pragma once
// The calibration screen: a steady click track at the current song's tempo;
// the player taps (or presses Space) on every click they hear. After
// TAPS taps the screen shows the offset (the median of the taps' distances
// from their clicks) with the spread, and the player accepts it (saved and
// used from then on) or tries again. While it listens, the offset in use is
// set aside, so the taps measure the whole way from the device to the ear.
// It listens afresh each time it is shown; hiding it (or Back, or the back
// key) leaves the offset as it was.

#include <vector>

#include "menu/audio_offset.h"
#include "platform/engine.h"

namespace sc {

class CalibrationScreen : public Component {
public:
    static constexpr int TAPS = 16;
    // Localisation terms of its texts; "{[left]}", "{[offset]}" and
    // "{[spread]}" are filled in.
    static constexpr const char* TAP_TERM = "calibration_tap";
    static constexpr const char* FOUND_TERM = "calibration_found";
    static constexpr const char* RESULT_TERM = "calibration_result";

    Ref<AudioSource> clicks;  // loops the click track
    Ref<Text> prompt;
    Ref<Text> result;
    Ref<Button> acceptButton;
    Ref<Button> retryButton;
    Ref<Button> backButton;
    double bpm = 120.0;
    // The tempo to click at, asked each time the screen listens (the song
    // the player plays now); without it `bpm` stays.
    std::function<double()> tempo;
    // Called once the player accepts, after the offset is saved.
    std::function<void(int offsetMs)> onAccepted;
    // Back or the back key: the player leaves without a new offset.
    std::function<void()> onBack;

    const std::vector<double>& tapErrors() const { return tapErrors_; }
    // A tap now (pointer or key).
    void tap();
    void accept();
    void retry();
    void back();

    // One bar of clicks at the tempo, the first of each bar higher.
    static AudioClip clickTrack(double bpm, int beatsPerBar = 4);

protected:
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    void listen();
    void stopListening();
    void showResult();
    std::vector<double> tapErrors_;
    Calibration found_;
    bool listening_ = false;
    long long listenedFrom_ = -1;
    double offsetBefore_ = 0.0;
};

}  // namespace sc
