// The rating dialog: when it shows by itself, its pages, the review request
// and the feedback it stores; the sign-in at start; the local profile and
// the five-star review dialog of the embedded services.

#include <gtest/gtest.h>

#include <regex>

#include "online/rating_manager.h"
#include "platform/files.h"
#include "platform/games_service.h"
#include "platform/localization.h"
#include "platform/ui.h"
#include "services/local_profile.h"
#include "services/local_review_flow.h"
#include "support/fake_services.h"
#include "support/stage_fixture.h"

namespace sc::test {
namespace {

// The tests drive the rating dialog and the player's name through the same calls the panels use,
// then read the outcome from fakes or from a second object opened on the same files. RatingTest
// runs a full stage, because game overs are what bring the dialog up; LocalServicesTest needs just
// a bare engine for the embedded profile and review flow. The data folder carries the game count
// and the profile from one start to the next, so a test that starts twice has to set dataDir in
// between. The fakes live as long as the test, and their counters run on across starts.
class RatingTest : public StageTest {
protected:
    void start(bool firstStart) {
        // The same three fakes are handed to each engine, so a second start adds to their counts
        // instead of beginning at zero.
        beforeScenes = [this](Engine& e) {
            e.services().database = db;
            e.services().gamesService = games;
            e.services().reviewFlow = review;
        };
        startOn({{1.0f}}, 120.0f, 4, 0.0f, firstStart);
        // Fetched after each start, since the manager of an earlier engine is gone.
        rating = RatingManager::Instance();
        ASSERT_NE(rating, nullptr);
    }
    // The lives run out, then the player ends the play.
    void gameOverAndEnd() {
        stage->setLife(0);
        // This frame lets the stage see that the lives are gone before the play is ended.
        frames(1);
        stage->finishGame();
        frames(2);
    }
    // Element 0 is page 1. A missing page counts as not shown.
    std::vector<bool> pagesShown() {
        std::vector<bool> out;
        for (const auto& p : rating->pages) out.push_back(p && p->activeSelf());
        return out;
    }
    // Other writes, such as the player's name, may reach the same database, so only paths that
    // begin with /feedback/ are taken.
    std::vector<FakeDatabase::Write> feedback() {
        std::vector<FakeDatabase::Write> out;
        for (const auto& w : db->writes) {
            if (w.path.rfind("/feedback/", 0) == 0) out.push_back(w);
        }
        return out;
    }

