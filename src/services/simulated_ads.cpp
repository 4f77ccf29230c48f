/*
 * Plays the part of an advert network inside the game, showing cards made from the game's own
 * texts and sprites. A load marks its unit as loading, waits in a background routine and then
 * reports success or failure by event. A show uses up the loaded advert and runs a card routine
 * that reports the reward, if earned, and then that the card is hidden. Outcomes come from
 * scripted lists in a settings file, consumed from the front, and after that from the fill rate or
 * the player's own actions. Adverts count as loaded only once initialize() has accepted an SDK
 * key, so the key must be set first.
 */
#include "services/simulated_ads.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace sc {

namespace {

constexpr const char* NETWORK = "ShelfCatsHouse";
constexpr std::size_t SDK_KEY_LENGTH = 86;

// Our own house adverts. Personal ones are picked for the player (by what
// they were shown before); a child is only ever shown the general ones.
struct HouseCard {
    // Travels in AdInfo as the creative id, and cardRoutine finds the card again by it, so each id
    // must be unique.
    const char* id;
    const char* title;  // localisation terms
    const char* body;
    const char* sprite;
    bool personal;
};
// The general card must stay last and be the only one that is not personal: pickCreative and
// showRewardedAd reach it as size - 1, and the rotation covers everything before it.
constexpr std::array<HouseCard, 5> kCards{{
    {"house_tabby", "ad_tabby_title", "ad_tabby_body", "skin/thrower/t_default_1/idle_0", true},
    {"house_grey", "ad_grey_title", "ad_grey_body", "skin/thrower/t_default_2/idle_0", true},
    {"house_catcher", "ad_catcher_title", "ad_catcher_body", "skin/catcher/c_default/no_basket_0", true},
    {"house_songs", "ad_songs_title", "ad_songs_body", "UI/icon_play", true},
    {"house_general", "ad_general_title", "ad_general_body", "skin/falling/big_1", false},
}};

// The match is exact and case-sensitive; an unknown word gives nullopt, which readConfig logs and
// skips.
std::optional<SimulatedAds::Load> parseLoad(const std::string& s) {
    if (s == "fill") return SimulatedAds::Load::Fill;
    if (s == "noFill") return SimulatedAds::Load::NoFill;
    if (s == "timeout") return SimulatedAds::Load::Timeout;
    return std::nullopt;
}

std::optional<SimulatedAds::Show> parseShow(const std::string& s) {
    if (s == "watch") return SimulatedAds::Show::Watch;
    if (s == "close") return SimulatedAds::Show::Close;
    if (s == "displayFail") return SimulatedAds::Show::DisplayFail;
    if (s == "player") return SimulatedAds::Show::Player;
    return std::nullopt;
}

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

Text& textChild(GameObject& parent, const std::string& name, const std::string& text, Vec2 at, int size,
                Vec2 box = {480, 90}) {
    auto& t = parent.createChild(name, at, box).addComponent<Text>();
    t.setText(text);
    t.fontSize = size;
    return t;
}

}  // namespace

SimulatedAds::SimulatedAds() : SimulatedAds(readConfig(Files::dataFolder() / CONFIG_FILE)) {}

// A seed of 0 means "take one from the clock", so runs differ; another value makes the sequence of
// fill draws repeatable.
SimulatedAds::SimulatedAds(Config config) : config_(std::move(config)) {
    const auto seed =
        config_.seed != 0
            ? config_.seed
            : static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    rng_.seed(seed);
}

// The card hangs on a scene object that survives scene loads, so it has to be destroyed here if it
// is still up.
SimulatedAds::~SimulatedAds() {
    if (GameObject* c = card_.get()) {
        c->destroy();
    }
}

