#pragma once
// Analytics: named events with one text parameter. Logging never blocks a
// frame: events are buffered and written in the background. The embedded
// default appends them as JSON lines to "analytics.jsonl" in the data folder:
//   {"time":"2026-12-30T05:16:10Z","event":"get_character","params":{"id":"t_kuro"}}

#include <memory>
#include <string>

namespace sc {

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    // Safe from any thread; returns at once.
    virtual void logEvent(const std::string& name, const std::string& parameter,
                          const std::string& value) = 0;
    // Waits until every event logged so far has been written.
    virtual void flush() = 0;
};

namespace Analytics {

// Events logged by the game.
constexpr const char* EVENT_GET_CHARACTER = "get_character";
constexpr const char* PARAM_ID = "id";

void logEvent(const std::string& name, const std::string& parameter, const std::string& value);
// Writes out what is buffered; the app calls it on exit.
void flush();

// The installed service; the embedded file writer unless another was
// installed.
AnalyticsService& service();
// Replaces the service (flushing the old one); null puts the default back.
void install(std::unique_ptr<AnalyticsService> service);

}  // namespace Analytics

}  // namespace sc
