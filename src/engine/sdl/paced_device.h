#pragma once
// A sound device of our own, for measuring what the player hears: a thread
// takes buffers from the mixer on a steady real-time schedule, as a sound
// card's own clock would, and keeps everything it takes. Like a card with a
// queue, it takes `queued` buffers at once when it starts and then one each
// period, so buffer k is heard from startedAt() + k periods on, whenever its
// callback ran. Not a device for play: nothing reaches the speakers.

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace sc {
class Engine;
}

namespace sc::detail {

class Mixer;

class PacedDevice {
public:
    PacedDevice(Mixer& mixer, int bufferFrames, int queued, std::function<double()> clock);
    ~PacedDevice();
    PacedDevice(const PacedDevice&) = delete;
    PacedDevice& operator=(const PacedDevice&) = delete;

    void start();
    // Stops the thread; the recording is complete when this returns.
    void stop();

    int bufferFrames() const { return bufferFrames_; }
    int queued() const { return queued_; }
    // Clock seconds at which the first recorded frame is heard.
    double startedAt() const { return startedAt_; }
    // Buffers taken later than the moment they should have started playing.
    long lateBuffers() const { return late_; }
    // The mixed output, 44.1 kHz stereo interleaved; read after stop().
    const std::vector<float>& recording() const { return recording_; }

private:
    void run();

    Mixer& mixer_;
    int bufferFrames_;
    int queued_;
    std::function<double()> clock_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    double startedAt_ = 0.0;
    long late_ = 0;
    std::vector<float> recording_;
};

// The recorded device of the engine's window (WindowOptions::recordedAudio);
// null without one.
PacedDevice* pacedDevice(const Engine& engine);

// For measurements: called by the windowed loop after each frame, with the
// loop clock's seconds at the frame's start and when its picture was shown.
std::function<void(double startSeconds, double shownSeconds)>& frameObserver();

}  // namespace sc::detail