// A bad setting never stops the game: a missing file gives the defaults silently, an unreadable or
// malformed one gives them with a log line, and a single bad key loses only its own value.
SimulatedAds::Config SimulatedAds::readConfig(const std::filesystem::path& file) {
    Config c;
    std::error_code ec;
    // The error_code overload keeps a file system error from throwing; such an error counts as no
    // file.
    if (!std::filesystem::exists(file, ec)) {
        return c;
    }
    const std::string where = file.string();
    auto text = Files::readText(file, Files::SETTINGS_FILE);
    if (!text) {
        Log::error("adverts: {}", text.error());
        return c;
    }
    Result<Json> parsed = parseJson(text.value(), where);
    if (!parsed || !parsed.value().is_object()) {
        Log::error("adverts: {}; the simulated network keeps its defaults",
                   parsed ? where + ": not a JSON object" : parsed.error());
        return c;
    }
    Json& j = parsed.value();
    // Both bounds are allowed. A fillRate of 1.5, for example, is logged and the default stays,
    // while the other keys are still read.
    auto number = [&](const char* key, double& out, double lo, double hi) {
        if (!j.contains(key)) {
            return;
        }
        if (!j[key].is_number() || j[key].get<double>() < lo || j[key].get<double>() > hi) {
            Log::error("adverts: {}: \"{}\" must be a number from {} to {}", where, key, lo, hi);
            return;
        }
        out = j[key].get<double>();
    };
    number("fillRate", c.fillRate, 0.0, 1.0);
    number("loadDelaySeconds", c.loadDelaySeconds, 0.0, 600.0);
    number("cardSeconds", c.cardSeconds, 0.0, 120.0);
    if (j.contains("seed")) {
        // Negative numbers and fractions are refused. A 0 is accepted, but the constructor then
        // seeds from the clock.
        if (j["seed"].is_number_unsigned()) {
            c.seed = j["seed"].get<unsigned long long>();
        } else {
            Log::error("adverts: {}: \"seed\" must be a whole number from 0", where);
        }
    }
    // Keeps the order of the list and drops only the bad entries: ["fill", "oops", "noFill"]
    // becomes Fill, NoFill, with entry 1 logged.
    auto script = [&](const char* key, auto parse, auto& out) {
        if (!j.contains(key)) {
            return;
        }
        if (!j[key].is_array()) {
            Log::error("adverts: {}: \"{}\" must be a list of outcomes", where, key);
            return;
        }
        for (std::size_t i = 0; i < j[key].size(); ++i) {
            const Json& e = j[key][i];
            auto v = e.is_string() ? parse(e.get<std::string>()) : std::nullopt;
            if (!v) {
                Log::error("adverts: {}: \"{}\" entry {} is not an outcome; it is skipped", where, key, i);
                continue;
            }
            out.push_back(*v);
        }
    };
    script("loads", parseLoad, c.loads);
    script("shows", parseShow, c.shows);
    return c;
}

void SimulatedAds::setSdkKey(const std::string& sdkKey) { sdkKey_ = sdkKey; }
void SimulatedAds::setUserId(const std::string& userId) { userId_ = userId; }

bool SimulatedAds::sdkKeyWellFormed() const {
    return sdkKey_.size() == SDK_KEY_LENGTH && std::all_of(sdkKey_.begin(), sdkKey_.end(), isKeyChar);
}

// Does nothing once it has succeeded. A refused key leaves the service down, so a later call with
// a good key can still bring it up.
void SimulatedAds::initialize() {
    if (initialized_) {
        return;
    }
    if (!sdkKeyWellFormed()) {
        // Named by its form only: the key itself never goes to the log.
        Log::error("adverts: the SDK key is not {} letters, digits, '-' or '_'; adverts stay off",
                   SDK_KEY_LENGTH);
        return;
    }
    // Set before the event, so a listener that calls initialize() again returns at once.
    initialized_ = true;
    Log::info("adverts: simulated network up (fill rate {:.2f})", config_.fillRate);
    initialized.invoke();
}

void SimulatedAds::loadRewardedAd(const std::string& adUnitId) {
    Unit& u = units_[adUnitId];
    const double now = Time::realtimeSinceStartup();
    // A load should be over after its delay, with one second of grace. With a 2 s delay and a
    // start at 10, a request at 12.5 is ignored, while one at 13.5 starts afresh. A clock behind
    // the start time also means the old load is lost.
    if (u.loading && (now < u.loadStartedAt || now > u.loadStartedAt + config_.loadDelaySeconds + 1.0)) {
        u.loading = false;  // its routine went with an engine that is gone
    }
    if (u.loading || u.ready) {
        return;  // one advert per unit, loaded or loading
    }
    u.loading = true;
    u.loadStartedAt = now;
    startBackgroundRoutine(loadRoutine(adUnitId), life_);
}

