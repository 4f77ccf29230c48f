#include "menu/calibration_screen.h"

#include <cmath>
#include <numbers>

namespace sc {

AudioClip CalibrationScreen::clickTrack(double bpm, int beatsPerBar) {
    constexpr int RATE = 44100;
    const double beat = 60.0 / std::max(30.0, bpm);
    const auto frames = static_cast<std::size_t>(std::lround(beat * beatsPerBar * RATE));
    std::vector<float> s(frames, 0.0f);
    for (int b = 0; b < beatsPerBar; ++b) {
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
    offsetBefore_ = Audio::listenerDelay();
    if (acceptButton) {
        acceptButton->onClick += [self = Ref<CalibrationScreen>(this)] {
            if (self) self->accept();
        };
    }
    if (retryButton) {
        retryButton->onClick += [self = Ref<CalibrationScreen>(this)] {
            if (self) self->retry();
        };
    }
    listen();
}

void CalibrationScreen::listen() {
    tapErrors_.clear();
    listening_ = true;
    listenedFrom_ = Time::frameCount();
    Audio::setListenerDelay(0.0);
    if (acceptButton) acceptButton->gameObject().setActive(false);
    if (retryButton) retryButton->gameObject().setActive(false);
    if (result) result->setText("");
    if (prompt) prompt->setText("Tap on every click\n" + std::to_string(TAPS) + " to go");
    if (clicks) {
        clicks->loop = true;
        clicks->play();
    }
}

void CalibrationScreen::update() {
    // Not the press that started it (Retry).
    if (listening_ && Time::frameCount() != listenedFrom_ &&
        (Input::pointerPressed() || Input::keyPressed(Key::Space) || Input::keyPressed(Key::Enter))) {
        tap();
    }
    if (Input::keyPressed(Key::Escape) && Engine::exists()) {
        Engine::current().quit();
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
        if (prompt) prompt->setText("Tap on every click\n" + std::to_string(left) + " to go");
        return;
    }
    showResult();
}

void CalibrationScreen::showResult() {
    listening_ = false;
    if (clicks) clicks->stop();
    found_ = calibrate(tapErrors_);
    if (prompt) prompt->setText("Your audio offset");
    if (result) {
        const std::string sign = found_.offsetMs > 0 ? "+" : "";
        result->setText(sign + std::to_string(found_.offsetMs) + " ms\nspread " +
                        std::to_string(static_cast<int>(std::lround(found_.spreadMs))) + " ms");
    }
    if (acceptButton) acceptButton->gameObject().setActive(true);
    if (retryButton) retryButton->gameObject().setActive(true);
}

void CalibrationScreen::accept() {
    if (listening_) {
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

void CalibrationScreen::onDestroy() {
    if (listening_) {
        Audio::setListenerDelay(offsetBefore_);
    }
}

}  // namespace sc
