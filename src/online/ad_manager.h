#pragma once
// Rewarded adverts. Callers ask for an advert for an item (a coin reward, a
// song or a cat, with the adverts it needs to unlock). The player is told
// each outcome in a short message: no advert ready (and when to try again),
// an advert closed before its reward, and what an earned reward granted.
// Once an earned reward is saved the manager raises rewardGranted; the
// panels that show the item follow it (the manager knows no menu).
//
// The manager keeps one rewarded advert loaded or loading: it reloads at once
// after an advert was hidden or failed to display, and after a failed load
// waits 2^min(6, n) seconds of game time (n failures in a row: 2, 4, ... 64),
// a successful load resetting n. An earned reward changes the save, saves
// (every time, also when nothing changed) and refreshes the panel concerned.
// The advert service raises its events on the main thread.

#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/object.h"
#include "save/save_data.h"

namespace sc {

class AdManager : public Component {
public:
    static constexpr int MAX_RETRY_EXPONENT = 6;  // the delay stops growing at 64 s
    static constexpr const char* COIN_PREFIX = "coin";
    static constexpr const char* COIN_REWARD = "coin1000";
    static constexpr int COIN_REWARD_AMOUNT = 1000;

    // The one live manager, or null.
    static AdManager* Instance() { return instance_.get(); }

    // What the next earned reward grants: "coin1000", or a song or cat id.
    const std::string& rewardId() const { return rewardId_; }
    // Earned rewards the item rewardId needs before it unlocks.
    int adPrice() const { return adPrice_; }

    // Raised once an earned reward is saved: the item, and whether this
    // reward unlocked it.
    Event<const std::string&, bool> rewardGranted;

    // Setting: the rewarded ad unit used for every load, check and show
    // (read from the advert settings at creation).
    std::string RewardedAdId;

    // Shows the loaded rewarded advert for an item that unlocks after
    // `price` earned rewards, if one is ready; otherwise tells the player.
    void ShowRewardedAd(const std::string& item, int price);
    // The same for a coin reward: the price of an unlock is left as it was.
    void ShowRewardedAd(const std::string& item);
    // Asks the service for a rewarded advert.
    void LoadRewarded();
    // Subscribes the rewarded-advert handlers and makes the first load.
    void InitRewardedAd();

    // Consecutive failed loads.
    int retryCount() const { return _rewardedRetryCount; }
    // Seconds to wait before the next load after the n-th failure in a row.
    static double retryDelay(int n);

    // What one earned reward for `id` does to a record (step 3 of the
    // dispatch); true when it unlocked the item.
    static bool applyReward(SaveData& data, const std::string& id, int price);

protected:
    // The first manager becomes Instance and outlives scene loads, and
    // starts the advert service; a later copy destroys itself.
    void awake() override;
    void onDestroy() override;

private:
    void onLoadFailed();
    void onRewardReceived();
    void onHidden();
    // What the player is told when no advert is ready: when to try again.
    std::string notReadyMessage() const;

    static inline Ref<AdManager> instance_;
    std::string rewardId_;
    int adPrice_ = 0;
    int _rewardedRetryCount = 0;
    double retryAt_ = 0.0;          // game seconds of the next load after a failure
    bool showing_ = false;          // an advert is on screen
    bool rewardedShowing_ = false;  // the one on screen has paid its reward
    // The handlers on the service, removed when this manager goes.
    class AdService* subscribed_ = nullptr;
    std::vector<std::pair<int, unsigned long long>> handlers_;  // event slot, handler id
};

}  // namespace sc
