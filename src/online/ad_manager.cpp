#include "online/ad_manager.h"

#include <algorithm>

#include "menu/character_manager.h"
#include "menu/song_manager.h"
#include "online/ad_settings.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/sprites.h"
#include "platform/ui.h"
#include "save/coin_manager.h"
#include "save/data_manager.h"

namespace sc {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

enum EventSlot { LOADED, LOAD_FAILED, DISPLAY_FAILED, REWARD, HIDDEN };

}  // namespace

double AdManager::retryDelay(int n) { return static_cast<double>(1 << std::clamp(n, 0, MAX_RETRY_EXPONENT)); }

void AdManager::awake() {
    if (AdManager* first = Instance(); first && first != this) {
        gameObject().destroy();
        return;
    }
    instance_ = this;
    if (!gameObject().parent()) {
        gameObject().dontDestroyOnLoad();
    }
    const AdSettings settings = AdSettings::load();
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
    subscribed_ = &ads;
    handlers_.push_back({LOADED, ads.rewardedAdLoaded.add([self](const std::string&, const AdInfo&) {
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
                             if (self) self->LoadRewarded();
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
    ++_rewardedRetryCount;
    const double delay = retryDelay(_rewardedRetryCount);
    Log::debug("adverts: load failed ({} in a row); again in {} s", _rewardedRetryCount, delay);
    invoke([this] { LoadRewarded(); }, delay);
}

void AdManager::ShowRewardedAd() {
    AdService& ads = Ads::service();
    if (!ads.isRewardedAdReady(RewardedAdId)) {
        Log::debug("adverts: none ready for \"{}\"", rewardId);
        return;
    }
    ads.showRewardedAd(RewardedAdId);
}

bool AdManager::applyReward(SaveData& data, const std::string& id, int price) {
    if (startsWith(id, COIN_PREFIX)) {
        if (id == COIN_REWARD) {
            data.coin = addCoins(data.coin, COIN_REWARD_AMOUNT);
        }
        return false;
    }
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
        Log::error("adverts: a reward for \"{}\" came with no data manager to save it", rewardId);
        return;
    }
    const std::string id = rewardId;
    SaveData data = dm->Load();
    if (applyReward(data, id, adPrice)) {
        Analytics::logEvent(Analytics::EVENT_GET_CHARACTER, Analytics::PARAM_ID, id);
        if (startsWith(id, "c_") || startsWith(id, "t_")) {
            showNewCatOverlay(id);
        }
    }
    dm->Save(data);
    if (startsWith(id, COIN_PREFIX)) {
        CoinManager::UpdateCoin();
    } else if (startsWith(id, "s_")) {
        SongManager::UpdateButtons();
    } else if (startsWith(id, "c_") || startsWith(id, "t_")) {
        CharacterManager::UpdateButtons();
    }
}

void AdManager::showNewCatOverlay(const std::string& id) {
    if (CharacterManager::NewCatOverlay) {
        CharacterManager::ShowNewCat(id);  // the panel's gift box, closed
        return;
    }
    GameObject* overlay = nullptr;
    for (int i = 0; i < SceneManager::sceneCount() && !overlay; ++i) {
        overlay = SceneManager::sceneAt(i)->findObject(NEW_CAT_OVERLAY);
    }
    if (!overlay) {
        Log::error("adverts: no \"{}\" to show {} in", NEW_CAT_OVERLAY, id);
        return;
    }
    overlay->setActive(true);
    GameObject* opened = overlay->findDescendant("Opened");
    GameObject* imageObject = opened ? opened->findDescendant("Image") : nullptr;
    Image* image = imageObject ? imageObject->getComponent<Image>() : nullptr;
    if (!image) {
        Log::error("adverts: the overlay has no \"Opened\" with an \"Image\"");
        return;
    }
    const bool catcher = startsWith(id, "c_");
    const std::string path = std::string("Skin/") + (catcher ? "Catcher/" : "Thrower/") + id;
    auto library = SpriteLibrary::load(path);
    if (!library) {
        Log::error("adverts: {}", library.error());
    } else {
        image->sprite = library.value().getSprite(catcher ? "no_basket" : "idle", "0");
    }
    imageObject->setSize(catcher ? Vec2{168, 200} : Vec2{200, 200});
}

}  // namespace sc
