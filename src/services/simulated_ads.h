#pragma once
// The simulated advert network behind platform/ads.h: the game has no advert
// network on the desktop, so a rewarded "advert" is one of our own house
// cards (a cat of the collection, a song of the shop) drawn full screen with
// a countdown and a close control. Closing it before the end grants nothing;
// watching to the end raises the reward, then hidden.
//
// Fill and failures come from "ads.json" in the data folder, so the game's
// retry and back-off run real paths:
//   {"fillRate": 0.9,            share of loads that fill (0..1)
//    "loadDelaySeconds": 1.0,    real seconds a load takes
//    "cardSeconds": 5,           length of a card's countdown
//    "seed": 7,                  of the fill draws (0: from the clock)
//    "loads": ["noFill", "timeout", "fill"],        scripted outcomes of the
//    "shows": ["watch", "close", "displayFail"]}    next loads and shows
// A scripted show of "watch" or "close" plays itself out; once the script is
// used up, loads follow the fill rate and the player decides each card.
// Bad entries are named in the log and left at their defaults.

#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>

#include "platform/ads.h"
#include "platform/object.h"
#include "platform/routine.h"

namespace sc {

class SimulatedAds final : public AdService {
public:
    enum class Load { Fill, NoFill, Timeout };
    enum class Show { Player, Watch, Close, DisplayFail };

    struct Config {
        double fillRate = 1.0;
        double loadDelaySeconds = 1.0;
        double cardSeconds = 5.0;
        unsigned long long seed = 0;
        std::deque<Load> loads;
        std::deque<Show> shows;
    };

    static constexpr const char* CONFIG_FILE = "ads.json";
    static constexpr const char* CARD_NAME = "AdvertCard";
    static constexpr int CARD_SORTING_ORDER = 1000;  // above every other canvas

    // Reads the config file of the data folder (missing: defaults).
    SimulatedAds();
    explicit SimulatedAds(Config config);
    ~SimulatedAds() override;

    // Reads a config file; errors name the file and the entry, and leave it
    // at its default.
    static Config readConfig(const std::filesystem::path& file);

    void setSdkKey(const std::string& sdkKey) override;
    void setUserId(const std::string& userId) override;
    void initialize() override;
    bool isInitialized() const override { return initialized_; }
    void loadRewardedAd(const std::string& adUnitId) override;
    bool isRewardedAdReady(const std::string& adUnitId) const override;
    void showRewardedAd(const std::string& adUnitId) override;
    void setIsAgeRestrictedUser(bool restricted) override { restricted_ = restricted; }
    bool isAgeRestrictedUser() const override { return restricted_; }

    const Config& config() const { return config_; }
    // The card on screen, or null.
    GameObject* card() const { return card_.get(); }

private:
    struct Unit {
        bool loading = false;
        double loadStartedAt = 0.0;  // real seconds
        bool ready = false;
        int creative = 0;  // the house card it will show
    };
    Routine loadRoutine(std::string adUnitId);
    Routine cardRoutine(std::string adUnitId, AdInfo info, Show how);
    Routine displayFailRoutine(std::string adUnitId, AdError error, AdInfo info);
    bool sdkKeyWellFormed() const;
    int pickCreative();

    Config config_;
    std::mt19937_64 rng_;
    std::string sdkKey_;
    std::string userId_;
    bool initialized_ = false;
    bool restricted_ = false;
    unsigned shown_ = 0;
    std::unordered_map<std::string, Unit> units_;
    Ref<GameObject> card_;
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

}  // namespace sc
