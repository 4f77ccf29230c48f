#pragma once
// The analytics service: named events with parameters. The facade reaches
// the service installed on the engine (Engine::services().analytics); with
// none installed an event goes to the debug log only.

#include <string>
#include <utility>
#include <vector>

namespace sc::Analytics {

using Parameters = std::vector<std::pair<std::string, std::string>>;

class Service {
public:
    virtual ~Service() = default;
    virtual void logEvent(const std::string& name, const Parameters& parameters) = 0;
};

void logEvent(const std::string& name, const Parameters& parameters = {});

}  // namespace sc::Analytics
