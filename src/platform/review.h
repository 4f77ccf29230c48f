#pragma once
// The in-app review flow: ask the store whether a review may be asked for,
// then launch the flow with what it answered. The facades reach the service
// installed on the engine (Engine::services().reviewFlow); with none
// installed every request fails with an error code.

#include <string>

#include "platform/routine.h"

namespace sc::ReviewFlow {

// What a review request hands back: 0 for no error, with the information
// that launching the flow needs.
struct ReviewInfo {
    int errorCode = 0;
    std::string info;
};

// An error code of a review flow that cannot be reached.
constexpr int ERROR_UNAVAILABLE = -1;

class Service {
public:
    virtual ~Service() = default;
    virtual Completion<ReviewInfo> requestReviewInfo() = 0;
    // Launches the flow; its outcome is the service's own business.
    virtual void launchReviewFlow(const ReviewInfo& info) = 0;
};

Completion<ReviewInfo> requestReviewInfo();
void launchReviewFlow(const ReviewInfo& info);

}  // namespace sc::ReviewFlow
