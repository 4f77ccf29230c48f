// The simulated advert network and the analytics file, driven headless.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/engine.h"
#include "services/simulated_ads.h"
#include "support/headless.h"

namespace sc {
namespace {

// A well-formed key: 86 characters of letters, digits, '-' and '_'.
std::string wellFormedKey() {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    std::string key;
    for (int i = 0; i < 86; ++i) {
        // The alphabet has 64 characters and 7 shares no factor with 64, so the step visits every
        // character before it repeats: i = 10 gives 70 % 64 = 6, a 'g', and i = 64 is back at 'a'.
        // The key therefore mixes letters, digits and both signs, and is the same on each run.
        key += alphabet[(i * 7) % alphabet.size()];
    }
    return key;
}

// Tests drive a service through simulated time and then compare the whole event list, so an extra,
// missing or misplaced event fails as surely as a wrong one.
class AdsTest : public test::HeadlessTest {
protected:
    // The base set-up has to come first: the next line already uses the scene.
    void SetUp() override {
        HeadlessTest::SetUp();
        scene->createObject("Ground");
    }

    // Records every event of the service, in order.
    void record(AdService& ads) {
        ads.rewardedAdLoaded += [this](const std::string&, const AdInfo&) { events.push_back("loaded"); };
        // The code goes into the text because the tests tell one kind of load failure from another
        // by it, as in "loadFailed:204" against "loadFailed:-1001".
        ads.rewardedAdLoadFailed += [this](const std::string&, const AdError& e) {
            events.push_back("loadFailed:" + std::to_string(e.code));
        };
        ads.rewardedAdDisplayFailed +=
            [this](const std::string&, const AdError&, const AdInfo&) { events.push_back("displayFailed"); };
        ads.rewardedAdReceivedReward +=
            [this](const std::string&, const AdReward&, const AdInfo&) { events.push_back("reward"); };
        ads.rewardedAdHidden += [this](const std::string&, const AdInfo&) { events.push_back("hidden"); };
    }

    // Listeners are attached before initialize(), so nothing reported from then on is missed. The
    // key goes in before initialize() too, since a malformed one leaves the service uninitialized.
    // The caller owns the result, and its listeners write into this fixture.
    std::unique_ptr<SimulatedAds> makeAds(SimulatedAds::Config c) {
        auto ads = std::make_unique<SimulatedAds>(std::move(c));
        record(*ads);
        ads->setSdkKey(wellFormedKey());
        ads->setUserId("player-1");
        ads->initialize();
        return ads;
    }

    // Grows for the whole test and is never cleared, so each comparison covers everything since
    // the start.
    std::vector<std::string> events;
    const std::string unit = "0123456789abcdef";
};

TEST_F(AdsTest, ScriptedLoadsFailThenFillAfterTheirDelay) {
    SimulatedAds::Config c;
    c.loadDelaySeconds = 0.5;
    c.loads = {SimulatedAds::Load::NoFill, SimulatedAds::Load::Timeout, SimulatedAds::Load::Fill};
    auto ads = makeAds(c);
    ASSERT_TRUE(ads->isInitialized());

    ads->loadRewardedAd(unit);
    run(0.4);
    EXPECT_TRUE(events.empty()) << "a load takes its delay";
    // 0.4 + 0.2 = 0.6 s, now past the 0.5 s delay, so the first scripted result has arrived.
    run(0.2);
    ASSERT_EQ(events, std::vector<std::string>{"loadFailed:204"});
    ads->loadRewardedAd(unit);
    run(0.6);
    ads->loadRewardedAd(unit);
    // The line before takes the last of the three scripted results. Were this call accepted as
    // well, a fourth event would turn up within the 0.6 s that follow.
    ads->loadRewardedAd(unit);  // one load per unit at a time
    run(0.6);
    EXPECT_EQ(events, (std::vector<std::string>{"loadFailed:204", "loadFailed:-1001", "loaded"}));
    EXPECT_TRUE(ads->isRewardedAdReady(unit));
}

TEST_F(AdsTest, WatchingTheCardToTheEndRewardsThenHides) {
    SimulatedAds::Config c;
    c.loadDelaySeconds = 0.1;
    c.cardSeconds = 3.0;
    c.shows = {SimulatedAds::Show::Watch};
    auto ads = makeAds(c);
    ads->loadRewardedAd(unit);
    run(0.2);
    ads->showRewardedAd(unit);
    EXPECT_FALSE(ads->isRewardedAdReady(unit)) << "a shown advert is used up";
    ASSERT_NE(ads->card(), nullptr);
    run(2.5);
    EXPECT_EQ(events, std::vector<std::string>{"loaded"});
    // With 2.5 of 3 seconds gone, 0.5 s is left and the label reads "1": the countdown rounds up.
    EXPECT_EQ(ads->card()->findChild("Countdown")->getComponent<Text>()->text(), "1");
    run(1.0);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "reward", "hidden"}));
    frames(2);
    // Searched by name in the scene rather than through card(), so a card the service had let go
    // of but left standing would still be found.
    EXPECT_EQ(GameObject::find(SimulatedAds::CARD_NAME), nullptr);
}

