#include "services/default_services.h"

#include "platform/analytics.h"
#include "platform/files.h"
#include "platform/log.h"
#include "services/local_profile.h"
#include "services/memory_database.h"

namespace sc::services {

namespace {

// Analytics of a game on its own: events go to the log.
class LogAnalytics final : public Analytics::Service {
public:
    void logEvent(const std::string& name, const Analytics::Parameters& parameters) override {
        std::string line = name;
        for (const auto& [k, v] : parameters) {
            line += " " + k + "=" + v;
        }
        Log::info("analytics: {}", line);
    }
};

}  // namespace

void installDefaultServices(Engine& engine) {
    ServiceSet& s = engine.services();
    if (!s.database) {
        s.database = std::make_shared<MemoryDatabase>();
    }
    if (!s.gamesService) {
        s.gamesService = std::make_shared<LocalProfile>(Files::dataFolder());
    }
    if (!s.analytics) {
        s.analytics = std::make_shared<LogAnalytics>();
    }
}

}  // namespace sc::services