// Takes the id by value, because the routine lives on after the caller's string may be gone.
Routine SimulatedAds::loadRoutine(std::string adUnitId) {
    co_await waitRealtime(config_.loadDelaySeconds);
    Unit& u = units_[adUnitId];
    // Cleared before any event goes out, so a listener told of a failure can ask for the next load
    // straight away.
    u.loading = false;
    Load outcome = Load::Fill;
    // Checked after the wait, so a load asked for shortly before initialize() can still succeed.
    // This failure uses up no scripted outcome.
    if (!initialized_) {
        rewardedAdLoadFailed.invoke(adUnitId, AdError{AdError::NOT_INITIALIZED, "the service is not up"});
        co_return;
    }
    if (!config_.loads.empty()) {
        outcome = config_.loads.front();
        config_.loads.pop_front();
    } else {
        std::uniform_real_distribution<double> d(0.0, 1.0);
        // With a rate of 0.8 a draw of 0.35 fills and 0.9 does not. A rate of 0 never fills; the
        // second test makes 1.0 fill even if rounding makes the draw exactly 1.0.
        outcome = d(rng_) < config_.fillRate || config_.fillRate >= 1.0 ? Load::Fill : Load::NoFill;
    }
    switch (outcome) {
        case Load::Fill: {
            // Set before the event, so a listener may show the advert from inside it.
            u.ready = true;
            u.creative = pickCreative();
            rewardedAdLoaded.invoke(adUnitId, AdInfo{adUnitId, NETWORK, kCards[u.creative].id});
            break;
        }
        case Load::NoFill: rewardedAdLoadFailed.invoke(adUnitId, AdError{AdError::NO_FILL, "no fill"}); break;
        case Load::Timeout:
            rewardedAdLoadFailed.invoke(adUnitId, AdError{AdError::TIMEOUT, "timed out"});
            break;
    }
}

int SimulatedAds::pickCreative() {
    // Personal cards take turns, starting from one picked for this player;
    // the general card is for children.
    if (restricted_) {
        return static_cast<int>(kCards.size()) - 1;
    }
    const std::size_t personal = kCards.size() - 1;
    const std::size_t start = std::hash<std::string>{}(userId_) % personal;
    // With four personal cards, a start of 2 and three cards shown, (2 + 3) % 4 gives card 1. The
    // turn moves on with cards shown, not loaded, so two loads without a show between them pick
    // the same card.
    return static_cast<int>((start + shown_) % personal);
}

bool SimulatedAds::isRewardedAdReady(const std::string& adUnitId) const {
    // Uses find so that asking about an unknown unit does not create an entry for it.
    auto it = units_.find(adUnitId);
    return it != units_.end() && it->second.ready;
}

// Each call ends in an event, not a return value: display failed, or hidden once the card is gone.
void SimulatedAds::showRewardedAd(const std::string& adUnitId) {
    Unit& u = units_[adUnitId];
    AdInfo info{adUnitId, NETWORK, ""};
    if (!u.ready) {
        startBackgroundRoutine(
            displayFailRoutine(adUnitId, AdError{AdError::NOT_READY, "no advert is ready"}, info), life_);
        return;
    }
    // A card loaded before the player was known to be a child is not shown
    // to them.
    if (restricted_ && kCards[u.creative].personal) {
        u.creative = static_cast<int>(kCards.size()) - 1;
    }
    info.creativeId = kCards[u.creative].id;
    // The advert is spent from here on, even if the display then fails, so the unit needs a new
    // load before its next show.
    u.ready = false;
    Show how = Show::Player;
    if (!config_.shows.empty()) {
        how = config_.shows.front();
        config_.shows.pop_front();
    }
    // Only one card can be up at a time, and cardRoutine needs scene 0 to build it in.
    if (how == Show::DisplayFail || card_ || SceneManager::sceneCount() == 0) {
        startBackgroundRoutine(
            displayFailRoutine(adUnitId, AdError{AdError::DISPLAY_FAILED, "the card cannot show"}, info),
            life_);
        return;
    }
    ++shown_;
    startBackgroundRoutine(cardRoutine(adUnitId, info, how), life_);
}

Routine SimulatedAds::displayFailRoutine(std::string adUnitId, AdError error, AdInfo info) {
    // Waiting a frame means the caller has returned from showRewardedAd before it hears of the
    // failure.
    co_await nextFrame();
    rewardedAdDisplayFailed.invoke(adUnitId, error, info);
}