TEST_F(AdsTest, ClosingTheCardEarlyGrantsNothing) {
    SimulatedAds::Config c;
    c.loadDelaySeconds = 0.1;
    c.cardSeconds = 5.0;
    auto ads = makeAds(c);
    ads->loadRewardedAd(unit);
    run(0.2);
    ads->showRewardedAd(unit);
    run(1.0);
    // The player taps the close control where it is drawn.
    GameObject* close = ads->card()->findChild("Close");
    ASSERT_NE(close, nullptr);
    // The pointer works in screen coordinates, so the control's position is converted through the
    // card's canvas.
    const Vec2 at = ads->card()->getComponent<Canvas>()->toScreen(close->position());
    // Makes sure the tap will land on the close control and not on something drawn over it.
    ASSERT_EQ(UI::hitTest(at), close);
    engine->controls().pointerPress(at);
    // The frame between press and release lets the press be seen before it ends.
    frames(1);
    engine->controls().pointerRelease();
    frames(2);
    // 1 s before the tap and 6 s after it exceed the 5 s card, so a countdown still running after
    // the close would add a "reward" here.
    run(6.0);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "hidden"}));
}

TEST_F(AdsTest, ShowingWithNothingReadyOrAScriptedFailureReportsADisplayFailure) {
    SimulatedAds::Config c;
    c.loadDelaySeconds = 0.1;
    c.shows = {SimulatedAds::Show::DisplayFail};
    auto ads = makeAds(c);
    ads->showRewardedAd(unit);
    frames(2);
    ads->loadRewardedAd(unit);
    run(0.2);
    // The scripted failure must still be waiting here. Had the first show, with nothing loaded,
    // used it up, this one would open a card, as unscripted shows do in the other tests.
    ads->showRewardedAd(unit);
    frames(2);
    EXPECT_EQ(events, (std::vector<std::string>{"displayFailed", "loaded", "displayFailed"}));
    EXPECT_EQ(ads->card(), nullptr);
}

TEST_F(AdsTest, ChildrenSeeOnlyTheGeneralCardAndAreToldSo) {
    for (const bool child : {false, true}) {
        SCOPED_TRACE(child ? "child" : "adult");
        SimulatedAds::Config c;
        c.loadDelaySeconds = 0.1;
        c.cardSeconds = 1.0;
        auto ads = makeAds(c);
        ads->loadRewardedAd(unit);
        run(0.2);  // loaded before the age was known
        // Set between load and show, so the card has to follow the age known when it is shown, not
        // when the advert was loaded.
        ads->setIsAgeRestrictedUser(child);
        std::string creative;
        ads->rewardedAdHidden += [&](const std::string&, const AdInfo& i) { creative = i.creativeId; };
        ads->showRewardedAd(unit);
        const std::string footer = ads->card()->findChild("Footer")->getComponent<Text>()->text();
        // Comparing with `child` checks both directions: the notice must be there for a child and
        // absent for an adult.
        EXPECT_EQ(footer.find("not personalised") != std::string::npos, child) << footer;
        run(2.5);
        EXPECT_EQ(creative == "house_general", child) << creative;
    }
}

TEST_F(AdsTest, AMalformedSdkKeyKeepsTheServiceDownAndIsNeverLogged) {
    std::ostringstream captured;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
    spdlog::default_logger()->sinks().push_back(sink);
    const std::string badKey = "secret-key-that-is-too-short";
    // Built directly because makeAds() would set a well-formed key.
    SimulatedAds ads(SimulatedAds::Config{});
    record(ads);
    ads.setSdkKey(badKey);
    ads.initialize();
    ads.loadRewardedAd(unit);
    run(1.5);
    // The sink writes into a local stream while the logger lives on, so it must come off before
    // the test returns. pop_back() relies on it still being the last sink added.
    spdlog::default_logger()->sinks().pop_back();
    EXPECT_FALSE(ads.isInitialized());
    EXPECT_EQ(events, std::vector<std::string>{"loadFailed:-5"});
    // Shows that the capture worked and the problem was reported; without it, the next check would
    // also pass on an empty log.
    EXPECT_NE(captured.str().find("SDK key"), std::string::npos);
    EXPECT_EQ(captured.str().find(badKey), std::string::npos);
}

