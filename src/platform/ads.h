#pragma once
// The advert mediation service: rewarded videos, one ad unit at a time, and
// the flag that marks the player as a child. The game reaches it through
// Ads::service(); until a service is installed, no advert is ever ready.

#include <memory>
#include <string>

namespace sc {

class AdService {
public:
    virtual ~AdService() = default;

    virtual void setSdkKey(const std::string& /*key*/) {}
    virtual void setUserId(const std::string& /*id*/) {}
    virtual void initialize() {}
    // The player is a child: only ads fit for children, if any.
    virtual void setAgeRestricted(bool /*restricted*/) {}

    // Asks for a rewarded ad of this unit to be loaded.
    virtual void loadRewardedAd(const std::string& /*unit*/) {}
    virtual bool isRewardedAdReady(const std::string& /*unit*/) const { return false; }
    // Shows the loaded rewarded ad of this unit; nothing when none is ready.
    virtual void showRewardedAd(const std::string& /*unit*/) {}
};

namespace Ads {

// The installed service, or the built-in one that never has an advert.
AdService& service();
// Replaces the service (null: back to the built-in one).
void install(std::unique_ptr<AdService> service);

}  // namespace Ads

}  // namespace sc
