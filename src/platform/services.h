#pragma once
// Bootstrap of the hosted services (database, analytics, ...): a check of
// their dependencies, then bringing them up. The local build has every
// dependency on board; a networked build may have to fetch or fix some.

#include <functional>
#include <memory>

#include "platform/routine.h"

namespace sc {

namespace Database {
class Service;
}
namespace GamesService {
class Service;
}
namespace ReviewFlow {
class Service;
}
class AdService;
class AnalyticsService;

// The hosted services the game reaches, installed on the engine like its
// backend: Engine::current().services(). The app installs the embedded
// defaults; a test installs fakes. An empty slot is a service that is not
// there: its facade fails or does nothing, as each header says.
struct ServiceSet {
    std::shared_ptr<Database::Service> database;
    std::shared_ptr<GamesService::Service> gamesService;
    std::shared_ptr<ReviewFlow::Service> reviewFlow;
    // Adverts and analytics: when empty, their facades use the embedded
    // defaults (platform/ads.h, platform/analytics.h).
    std::shared_ptr<AdService> ads;
    std::shared_ptr<AnalyticsService> analytics;
};

}  // namespace sc

namespace sc::Services {

// Status of a check in which every dependency is available.
constexpr int DEPENDENCIES_AVAILABLE = 0;

// Checks and, where it can, fixes what the services depend on, in the
// background. The continuation, when given, runs on the worker thread that
// finishes the check, with the status: it must not touch scene objects.
Completion<int> checkAndFixDependencies(std::function<void(int status)> continuation = {});

// Obtains the services' default app instance, which brings them up. Safe from
// any thread; only the first call does anything.
void bringUp();
bool isUp();

}  // namespace sc::Services