TEST_F(AdsTest, ConfigFileEntriesAreReadAndBadOnesNamedAndSkipped) {
    const auto file = Files::dataFolder() / SimulatedAds::CONFIG_FILE;
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // readConfig() opens it.
    std::ofstream(file) << R"({"fillRate": 1.5, "loadDelaySeconds": 2, "cardSeconds": 4,
        "seed": 9, "loads": ["noFill", "sometimes", "fill"], "shows": ["close", 3]})";
    std::ostringstream captured;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
    spdlog::default_logger()->sinks().push_back(sink);
    const SimulatedAds::Config c = SimulatedAds::readConfig(file);
    spdlog::default_logger()->sinks().pop_back();
    EXPECT_EQ(c.fillRate, 1.0) << "out of range: the default stays";
    EXPECT_EQ(c.loadDelaySeconds, 2.0);
    EXPECT_EQ(c.cardSeconds, 4.0);
    EXPECT_EQ(c.seed, 9u);
    EXPECT_EQ(c.loads,
              (std::deque<SimulatedAds::Load>{SimulatedAds::Load::NoFill, SimulatedAds::Load::Fill}));
    EXPECT_EQ(c.shows, std::deque<SimulatedAds::Show>{SimulatedAds::Show::Close});
    const std::string log = captured.str();
    EXPECT_NE(log.find(file.string() + ": \"fillRate\""), std::string::npos) << log;
    // Entries count from 0: "sometimes" is entry 1 of the loads, and the number 3 is entry 1 of
    // the shows. The valid neighbours are kept in their order.
    EXPECT_NE(log.find("\"loads\" entry 1"), std::string::npos) << log;
    EXPECT_NE(log.find("\"shows\" entry 1"), std::string::npos) << log;

    // Opening the file again truncates it, leaving only text that does not parse; readConfig()
    // then returns the defaults.
    std::ofstream(file) << "{not json";
    const SimulatedAds::Config broken = SimulatedAds::readConfig(file);
    EXPECT_EQ(broken.fillRate, 1.0);
    EXPECT_TRUE(broken.loads.empty());
}

TEST_F(AdsTest, FillRateZeroNeverFills) {
    SimulatedAds::Config c;
    c.loadDelaySeconds = 0.1;
    // With no scripted loads the fill rate decides each result, and a miss carries the same 204 as
    // a scripted NoFill.
    c.fillRate = 0.0;
    c.seed = 3;
    auto ads = makeAds(c);
    for (int i = 0; i < 5; ++i) {
        ads->loadRewardedAd(unit);
        run(0.2);
    }
    EXPECT_EQ(events, std::vector<std::string>(5, "loadFailed:204"));
}

// --- analytics ------------------------------------------------------------------

class AnalyticsTest : public test::HeadlessTest {
protected:
    void TearDown() override { Analytics::install(nullptr); }

    // Parses the file line by line, so an event spread over two lines could not pass as one. A
    // missing file gives an empty list.
    std::vector<Json> lines() {
        std::vector<Json> out;
        std::ifstream in(Files::dataFolder() / "analytics.jsonl");
        for (std::string l; std::getline(in, l);) {
            out.push_back(Json::parse(l));
        }
        return out;
    }
};

TEST_F(AnalyticsTest, EventsBecomeOneJsonLineEachAfterAFlush) {
    Analytics::install(nullptr);
    Analytics::logEvent("get_character", "id", "t_default_2");
    // The quotes and the line break must be escaped in the file: a raw line break would split this
    // event in two.
    Analytics::logEvent("get_character", "id", "odd \"quoted\"\nvalue");
    Analytics::logEvent("get_character", "id", "s_teacup_waltz");
    Analytics::flush();
    const auto got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]["event"], "get_character");
    EXPECT_EQ(got[0]["params"]["id"], "t_default_2");
    EXPECT_EQ(got[1]["params"]["id"], "odd \"quoted\"\nvalue");
    EXPECT_EQ(got[2]["params"]["id"], "s_teacup_waltz");
    // The time differs on each run, so only its length is compared, 20 characters in this form.
    EXPECT_EQ(got[2]["time"].get<std::string>().size(), std::string("2026-01-01T00:00:00Z").size());
}

TEST_F(AnalyticsTest, ReplacingTheServiceWritesOutWhatWasBuffered) {
    Analytics::install(nullptr);
    // No flush follows these events, so the replacement below has to write out whatever is still
    // buffered. The count and the last id, c_199, would expose a lost tail.
    for (int i = 0; i < 200; ++i) {
        Analytics::logEvent("get_character", "id", "c_" + std::to_string(i));
    }
    Analytics::install(nullptr);  // as at exit: the old writer is flushed
    const auto got = lines();
    ASSERT_EQ(got.size(), 200u);
    EXPECT_EQ(got[199]["params"]["id"], "c_199");
}

}  // namespace
}  // namespace sc
