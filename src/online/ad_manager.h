#pragma once
// Rewarded adverts. Callers say what the next earned reward grants through
// rewardId (and adPrice, the adverts an item needs) and then ask for an
// advert; when none is ready nothing happens, silently.

#include <string>

#include "platform/object.h"

namespace sc {

class AdManager : public Component {
public:
    // The one live manager, or null.
    static AdManager* Instance() { return instance_.get(); }

    // What the next earned reward grants: "coin1000", or a song or cat id.
    static inline std::string rewardId;
    // Earned rewards the item rewardId needs before it unlocks.
    static inline int adPrice = 0;

    // Setting: the rewarded ad unit used for every load, check and show.
    std::string RewardedAdId = "0000000000000000";

    // Shows the loaded rewarded advert if one is ready; otherwise nothing.
    void ShowRewardedAd();

protected:
    // The first manager becomes Instance and outlives scene loads; a later
    // copy destroys itself.
    void awake() override;
    void onDestroy() override;

private:
    static inline Ref<AdManager> instance_;
};

}  // namespace sc
