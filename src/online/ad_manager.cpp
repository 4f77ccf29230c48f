/*
 * Runs rewarded adverts from request to saved reward. ShowRewardedAd notes the item and shows an
 * advert if one is ready; the service's events then drive the rest through the handlers that
 * InitRewardedAd subscribes. A reward event loads the save, applies the reward to it, saves it and
 * raises rewardGranted, while hidden and failed events lead to the next load. The item, price and
 * showing flags are shared between the request and these later events, so they describe one advert
 * at a time.
 */
#include "online/ad_manager.h"

#include <algorithm>
#include <cmath>

#include "online/ad_settings.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/sprites.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "save/coin_manager.h"
#include "save/data_manager.h"

namespace sc {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Stored beside each handler id, so onDestroy knows which event to remove it from.
enum EventSlot { LOADED, LOAD_FAILED, DISPLAY_FAILED, REWARD, HIDDEN };

// The shown name of a song or a cat: its term, or the id when it has none.
std::string shownName(const std::string& id) { return Localization::translate(id); }

// What an earned reward granted, in the player's words.
std::string rewardMessage(const SaveData& before, const SaveData& after, const std::string& id, int price,
                          bool unlocked) {
    if (after.coin != before.coin) {
        return Localization::format("ad_reward_coins", {std::to_string(after.coin - before.coin)});
    }
    // Tested before the count, because the reward that unlocks an item raises its count too.
    if (unlocked) {
        return Localization::format("ad_reward_unlocked", {shownName(id)});
    }
    if (after.adCount.get(id) != before.adCount.get(id)) {
        return Localization::format(
            "ad_reward_counted",
            {shownName(id), std::to_string(after.adCount.get(id)), std::to_string(price)});
    }
    return Localization::translate("ad_reward_nothing");
}

}  // namespace

// The clamp keeps the shift small however long the failures go on: n = 3 gives 8 s, n = 6 and n =
// 20 both give 64 s.
double AdManager::retryDelay(int n) { return static_cast<double>(1 << std::clamp(n, 0, MAX_RETRY_EXPONENT)); }

void AdManager::awake() {
    // A second manager leaves before it subscribes anything, and its onDestroy then returns early
    // because it is not the instance.
    if (AdManager* first = Instance(); first && first != this) {
        gameObject().destroy();
        return;
    }
    instance_ = this;
    if (!gameObject().parent()) {
        gameObject().dontDestroyOnLoad();
    }
    const AdSettings settings = AdSettings::load();
    // Needed before InitRewardedAd, whose first load already uses this id.
    RewardedAdId = settings.rewardedAdId;
    AdService& ads = Ads::service();
    ads.initialized += [] {};
    ads.setSdkKey(settings.sdkKey);
    ads.setUserId(settings.userId);
    ads.initialize();
    InitRewardedAd();
}

void AdManager::InitRewardedAd() {
    AdService& ads = Ads::service();
    // The service outlives this component: every handler checks it is still
    // there, and they are removed when it goes.
    Ref<AdManager> self(this);
    // Remembered so that onDestroy can tell whether the handler ids still belong to the current
    // service.
    subscribed_ = &ads;
    handlers_.push_back({LOADED, ads.rewardedAdLoaded.add([self](const std::string&, const AdInfo&) {
                             // The zero also stops notReadyMessage from naming a wait, since
                             // retryAt_ keeps its old value.
                             if (self) self->_rewardedRetryCount = 0;
                         })});
    handlers_.push_back(
        {LOAD_FAILED, ads.rewardedAdLoadFailed.add([self](const std::string&, const AdError&) {
             if (self) self->onLoadFailed();
         })});
    handlers_.push_back({DISPLAY_FAILED, ads.rewardedAdDisplayFailed.add(
                                             [self](const std::string&, const AdError&, const AdInfo&) {
                                                 if (self) self->LoadRewarded();
                                             })});
    handlers_.push_back(
        {REWARD, ads.rewardedAdReceivedReward.add([self](const std::string&, const AdReward&, const AdInfo&) {
             if (self) self->onRewardReceived();
         })});
    handlers_.push_back({HIDDEN, ads.rewardedAdHidden.add([self](const std::string&, const AdInfo&) {
                             if (self) self->onHidden();
                         })});
    LoadRewarded();
}

