// The ranking panel on fake services: ties, gaps, the "feedback" node, the
// wrap through the catalogue, stale answers, the signed-out row, the
// player's own rank below the list, and the offline copy shown (and said to
// be one) when the database cannot be reached.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "online/rank_manager.h"
#include "platform/assets.h"
#include "platform/calendar.h"
#include "platform/files.h"
#include "platform/localization.h"
#include "scenes/online_ui.h"
#include "support/fake_services.h"
#include "support/headless.h"

namespace sc::test {
namespace {

class RankTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        install();
        // The catalogue's ids, in order, read here on their own.
        const Json songs = Assets::loadJson("data/data_song").value();
        for (const Json& item : songs["items"]) {
            catalogue.push_back(item["id"].get<std::string>());
        }
        ASSERT_GE(catalogue.size(), 3u);
    }
    void TearDown() override { Calendar::setNow(std::nullopt); }

    void install() {
        engine->services().database = db;
        engine->services().gamesService = games;
        games->signedIn = true;
        games->id = "p_me";
        games->name = "Me";
    }

    // The game started again on the same data folder and services.
    void restart() {
        EngineConfig config;
        config.dataDir = Files::dataFolder();
        startEngine(config);
        install();
        rank = nullptr;
    }

    // Opens the panel (enabling it refreshes it).
    void open() {
        GameObject& canvas = scene->createObject("UI");
        canvas.addComponent<Canvas>();
        area = &canvas.createChild("Content");
        RectTransform r;
        r.sizeDelta = {440, 500};
        area->setRect(r);
        // Built inactive and then opened, as the panel is wired before it opens.
        canvas.setActive(false);
        scenes::buildRankingContent(*area);
        canvas.setActive(true);
        frames(2);
        rank = area->getComponent<RankManager>();
        ASSERT_NE(rank, nullptr);
    }

    struct Row {
        std::string rank, name, score;
        float y;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows() {
        std::vector<Row> out;
        GameObject* content = rank->content.get();
        for (std::size_t i = 0; i < content->childCount(); ++i) {
            GameObject& r = content->child(i);
            if (r.isDestroying()) continue;
            out.push_back({cell(r, "Rank"), cell(r, "Name"), cell(r, "Score"), r.anchoredPosition().y});
        }
        return out;
    }
    static std::string cell(GameObject& o, const char* name) {
        GameObject* c = o.findChild(name);
        return c && c->getComponent<Text>() ? c->getComponent<Text>()->text() : "<none>";
    }
    std::string mine(const char* name) { return cell(*rank->myRank, name); }
    std::string note() { return rank->note->text(); }

    // A moment in local time as a player reads it on the panel.
    static std::string localText(long long seconds) {
        const LocalTime t = Calendar::localTime(seconds);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.date.year, t.date.month, t.date.day,
                      t.hour, t.minute);
        return buf;
    }

    std::shared_ptr<FakeDatabase> db = std::make_shared<FakeDatabase>();
    std::shared_ptr<FakeGamesService> games = std::make_shared<FakeGamesService>();
    std::vector<std::string> catalogue;
    GameObject* area = nullptr;
    RankManager* rank = nullptr;
};

TEST_F(RankTest, TiesGapsAndTheFeedbackNode) {
    const std::string song = "s_happy_family";
    db->put("p_a/" + song, 50);
    db->put("p_a/name", "Ann");
    db->put("p_b/" + song, 70);
    db->put("p_b/name", "Bo");
    db->put("p_c/" + song, 50);
    db->put("p_c/name", "Cy");
    db->put("p_d/name", "Dee");  // no score on the song
    db->put("p_e/s_other", 99);
    db->put("p_e/name", "Eve");
    db->put("p_f/" + song, 0);  // a first finish at 0 is a best too
    db->put("p_f/name", "Fay");
    db->put("feedback/4b1c2d3e-0000-4000-8000-000000000000", "more cats");
    open();
    const std::vector<Row> expected = {
        {"1", "Bo", "70", 0.0f},
        {"2", "Cy", "50", -50.0f},  // the tie: the later player id first
        {"3", "Ann", "50", -100.0f},
        {"4", "Fay", "0", -150.0f},
    };
    EXPECT_EQ(rows(), expected);
    EXPECT_FLOAT_EQ(rank->content->rect().sizeDelta.y, 200.0f);
}

