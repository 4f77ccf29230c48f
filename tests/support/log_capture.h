#pragma once
// Captures what the game logs, to check what a broken file reports. Attach
// it after the engine starts: an engine sets up the log anew.

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>

namespace sc::test {

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
        spdlog::default_logger()->sinks().push_back(sink_);
    }
    ~LogCapture() {
        auto& sinks = spdlog::default_logger()->sinks();
        std::erase(sinks, sink_);
    }
    std::string all() const {
        std::string out;
        for (const auto& line : sink_->last_formatted()) {
            out += line;
        }
        return out;
    }
    std::string errors() const {
        std::string out;
        for (const auto& line : sink_->last_formatted()) {
            if (line.find("error") != std::string::npos) {
                out += line;
            }
        }
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace sc::test