// Builds the card, counts it down and takes it away. The reward event comes only after the full
// time and always before the hidden event.
Routine SimulatedAds::cardRoutine(std::string adUnitId, AdInfo info, Show how) {
    // The result is used unchecked, which holds because showRewardedAd takes the creative id from
    // this same table.
    const HouseCard& hc = *std::find_if(kCards.begin(), kCards.end(),
                                        [&](const HouseCard& c) { return info.creativeId == c.id; });
    Scene& scene = *SceneManager::sceneAt(0);
    GameObject& root = scene.createObject(CARD_NAME);
    root.addComponent<Canvas>().sortingOrder = CARD_SORTING_ORDER;
    root.dontDestroyOnLoad();  // a scene load does not cut an advert short
    card_ = root;

    GameObject& back = root.createChild("Back", {0, 0}, {2000, 2000});
    auto& backImage = back.addComponent<Image>();
    backImage.color = Color::rgb(restricted_ ? 0xe8f4ee : 0xfff4e2);
    backImage.raycastTarget = true;  // the game under the card takes no touch

    Text& badge = textChild(root, "Badge", Localization::translate("ad_badge"), {-190, 430}, 28, {150, 50});
    badge.color = Color::rgb(0x8a5f55);
    // Held as a Ref because the text can be destroyed while the routine waits between frames; each
    // use asks for it again.
    Ref<Text> countdown = textChild(root, "Countdown", "", {0, 430}, 40, {200, 60});
    textChild(root, "Title", Localization::translate(hc.title), {0, 270}, 46, {470, 120}).wrap = true;
    GameObject& picture = root.createChild("Picture", {0, 20}, {340, 340});
    auto& pictureImage = picture.addComponent<Image>();
    // A sprite that fails to load is only logged; the card runs without its picture and can still
    // earn the reward.
    if (auto s = Sprite::load(hc.sprite)) {
        pictureImage.sprite = std::move(s).value();
    } else {
        Log::error("adverts: {}", s.error());
    }
    Text& body = textChild(root, "Body", Localization::translate(hc.body), {0, -220}, 34, {460, 120});
    body.bold = false;
    body.wrap = true;
    Text& footer = textChild(root, "Footer",
                             Localization::translate(restricted_ ? "ad_not_personalised" : "ad_personalised"),
                             {0, -390}, 24, {500, 80});
    footer.bold = false;
    footer.color = Color::rgb(0x8a5f55);

    GameObject& close = root.createChild("Close", {222, 430}, {76, 76});
    auto& closeImage = close.addComponent<Image>();
    closeImage.color = Color::rgb(0x5b3a36);
    closeImage.raycastTarget = true;
    auto& closeButton = close.addComponent<Button>();
    Text& cross = textChild(close, "X", "X", {0, 2}, 40, {76, 76});
    cross.color = Color::rgb(0xfff4e2);
    // Shared between the routine and the button's handler, so the flag stays valid whichever of
    // them goes first.
    auto closed = std::make_shared<bool>(false);
    closeButton.onClick += [closed] { *closed = true; };

    Log::info("adverts: showing the house card {}", hc.id);
    bool watched = false;
    const double started = Time::realtimeSinceStartup();
    while (true) {
        const double left = config_.cardSeconds - (Time::realtimeSinceStartup() - started);
        // Tested before the time, so a close seen in the same frame as the end of the countdown
        // earns nothing. A card destroyed from outside also ends without a reward.
        if (*closed || how == Show::Close || !card_) {
            break;
        }
        if (left <= 0.0) {
            watched = true;
            break;
        }
        if (Text* t = countdown.get()) {
            // Rounded up: 4.2 s left reads 5, and the last second reads 1, never 0.
            t->setText(std::to_string(static_cast<int>(std::ceil(left))));
        }
        co_await nextFrame();
    }
    if (watched) {
        rewardedAdReceivedReward.invoke(adUnitId, AdReward{"coins", 1}, info);
        // The player sees what they earned for a moment, or closes it.
        if (Text* t = countdown.get()) {
            t->setText(Localization::translate("ad_reward_earned"));
            t->gameObject().setSize({360, 60});
        }
        const double ended = Time::realtimeSinceStartup();
        // Only a show left to the player lingers, for at most one second; a scripted watch goes
        // straight on to hiding the card.
        while (how == Show::Player && !*closed && card_ && Time::realtimeSinceStartup() - ended < 1.0) {
            co_await nextFrame();
        }
    }
    if (GameObject* c = card_.get()) {
        c->destroy();
    }
    // Emptied before the hidden event, since showRewardedAd refuses while a card is held and a
    // listener may want to show the next one.
    card_ = {};
    rewardedAdHidden.invoke(adUnitId, info);
}

// --- installation ---------------------------------------------------------------

namespace {
std::unique_ptr<AdService>& installedAds() {
    static std::unique_ptr<AdService> s;
    return s;
}
}  // namespace

// The order is the running engine's service, then the installed one, then a simulated one created
// on first need, which reads its settings file at that moment.
AdService& Ads::service() {
    // A service installed on the running engine comes first.
    if (Engine::exists()) {
        if (const auto& onEngine = Engine::current().services().ads) {
            return *onEngine;
        }
    }
    auto& s = installedAds();
    if (!s) {
        s = std::make_unique<SimulatedAds>();
    }
    return *s;
}

// Replacing a service destroys the one installed before, so references to it from service() must
// not be kept across this call. Installing null makes the next fallback create a new simulated
// service.
void Ads::install(std::unique_ptr<AdService> service) { installedAds() = std::move(service); }

}  // namespace sc