TEST_F(RankTest, OnlyTheHundredBestAreListedAndTheOwnRankIsShownBelow) {
    const std::string song = "s_happy_family";
    for (int i = 0; i < 150; ++i) {
        const std::string id = "p" + std::to_string(1000 + i);
        db->put(id + "/" + song, i * 2);
        db->put(id + "/name", id);
    }
    db->put("p_me/" + song, 61);  // above 30 players (0..60), below 119
    db->put("p_me/name", "Me");
    open();
    const auto listed = rows();
    ASSERT_EQ(listed.size(), 100u);
    EXPECT_EQ(listed.front().score, "298");
    EXPECT_EQ(listed.back().rank, "100");
    EXPECT_EQ(listed.back().score, std::to_string((150 - 100) * 2)) << "the hundredth best";
    // 119 players scored above 61 (62..298 in steps of 2).
    EXPECT_NE(rank->myPlace->text().find("120"), std::string::npos) << rank->myPlace->text();
}

TEST_F(RankTest, ChangeSongWrapsOnceAtEitherEnd) {
    open();
    const int n = static_cast<int>(catalogue.size());
    struct Case {
        std::string from;
        int step;
        std::string to;
    };
    const Case cases[] = {
        {catalogue[n - 1], 1, catalogue[0]}, {catalogue[0], -1, catalogue[n - 1]},
        {catalogue[1], 1, catalogue[2]},     {catalogue[1], n, catalogue[1]},
        {catalogue[1], -n, catalogue[1]},    {"s_not_in_the_catalogue", 1, "s_not_in_the_catalogue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " " + std::to_string(c.step));
        RankManager::curSong = c.from;
        rank->ChangeSong(c.step);
        EXPECT_EQ(RankManager::curSong, c.to);
    }
}

TEST_F(RankTest, AListingForASongNoLongerShownIsDropped) {
    db->put("p_a/" + catalogue[0], 10);
    db->put("p_a/" + catalogue[1], 20);
    db->put("p_a/name", "Ann");
    db->readMode = FakeMode::Hold;
    open();
    RankManager::curSong = catalogue[0];
    rank->UpdateRank();
    rank->ChangeSong(1);
    frames(1);
    EXPECT_TRUE(rows().empty()) << "emptied at once, filled when the read completes";
    db->release();  // both answers arrive, the older first
    frames(1);
    const auto listed = rows();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].score, "20");
}

TEST_F(RankTest, SignedOutTheOwnRowSaysSoAndTheListIsStillShown) {
    games->signedIn = false;
    db->put("p_a/s_happy_family", 10);
    db->put("p_a/name", "Ann");
    open();
    EXPECT_EQ(mine("Name"), RankManager::SIGNED_OUT_NAME);
    EXPECT_EQ(mine("Score"), "0") << "left as it was";
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(rank->myPlace->text(), "");
}

TEST_F(RankTest, AFailedReadLeavesTheListEmpty) {
    db->put("p_a/s_happy_family", 10);
    db->readMode = FakeMode::Fail;
    open();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(mine("Name"), "Me");
    EXPECT_EQ(note(), Localization::translate("rank_unavailable")) << "nothing was ever read";
}

