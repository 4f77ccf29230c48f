#include "menu/store_manager.h"

#include "online/ad_manager.h"
#include "platform/log.h"

namespace sc {

void StoreManager::OnGatherCoin() {
    // The price of an unlock is left as it was: a coin reward does not use it.
    if (AdManager* ads = AdManager::Instance()) {
        ads->ShowRewardedAd(COIN_REWARD);
    } else {
        Log::error("store: no advert manager");
    }
}

}  // namespace sc
