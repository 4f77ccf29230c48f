/*
 * Plays the part of a sound card: a thread pulls fixed-size buffers from the mixer at the pace of
 * the given clock and appends them to a recording. The thread runs from start() until stop() or
 * the destructor joins it.
 */
#include "engine/sdl/paced_device.h"

#include <chrono>

#include "engine/sdl/mixer.h"

namespace sc::detail {

PacedDevice::PacedDevice(Mixer& mixer, int bufferFrames, int queued, std::function<double()> clock)
    : mixer_(mixer), bufferFrames_(std::max(16, bufferFrames)), queued_(std::max(1, queued)),
      clock_(std::move(clock)) {}

PacedDevice::~PacedDevice() { stop(); }

void PacedDevice::start() {
    if (running_.exchange(true)) {
        return;
    }
    // Room for 240 seconds of stereo, so appending up to that length does not reallocate on the
    // paced thread.
    recording_.reserve(static_cast<std::size_t>(Mixer::SAMPLE_RATE) * Mixer::CHANNELS * 240);
    thread_ = std::thread([this] { run(); });
}

void PacedDevice::stop() {
    running_ = false;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PacedDevice::run() {
    const double period = static_cast<double>(bufferFrames_) / Mixer::SAMPLE_RATE;
    std::vector<float> buffer(static_cast<std::size_t>(bufferFrames_) * Mixer::CHANNELS);
    startedAt_ = clock_();
    for (long k = 0; running_; ++k) {
        // Buffer k plays from startedAt + k periods; it is taken when the
        // card has room for it, `queued` buffers before.
        const double due = startedAt_ + static_cast<double>(k - queued_ + 1) * period;
        // With queued_ at 3, buffers 0 to 2 are due at once and buffer 3 one period after the
        // start. A sleep can overshoot, so it aims 0.7 ms early and the loop spins through the
        // rest.
        for (double left = due - clock_(); left > 0.0; left = due - clock_()) {
            if (left > 0.001) {
                std::this_thread::sleep_for(std::chrono::duration<double>(left - 0.0007));
            }
        }
        if (clock_() > startedAt_ + static_cast<double>(k) * period) {
            ++late_;
        }
        mixer_.mix(buffer.data(), bufferFrames_);
        recording_.insert(recording_.end(), buffer.begin(), buffer.end());
    }
}

}  // namespace sc::detail
