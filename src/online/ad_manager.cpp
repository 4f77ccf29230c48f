#include "online/ad_manager.h"

#include "platform/ads.h"
#include "platform/log.h"

namespace sc {

void AdManager::awake() {
    if (AdManager* first = Instance(); first && first != this) {
        gameObject().destroy();
        return;
    }
    instance_ = this;
    if (!gameObject().parent()) {
        gameObject().dontDestroyOnLoad();
    }
}

void AdManager::onDestroy() {
    if (instance_.get() == this) {
        instance_ = {};
    }
}

void AdManager::ShowRewardedAd() {
    AdService& ads = Ads::service();
    if (!ads.isRewardedAdReady(RewardedAdId)) {
        Log::debug("adverts: none ready for \"{}\"", rewardId);
        return;
    }
    ads.showRewardedAd(RewardedAdId);
}

}  // namespace sc
