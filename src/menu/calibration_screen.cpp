/*
 * Measures the player's delay by looping a bar of clicks with the listener delay at zero, storing
 * one error per tap, and reducing the full set to an offset. listen() opens a measurement and
 * stopListening() closes it; listening_ tells which state holds and whether offsetBefore_ still
 * has to be put back. update() feeds tap(), the last tap leads to showResult(), and accept() then
 * makes the found offset last.
 */
#include "menu/calibration_screen.h"

#include <cmath>
#include <numbers>

namespace sc {

namespace {

// Shows a term, in the player's language, with its parameters.
void say(const Ref<Text>& text, const char* term,
         std::initializer_list<std::pair<const char*, std::string>> params = {}) {
    if (!text) {
        return;
    }
    auto* localized = text->gameObject().getComponent<LocalizedText>();
    if (!localized) {
        localized = &text->gameObject().addComponent<LocalizedText>();
    }
    localized->term = term;
    for (const auto& [name, value] : params) {
        localized->setParameter(name, value);
    }
    localized->apply();
}

}  // namespace

AudioClip CalibrationScreen::clickTrack(double bpm, int beatsPerBar) {
    constexpr int RATE = 44100;
    // The tempo is held at 30 or more, so a zero or negative bpm cannot break the division. tap()
    // applies the same floor; the two must agree, or errors would be measured against the wrong
    // beat.
    const double beat = 60.0 / std::max(30.0, bpm);
    const auto frames = static_cast<std::size_t>(std::lround(beat * beatsPerBar * RATE));
    std::vector<float> s(frames, 0.0f);
    for (int b = 0; b < beatsPerBar; ++b) {
        // Each click is placed from the start of the bar, so rounding does not add up. At 120 bpm
        // a beat is 0.5 s: clicks at 0, 22050, 44100 and 66150 of 88200 frames.
        const auto at = static_cast<std::size_t>(std::lround(b * beat * RATE));
        const double hz = b == 0 ? 1760.0 : 1320.0;
        for (std::size_t i = 0; i < 1800 && at + i < frames; ++i) {
            s[at + i] = 0.6f * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / RATE) *
                                                  std::exp(-static_cast<double>(i) / 300.0));
        }
    }
    return AudioClip::fromSamples(std::move(s), 1, RATE, "clicks");
}

void CalibrationScreen::start() {
    Ref<CalibrationScreen> self(this);
    if (acceptButton) {
        acceptButton->onClick += [self] {
            if (self) self->accept();
        };
    }
    if (retryButton) {
        retryButton->onClick += [self] {
            if (self) self->retry();
        };
    }
    if (backButton) {
        backButton->onClick += [self] {
            if (self) self->back();
        };
    }
    // Built and shown at once, it had nothing to play when it was enabled.
    if (!clicks || !clicks->isPlaying()) {
        listen();
    }
}

// Shown (from the settings): a fresh measurement.
void CalibrationScreen::onEnable() { listen(); }

void CalibrationScreen::onDisable() { stopListening(); }

void CalibrationScreen::listen() {
    // A restart while already listening must not read the delay again: it would be the 0 set
    // below, and the player's own offset would be lost.
    if (!listening_) {
        offsetBefore_ = Audio::listenerDelay();
    }
    tapErrors_.clear();
    listening_ = true;
    listenedFrom_ = Time::frameCount();
    Audio::setListenerDelay(0.0);
    if (acceptButton) acceptButton->gameObject().setActive(false);
    if (retryButton) retryButton->gameObject().setActive(false);
    say(result, "");
    say(prompt, TAP_TERM, {{"left", std::to_string(TAPS)}});
    if (tempo) {
        // A tempo of zero or less keeps the old bpm. The clip is rebuilt when the tempo differs or
        // nothing playable is loaded yet.
        if (const double now = tempo(); now > 0.0 && (now != bpm || (clicks && !clicks->clip().playable()))) {
            bpm = now;
            if (clicks) clicks->setClip(clickTrack(bpm));
        }
    }
    if (clicks) {
        clicks->loop = true;
        clicks->play();
    }
}

// The offset in use comes back, unless one was accepted.
void CalibrationScreen::stopListening() {
    if (clicks) clicks->stop();
    // The flag makes a second call harmless, as when back() is followed by onDisable().
    if (listening_) {
        listening_ = false;
        Audio::setListenerDelay(offsetBefore_);
    }
}

void CalibrationScreen::update() {
    // Not the press that started it (Retry, or the button that showed it).
    if (listening_ && Time::frameCount() != listenedFrom_ &&
        (Input::pointerPressed() || Input::keyPressed(Key::Space) || Input::keyPressed(Key::Enter))) {
        tap();
    }
    if (Input::keyPressed(Key::Escape)) {
        back();
    }
}

void CalibrationScreen::tap() {
    if (!listening_ || !clicks) {
        return;
    }
    // Where the track is heard at this frame; the nearest click to it.
    tapErrors_.push_back(tapError(clicks->time(), 60.0 / std::max(30.0, bpm)));
    const int left = TAPS - static_cast<int>(tapErrors_.size());
    if (left > 0) {
        say(prompt, TAP_TERM, {{"left", std::to_string(left)}});
        return;
    }
    showResult();
}

void CalibrationScreen::showResult() {
    stopListening();
    found_ = calibrate(tapErrors_);
    // to_string writes the minus but no plus: 35 shows as "+35", -20 as "-20", 0 as "0".
    const std::string offset = (found_.offsetMs > 0 ? "+" : "") + std::to_string(found_.offsetMs);
    const std::string spread = std::to_string(static_cast<int>(std::lround(found_.spreadMs)));
    say(prompt, FOUND_TERM);
    say(result, RESULT_TERM, {{"offset", offset}, {"spread", spread}});
    if (acceptButton) acceptButton->gameObject().setActive(true);
    if (retryButton) retryButton->gameObject().setActive(true);
}

void CalibrationScreen::accept() {
    // During a retry found_ still holds the earlier result, so the listening_ test keeps that one
    // from being accepted.
    if (listening_ || found_.taps == 0) {
        return;
    }
    if (Status saved = AudioOffset::save(found_.offsetMs); !saved) {
        Log::error("audio offset: {}", saved.message());
    }
    AudioOffset::apply(found_.offsetMs);
    offsetBefore_ = Audio::listenerDelay();
    if (onAccepted) {
        onAccepted(found_.offsetMs);
    }
}

void CalibrationScreen::retry() { listen(); }

void CalibrationScreen::back() {
    stopListening();
    if (onBack) {
        onBack();
    }
}

}  // namespace sc