TEST_F(RankTest, OfflineTheLastListReadIsShownAndSaysWhenItWasRead) {
    const std::string song = "s_happy_family";
    db->put("p_a/" + song, 70);
    db->put("p_a/name", "Ann");
    db->put("p_me/" + song, 40);
    db->put("p_me/name", "Me");
    db->put("p_b/" + song, 10);
    db->put("p_b/name", "Bo");
    const long long readAt = 1798700000;  // the last day of 2026
    Calendar::setNow(readAt);
    open();
    const std::vector<Row> online = rows();
    ASSERT_EQ(online.size(), 3u);
    EXPECT_EQ(note(), "") << "live data needs no note";
    const std::string ownPlace = rank->myPlace->text();
    EXPECT_NE(ownPlace.find('2'), std::string::npos) << ownPlace;

    // Three hours later the server cannot be reached; the game was restarted
    // in between, and the scores on the server have moved on meanwhile.
    db->put("p_c/" + song, 99);
    db->put("p_c/name", "Cy");
    db->readMode = FakeMode::Fail;
    Calendar::setNow(readAt + 3 * 3600);
    restart();
    open();
    EXPECT_EQ(rows(), online) << "the list as it was read";
    EXPECT_NE(note().find(localText(readAt)), std::string::npos) << note();
    EXPECT_EQ(note().find(localText(readAt + 3 * 3600)), std::string::npos)
        << "the time of the read, not now";
    EXPECT_NE(note(), Localization::translate("rank_unavailable"));
    EXPECT_EQ(rank->myPlace->text(), ownPlace) << "the rank read with it";

    // A song never read offline cannot be shown; stepping back shows the copy.
    const std::size_t at =
        static_cast<std::size_t>(std::find(catalogue.begin(), catalogue.end(), song) - catalogue.begin());
    ASSERT_LT(at, catalogue.size());
    rank->ChangeSong(1);
    frames(1);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(note(), Localization::translate("rank_unavailable"));
    rank->ChangeSong(-1);
    frames(1);
    EXPECT_EQ(rows(), online);

    // Back online, after a slow answer: the live list, and no note.
    db->readMode = FakeMode::Delay;
    db->delaySeconds = 0.5;
    rank->UpdateRank();
    frames(1);
    EXPECT_TRUE(rows().empty()) << "emptied at once";
    EXPECT_EQ(note(), "");
    run(1.0);
    const auto live = rows();
    ASSERT_EQ(live.size(), 4u);
    EXPECT_EQ(live[0].name, "Cy");
    EXPECT_EQ(note(), "");
}

TEST_F(RankTest, AnUnreadableOfflineCopyCountsAsNoneAndIsReplaced) {
    const std::string song = "s_happy_family";
    db->put("p_a/" + song, 70);
    db->put("p_a/name", "Ann");
    const auto file = Files::dataFolder() / RankingCopy::FILENAME;
    for (const char* bad : {"{\"songs\": [1, 2", "[]", "{\"songs\": {\"s_happy_family\": 5}}"}) {
        SCOPED_TRACE(bad);
        std::ofstream(file, std::ios::trunc) << bad;
        db->readMode = FakeMode::Fail;
        open();
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(note(), Localization::translate("rank_unavailable"));
        // The next read that works keeps a good copy again.
        db->readMode = FakeMode::Immediate;
        rank->UpdateRank();
        frames(1);
        EXPECT_EQ(rows().size(), 1u);
        db->readMode = FakeMode::Fail;
        rank->UpdateRank();
        frames(1);
        EXPECT_EQ(rows().size(), 1u) << "from the copy";
        EXPECT_NE(note(), Localization::translate("rank_unavailable"));
    }
}

// What is not a score (a text, a negative, a fraction, a value past 2^31-1)
// is never listed, neither from the database nor from the offline copy.
TEST_F(RankTest, OnlyScoresFromZeroTo2To31Minus1AreListed) {
    const std::string song = "s_happy_family";
    const std::pair<const char*, Json> entries[] = {
        {"p_a", 70},           {"p_b", "999"}, {"p_c", -1}, {"p_d", 1.5},
        {"p_e", 2147483648LL}, {"p_f", true},  {"p_g", 0},  {"p_h", Json::array({5})},
    };
    for (const auto& [id, score] : entries) {
        db->put(std::string(id) + "/" + song, score);
        db->put(std::string(id) + "/name", id);
    }
    open();
    std::vector<std::string> listed;
    for (const Row& r : rows()) listed.push_back(r.name + "=" + r.score);
    EXPECT_EQ(listed, (std::vector<std::string>{"p_a=70", "p_g=0"}));

    const auto file = Files::dataFolder() / RankingCopy::FILENAME;
    std::ofstream(file, std::ios::trunc)
        << R"({"songs":{"s_happy_family":{"readAt":1700000000,"rows":[{"name":"A","score":"70"},)"
           R"({"name":"B","score":"-1"},{"name":"C","score":"abc"},{"name":"D","score":"2147483648"},)"
           R"({"name":"E","score":70},{"name":"F","score":"007"},{"name":"G","score":"0"}],)"
           R"("ownPlayer":"","ownRank":0}}})";
    db->readMode = FakeMode::Fail;
    restart();
    open();
    listed.clear();
    for (const Row& r : rows()) listed.push_back(r.name + "=" + r.score);
    EXPECT_EQ(listed, (std::vector<std::string>{"A=70", "G=0"}));
}

}  // namespace
}  // namespace sc::test
