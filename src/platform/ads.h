#pragma once
// The advert mediation service: rewarded adverts and the age-restricted flag.
//
// The game talks to one installed AdService. Its events are raised on the main
// thread, from the frame loop, so a handler may touch the save and scene
// objects. The embedded default is a simulated network of our own (house
// advert cards drawn full screen, with a countdown and a close control; fill
// and failures from a config file in the data folder); tests install fakes.
//
// Contract of a rewarded advert, per ad unit:
//   loadRewardedAd     -> later rewardedAdLoaded, or rewardedAdLoadFailed
//   isRewardedAdReady  -> true between loaded and show
//   showRewardedAd     -> rewardedAdDisplayFailed, or the advert shows; then
//                         rewardedAdReceivedReward when it was watched to the
//                         end, and rewardedAdHidden when it goes (watched or
//                         closed early). A shown advert is used up.
// Showing while nothing is ready raises rewardedAdDisplayFailed.

#include <memory>
#include <string>

#include "platform/event.h"

namespace sc {

struct AdInfo {
    std::string adUnitId;
    std::string networkName;
    std::string creativeId;  // which card was shown
};

struct AdError {
    int code = 0;  // one of the codes below
    std::string message;

    static constexpr int NO_FILL = 204;
    static constexpr int TIMEOUT = -1001;
    static constexpr int NOT_READY = -24;
    static constexpr int DISPLAY_FAILED = -23;
    static constexpr int NOT_INITIALIZED = -5;
};

struct AdReward {
    std::string label;
    int amount = 0;
};

class AdService {
public:
    virtual ~AdService() = default;

    // Secrets: an implementation keeps them to itself and never logs them.
    virtual void setSdkKey(const std::string& sdkKey) = 0;
    virtual void setUserId(const std::string& userId) = 0;
    // Starts the service; raises initialized once it is up.
    virtual void initialize() = 0;
    virtual bool isInitialized() const = 0;

    virtual void loadRewardedAd(const std::string& adUnitId) = 0;
    virtual bool isRewardedAdReady(const std::string& adUnitId) const = 0;
    virtual void showRewardedAd(const std::string& adUnitId) = 0;

    // Children: adverts show no personalised content.
    virtual void setIsAgeRestrictedUser(bool restricted) = 0;
    virtual bool isAgeRestrictedUser() const = 0;

    Event<> initialized;
    Event<const std::string& /*adUnitId*/, const AdInfo&> rewardedAdLoaded;
    Event<const std::string& /*adUnitId*/, const AdError&> rewardedAdLoadFailed;
    Event<const std::string& /*adUnitId*/, const AdError&, const AdInfo&> rewardedAdDisplayFailed;
    Event<const std::string& /*adUnitId*/, const AdReward&, const AdInfo&> rewardedAdReceivedReward;
    Event<const std::string& /*adUnitId*/, const AdInfo&> rewardedAdHidden;
};

namespace Ads {

// The installed service; the embedded simulated one unless another was
// installed. Main thread only.
AdService& service();
// Replaces the service (tests install fakes). Null puts the default back,
// made afresh on next use.
void install(std::unique_ptr<AdService> service);

}  // namespace Ads

}  // namespace sc