void AdManager::onDestroy() {
    if (instance_.get() != this) {
        return;
    }
    instance_ = {};
    AdService& ads = Ads::service();
    if (&ads != subscribed_) {
        return;  // that service is gone, and its handlers with it
    }
    for (const auto& [slot, id] : handlers_) {
        switch (slot) {
            case LOADED: ads.rewardedAdLoaded.remove(id); break;
            case LOAD_FAILED: ads.rewardedAdLoadFailed.remove(id); break;
            case DISPLAY_FAILED: ads.rewardedAdDisplayFailed.remove(id); break;
            case REWARD: ads.rewardedAdReceivedReward.remove(id); break;
            case HIDDEN: ads.rewardedAdHidden.remove(id); break;
        }
    }
    handlers_.clear();
}

void AdManager::LoadRewarded() { Ads::service().loadRewardedAd(RewardedAdId); }

void AdManager::onLoadFailed() {
    // Counted before the delay is worked out, so the first failure waits 2 s and the second 4 s.
    ++_rewardedRetryCount;
    const double delay = retryDelay(_rewardedRetryCount);
    retryAt_ = Time::time() + delay;
    Log::debug("adverts: load failed ({} in a row); again in {} s", _rewardedRetryCount, delay);
    invoke([this] { LoadRewarded(); }, delay);
}

void AdManager::ShowRewardedAd(const std::string& item, int price) {
    // Only this overload sets the price; the other one leaves the last price standing.
    adPrice_ = price;
    ShowRewardedAd(item);
}

void AdManager::ShowRewardedAd(const std::string& item) {
    rewardId_ = item;
    AdService& ads = Ads::service();
    if (!ads.isRewardedAdReady(RewardedAdId)) {
        Log::debug("adverts: none ready for \"{}\"", rewardId_);
        Toast::post(notReadyMessage());
        return;
    }
    // Both flags are set before the advert is shown, so an event raised during that call already
    // finds them right.
    showing_ = true;
    rewardedShowing_ = false;
    ads.showRewardedAd(RewardedAdId);
}

std::string AdManager::notReadyMessage() const {
    const double wait = retryAt_ - Time::time();
    if (_rewardedRetryCount > 0 && wait > 0.0) {
        // Rounded up, so 2.3 s left reads as 3 and a wait that is still running never reads as 0.
        return Localization::format("ad_not_ready_in", {std::to_string(static_cast<int>(std::ceil(wait)))});
    }
    return Localization::translate("ad_not_ready");
}

void AdManager::onHidden() {
    // A reward that came while the advert was up has set rewardedShowing_, and then the
    // early-close message is left out.
    if (showing_ && !rewardedShowing_) {
        Toast::post(Localization::translate("ad_closed_early"));
    }
    showing_ = false;
    LoadRewarded();
}

// Works on the given record alone and leaves saving to the caller. With a price of 3, the first
// reward stores a count of 1, the second makes it 2, and the third reaches 3, adds the item and
// returns true.
bool AdManager::applyReward(SaveData& data, const std::string& id, int price) {
    if (startsWith(id, COIN_PREFIX)) {
        if (id == COIN_REWARD) {
            data.coin = addCoins(data.coin, COIN_REWARD_AMOUNT);
        }
        // An id with the coin prefix stops here whether or not it granted coins, so it never gets
        // an advert count or becomes an owned item.
        return false;
    }
    // An owned item changes nothing, not even its count, so it cannot be added twice.
    if (data.owns(id)) {
        return false;
    }
    if (!data.adCount.contains(id)) {
        // The first earned reward never unlocks: every price is at least 3.
        data.adCount.set(id, 1);
        return false;
    }
    const int count = data.adCount.get(id) + 1;
    data.adCount.set(id, count);
    if (count < price) {
        return false;
    }
    data.items.push_back(id);
    return true;
}

void AdManager::onRewardReceived() {
    DataManager* dm = DataManager::Instance();
    if (!dm) {
        Log::error("adverts: a reward for \"{}\" came with no data manager to save it", rewardId_);
        return;
    }
    // Copies, because a rewardGranted listener may ask for another advert, which overwrites the
    // members while the event is still being raised.
    const std::string id = rewardId_;
    const int price = adPrice_;
    rewardedShowing_ = true;
    SaveData data = dm->Load();
    // Kept unchanged so that rewardMessage can tell what was granted by comparing the two records.
    const SaveData before = data;
    const bool unlocked = applyReward(data, id, price);
    Toast::post(rewardMessage(before, data, id, price, unlocked));
    if (unlocked) {
        Analytics::logEvent(Analytics::EVENT_GET_CHARACTER, Analytics::PARAM_ID, id);
    }
    // Saved before the coin refresh and the event, so whoever loads the record in response finds
    // the reward in it.
    dm->Save(data);
    if (startsWith(id, COIN_PREFIX)) {
        CoinManager::UpdateCoin();
    }
    rewardGranted.invoke(id, unlocked);
}

}  // namespace sc