    std::shared_ptr<FakeDatabase> db = std::make_shared<FakeDatabase>();
    std::shared_ptr<FakeGamesService> games = std::make_shared<FakeGamesService>();
    std::shared_ptr<FakeReviewFlow> review = std::make_shared<FakeReviewFlow>();
    RatingManager* rating = nullptr;
};

TEST_F(RatingTest, ShowsAtTheSecondGameOverOfTheFirstStartOnly) {
    start(true);
    EXPECT_FALSE(rating->isShown()) << "created hidden";
    EXPECT_EQ(rating->page(), 1);
    // The dialog shows when the count reaches 2, not while it is 2: the count stops there, and the
    // third and fourth game over leave it hidden.
    const struct {
        int count;
        bool shows;
    } expected[] = {{1, false}, {2, true}, {2, false}, {2, false}};
    for (const auto& e : expected) {
        gameOverAndEnd();
        EXPECT_EQ(DataManager::Instance()->gameCount, e.count);
        EXPECT_EQ(rating->isShown(), e.shows);
        // Closed in each round, or a dialog still open from the second game over would count as
        // shown in the third.
        rating->CloseRating();
    }

    // A later start: never.
    dataDir = Files::dataFolder();
    start(false);
    // The count is read back from the kept folder, so it starts at its final value and cannot
    // reach 2 a second time.
    EXPECT_EQ(DataManager::Instance()->gameCount, 2);
    for (int i = 0; i < 3; ++i) {
        gameOverAndEnd();
        EXPECT_FALSE(rating->isShown());
    }
}

TEST_F(RatingTest, APageShowsAloneAndTheDecorationOnlyOnPageOne) {
    start(false);
    rating->showRating();
    ASSERT_EQ(rating->pages.size(), 3u);
    // The pages are visited out of order, 2, 1, 3, so the decoration is seen to go and to come
    // back.
    rating->setPage(2);
    EXPECT_FALSE(rating->decoration->activeSelf());
    EXPECT_EQ(pagesShown(), (std::vector<bool>{false, true, false}));
    rating->setPage(1);
    EXPECT_TRUE(rating->decoration->activeSelf());
    EXPECT_EQ(pagesShown(), (std::vector<bool>{true, false, false}));
    rating->setPage(3);
    EXPECT_EQ(pagesShown(), (std::vector<bool>{false, false, true}));
}

TEST_F(RatingTest, FeedbackGoesUnderANewLowerCaseUuidEachTime) {
    start(false);
    const std::string korean = "고양이";  // three characters, nine bytes
    // 700 times 3 characters make 2100 characters in 6300 bytes. The cut at 2000 characters leaves
    // 6000 bytes; a cut at 2000 bytes would end inside a character, as 2000 is not a multiple of
    // 3.
    std::string longText;
    for (int i = 0; i < 700; ++i) longText += korean;  // 2100 characters
    const std::string messages[] = {"more songs please", "", longText};
    for (const std::string& m : messages) {
        rating->showRating();
        rating->setPage(3);
        rating->inputField->setText(m);
        rating->SendFeedback();
        EXPECT_FALSE(rating->isShown());
    }
    // The writes are looked at after a frame, not straight after SendFeedback().
    frames(1);
    const auto sent = feedback();
    ASSERT_EQ(sent.size(), 3u);
    // The 4 that opens the third group is the UUID version, and 8, 9, a or b at the start of the
    // fourth is the variant. Capital letters do not match.
    const std::regex uuid4("/feedback/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const auto& w : sent) {
        EXPECT_TRUE(std::regex_match(w.path, uuid4)) << w.path;
    }
    EXPECT_NE(sent[0].path, sent[1].path);
    EXPECT_NE(sent[1].path, sent[2].path);
    EXPECT_EQ(sent[0].value, "more songs please");
    EXPECT_EQ(sent[1].value, "") << "an empty message is stored too";
    // Cut to 2000 characters, none cut in two.
    EXPECT_EQ(sent[2].value.get<std::string>().size(), 2000u * 3u);
    EXPECT_EQ(sent[2].value, longText.substr(0, 2000u * 3u));
}

TEST_F(RatingTest, RequestReviewHidesAtOnceAndLaunchesOnlyWithoutAnError) {
    start(false);
    rating->showRating();
    rating->RequestReview();
    // Checked before any frame runs, so the dialog must hide without waiting for the review
    // service.
    EXPECT_FALSE(rating->isShown());
    frames(2);
    EXPECT_EQ(review->requests, 1);
    EXPECT_EQ(review->launched, std::vector<std::string>{"review-info"});

    // With an error code other than 0 the request is still counted, but its result must not be
    // launched, so launched stays at one entry.
    review->errorCode = 7;
    rating->showRating();
    rating->RequestReview();
    frames(2);
    EXPECT_EQ(review->requests, 2);
    EXPECT_EQ(review->launched.size(), 1u) << "a failed request is only logged";
}

TEST_F(RatingTest, SignInStartsOnlyWhenThePlayerIsNotSignedIn) {
    // Set before the start, because that is when the game decides whether to sign in.
    games->signedIn = true;
    start(false);
    EXPECT_EQ(games->activations, 1);
    EXPECT_EQ(games->signIns, 0);

    games->signedIn = false;
    dataDir = Files::dataFolder();
    start(false);
    // The counter was 0 after the first start, so this one sign-in belongs to the second.
    EXPECT_EQ(games->signIns, 1);
    EXPECT_TRUE(games->signedIn);
}

TEST_F(RatingTest, TheSettingsPanelChangesThePlayersName) {
    beforeScenes = [](Engine& e) {
        // The folder is asked for when the hook runs, so the profile lands in the folder of the
        // engine being started.
        e.services().gamesService = std::make_shared<services::LocalProfile>(Files::dataFolder());
    };
    startOn({{1.0f}});
    frames(2);
    ASSERT_TRUE(GamesService::isSignedIn());
    const std::string before = GamesService::playerName();
    // The panel is opened and given two frames before the name field is looked up.
    Master::setOpenedPanel(Master::memberName(Master::Panel::Setting));
    frames(2);
    GameObject* field = GameObject::find("PlayerName");
    ASSERT_NE(field, nullptr);
    InputField* input = field->getComponent<InputField>();
    EXPECT_EQ(input->text(), before);
    input->setText("");
    // Submitting runs the same check as a player's entry would; the refusal leaves the profile as
    // it was.
    input->submit();
    EXPECT_EQ(GamesService::playerName(), before) << "an empty name is refused";
    input->focused = true;
    input->type("Mio");
    input->submit();
    EXPECT_EQ(GamesService::playerName(), "Mio");
    // Kept for the next start.
    services::LocalProfile again(Files::dataFolder());
    // A profile has no id or name until it has signed in, so the second object must do so before
    // its name can be compared.
    ASSERT_TRUE(again.signIn().get());
    EXPECT_EQ(again.playerName(), "Mio");
}

// The name that once ended the game: Hangul typed after a name until the
// field was full. Whatever is typed, the kept name is whole characters
// within the bound, the profile file can be read back, and the game goes on.
TEST_F(RatingTest, ANameOfAnyScriptIsKeptWholeOrRefusedWithAMessage) {
    beforeScenes = [this](Engine& e) {
        e.services().gamesService = std::make_shared<services::LocalProfile>(Files::dataFolder());
        // The database is needed here as well, because a changed name is also written to the
        // leaderboard.
        e.services().database = db;
    };
    startOn({{1.0f}});
    frames(2);
    Master::setOpenedPanel(Master::memberName(Master::Panel::Setting));
    frames(2);
    InputField* input = GameObject::find("PlayerName")->getComponent<InputField>();
    // Gives an empty text when there is no toast or it is no longer showing, so an outdated
    // message cannot pass for a new one.
    auto toastText = [] {
        GameObject* t = GameObject::findWithTag(Toast::TAG);
        Toast* toast = t ? t->getComponent<Toast>() : nullptr;
        return toast && toast->isShowing() ? toast->message->text() : std::string();
    };
    const std::string nyang = "\xEB\x83\xA5";    // one Hangul syllable, three bytes
    const std::string cat = "\xF0\x9F\x90\xB1";  // one emoji, four bytes
    const std::size_t most = services::LocalProfile::MAX_NAME_CHARACTERS;

    struct Typed {
        std::string prefix;  // typed first, after clearing the field
        std::string repeat;  // then typed again and again
        int times;
        std::string kept;  // the name kept afterwards (built by hand)
    };
    std::string nyangs;
    // One syllable fewer than the bound, because the leading a takes a place too.
    for (std::size_t i = 0; i < most - 1; ++i) nyangs += nyang;
    std::string cats;
    // The bound counts characters, not bytes, so the emoji fill it to the same number although
    // each takes four bytes.
    for (std::size_t i = 0; i < most; ++i) cats += cat;
    const Typed cases[] = {
        {"a", nyang, 40, "a" + nyangs},
        {"", cat, 50, cats},
        {"Mio", "e\xCC\x81", 20, ""},  // built below: the cap falls between a letter and its mark
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.prefix + c.repeat);
        input->setText("");
        input->focused = true;
        input->type(c.prefix);
        // Typed piece by piece, so the field fills up and has to turn the rest away. The repeats
        // must go past the bound: they come to 41, 50 and 43 characters, so MAX_NAME_CHARACTERS
        // has to stay below 41.
        for (int i = 0; i < c.times; ++i) input->type(c.repeat);
        input->submit();
        std::string kept = c.kept;
        // An empty kept name marks the case whose result depends on whether the bound is odd or
        // even.
        if (kept.empty()) {
            kept = "Mio";
            // Adds letter and mark in pairs while both fit. With a bound of 10 that is three pairs
            // after Mio, 9 characters, and the place left over takes a bare e; with a bound of 9
            // nothing is left over.
            for (std::size_t n = 3; n + 2 <= most; n += 2) kept += "e\xCC\x81";
            if (most % 2 == 0) kept += "e";  // 3 + 2k characters, then one letter without its mark
        }
        EXPECT_EQ(GamesService::playerName(), kept);
        EXPECT_EQ(toastText(), Localization::translate("name_saved"));
        // A second profile on the same folder shows that the file can be read back, not just that
        // the name is right in memory.
        services::LocalProfile again(Files::dataFolder());
        ASSERT_TRUE(again.signIn().get());
        EXPECT_EQ(again.playerName(), kept);
    }
    // Written to the leaderboard at once, under the player's own id.
    frames(1);
    ASSERT_FALSE(db->writes.empty());
    // The last write is compared, since each of the names above may have sent one of its own.
    EXPECT_EQ(db->writes.back().path, "/" + GamesService::playerId() + "/name");
    EXPECT_EQ(db->writes.back().value, GamesService::playerName());

    // Refused with what is wrong; the kept name stays.
    const std::string before = GamesService::playerName();
    // Blanks alone leave no name once they are trimmed, so this is refused like an empty one.
    input->setText("   ");
    input->submit();
    EXPECT_EQ(GamesService::playerName(), before);
    EXPECT_EQ(toastText(), Localization::translate("name_refused"));
    EXPECT_EQ(input->text(), "   ") << "the typed text stays to be mended";
    // The byte EB opens a three-byte character, but the letter o follows instead of a continuation
    // byte. The call goes to the service directly, past the input field, so the service has to
    // check for itself.
    const Status broken = GamesService::setPlayerName("Mi\xEBo");
    EXPECT_FALSE(broken);
    EXPECT_NE(broken.message().find("UTF-8"), std::string::npos) << broken.message();
    EXPECT_EQ(GamesService::playerName(), before);
}

// No stage is started: the tests create the embedded services themselves and call them directly.
class LocalServicesTest : public HeadlessTest {};

TEST_F(LocalServicesTest, TheProfileIsMadeOnceAndKeepsItsNameAcrossStarts) {
    const auto folder = Files::dataFolder();
    std::string id;
    {
        // The inner scope ends this profile before the next one opens the folder, so what the
        // second one knows comes from the file.
        services::LocalProfile profile(folder);
        EXPECT_FALSE(profile.isSignedIn());
        EXPECT_EQ(profile.playerId(), "");
        ASSERT_TRUE(profile.signIn().get());
        id = profile.playerId();
        EXPECT_TRUE(std::regex_match(
            id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
        // Until the player picks a name, the system's user name stands in for it.
        EXPECT_EQ(profile.playerName(), services::LocalProfile::systemUserName());
        EXPECT_TRUE(profile.setPlayerName("  Mio  "));
        // The refused blanks must not disturb the name set just before.
        EXPECT_FALSE(profile.setPlayerName(" \t "));
        EXPECT_EQ(profile.playerName(), "Mio");
    }
    services::LocalProfile again(folder);
    ASSERT_TRUE(again.signIn().get());
    EXPECT_EQ(again.playerId(), id);
    EXPECT_EQ(again.playerName(), "Mio");

    // A name is cut to its bound in whole characters.
    std::string longName;
    for (int i = 0; i < 40; ++i) longName += "냥";
    const std::string cut = services::LocalProfile::cleanName(longName);
    // Each syllable takes three bytes, so the bound times 3 is the byte length of the longest name
    // allowed. The 40 syllables must be no fewer than the bound for the cut to show.
    EXPECT_EQ(cut, longName.substr(0, services::LocalProfile::MAX_NAME_CHARACTERS * 3));

    // A broken profile is kept aside and a new player is made.
    ASSERT_TRUE(Files::writeTextAtomic(folder / services::LocalProfile::FILENAME, "{\"playerId\": 12"));
    services::LocalProfile fresh(folder);
    ASSERT_TRUE(fresh.signIn().get());
    EXPECT_NE(fresh.playerId(), id);
}

TEST_F(LocalServicesTest, TheFiveStarDialogLogsTheChoiceAsAnAnalyticsEvent) {
    auto analytics = std::make_shared<FakeAnalytics>();
    // Replaced before the dialog is used, so the choice ends up in this test's own record.
    engine->services().analytics = analytics;
    services::LocalReviewFlow flow;
    const auto info = flow.requestReviewInfo();
    // The answer is there at once, with no frame in between, so get() does not block.
    ASSERT_TRUE(info.ready());
    EXPECT_EQ(info.get().errorCode, 0);
    flow.launchReviewFlow(info.get());
    flow.launchReviewFlow(info.get());  // one dialog at a time
    frames(1);
    GameObject* dialog = GameObject::find(services::LocalReviewFlow::DIALOG_NAME);
    ASSERT_NE(dialog, nullptr);
    GameObject* star = dialog->findDescendant("Star4");
    ASSERT_NE(star, nullptr);
    // Clicks the button itself, so the whole way from the star to the logged event is covered.
    star->getComponent<Button>()->click();
    frames(1);
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].name, services::LocalReviewFlow::REVIEW_EVENT);
    EXPECT_EQ(analytics->events[0].parameter, "stars");
    EXPECT_EQ(analytics->events[0].value, "4");
    // One click must leave no dialog behind; had the second launch stacked another, it would still
    // be found here.
    EXPECT_EQ(GameObject::find(services::LocalReviewFlow::DIALOG_NAME), nullptr);
}

}  // namespace
}  // namespace sc::test
