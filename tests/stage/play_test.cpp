// A play on the stage: catches, misses, the freeze after a miss, game over,
// the count-in, pause, a completed loop, the end of a play, rebuilds and the
// late shelf finish.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "notes/falling.h"
#include "notes/wreck.h"
#include "support/stage_fixture.h"

namespace sc {
namespace {

using test::TestNote;

// Drives a whole stage through scripted plays and checks what the player would see, hear and have
// saved. Most tests build a one-chart stage, wait for standby, swipe to start, then step frames or
// run until a condition holds before reading the stage's texts, panels, clock and saved record.
// The stage, the engine and the tally of thrown, caught and missed objects come from the fixture
// and are shared by its helpers. Order matters: a test changes lives, score or miss handling after
// the stage is built and before the event it waits for.
class PlayTest : public test::StageTest {
protected:
    // Fixes the tempo at 120 bpm, so one beat is 0.5 s and the default bar of four beats counts in
    // for 2 s. The waits in the tests are worked out from that.
    void startPlaying(const std::vector<TestNote>& notes, int timeSignature = 4, float offset = 0.0f) {
        startOn(notes, 120.0f, timeSignature, offset);
        waitForSwipe();
        swipe();
        // A failed ASSERT returns from this helper only, which is also why the helper must return
        // void; the calling test still goes on to its next line.
        ASSERT_TRUE(stage->isPlaying());
    }
    int wrecks() { return static_cast<int>(countComponents<Wreck>()); }
    // Looks at the root objects of each loaded scene and not at their children, so a component
    // further down the tree is not counted. A root counts once even if it holds two of T.
    template <class T>
    std::size_t countComponents() {
        std::size_t n = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(SceneManager::sceneCount()); ++i) {
            Scene* s = SceneManager::sceneAt(static_cast<int>(i));
            for (std::size_t r = 0; r < s->rootCount(); ++r) {
                if (s->root(r).getComponent<T>()) ++n;
            }
        }
        return n;
    }
};

TEST_F(PlayTest, CountInShowsTheBeatsAndTheSongStartsAfterThem) {
    struct Case {
        int timeSignature;
        float offset;
        std::vector<std::string> texts;
        double songStart;  // seconds after the swipe, at 120 bpm
    };
    // The bar lasts timeSignature * 0.5 s, and the offset, in beats, brings the song forward: 6 *
    // 0.5 - 0.5 * 0.5 = 2.75 s. Beats before the last four show "Ready...", and a bar of one beat
    // shows only "start!". The closing empty text is one look taken after the bar.
    const Case cases[] = {
        {4, 0.0f, {"3", "2", "1", "start!", ""}, 2.0},
        {6,
         0.5f,
         {"<size=32>Ready...</size>", "<size=32>Ready...</size>", "3", "2", "1", "start!", ""},
         2.75},
        {1, 0.0f, {"start!", ""}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("time signature " + std::to_string(c.timeSignature));
        startOn({{30.0f}}, 120.0f, c.timeSignature, c.offset);
        waitForSwipe();
        swipe();
        // What the count-in shows in the middle of each beat (0.5 s at 120 bpm).
        std::vector<std::string> seen;
        // Stays at -1 if the song never starts, which then fails the comparison with songStart.
        double songAt = -1;
        const double t0 = swipedAt;
        // Looking a quarter second into each beat keeps clear of the moments the text changes.
        // With four beats the looks fall at 0.25, 0.75, 1.25 and 1.75 s, and at 2.25 s for the
        // empty text.
        double nextLook = t0 + 0.25;
        for (int i = 0; i < 120 * 5; ++i) {
            if (Time::time() >= nextLook && seen.size() < c.texts.size()) {
                seen.push_back(text(stage->countdownUI));
                nextLook += 0.5;
            }
            if (songAt < 0 && stage->audioSource->isPlaying()) songAt = Time::time() - t0;
            frames(1);
        }
        EXPECT_EQ(seen, c.texts);
        // The start is noticed only when a frame looks, so it may be up to 0.02 s off. The audio
        // position checked next gets no such slack: 5 s after the swipe, a song due at 2 s must
        // stand at 3 s.
        EXPECT_NEAR(songAt, c.songStart, 0.02);
        EXPECT_NEAR(stage->audioSource->time(), Time::time() - t0 - c.songStart, 1e-6)
            << "the song is where it would be had it started on the beat";
    }
}

TEST_F(PlayTest, PausingDuringTheCountInHoldsTheBeatAndTheSong) {
    startPlaying({{30.0f}});
    run(0.6);  // "2" shows
    ASSERT_EQ(text(stage->countdownUI), "2");
    stage->setGamePaused(true);
    EXPECT_TRUE(shown(stage->pausePanel));
    // Longer than the 1.4 s left of the count-in, so a count that ignored the pause would have
    // reached the song by now.
    run(3.0);
    EXPECT_EQ(text(stage->countdownUI), "2");
    EXPECT_FALSE(stage->audioSource->isPlaying());
    stage->setGamePaused(false);
    EXPECT_FALSE(shown(stage->pausePanel));
    EXPECT_TRUE(shown(stage->pauseButton));
    // 0.6 s before the pause and 1.5 s after it make 2.1 s of game time, just past the 2 s bar.
    // The 3 s spent paused must not count.
    run(1.5);
    EXPECT_TRUE(stage->audioSource->isPlaying()) << "starts 2 s of game time after the swipe";
}

TEST_F(PlayTest, TheBackKeyPausesARunningPlayOnlyAndResumesIt) {
    startOn({{30.0f}});
    waitForSwipe();
    // A key press is acted on in a frame, so each press here is followed by one before the state
    // is read.
    engine->controls().keyPress(Key::Escape);
    frames(1);
    EXPECT_FALSE(stage->gamePaused()) << "at standby there is nothing to pause";
    swipe();
    engine->controls().keyPress(Key::Escape);
    frames(1);
    EXPECT_TRUE(stage->gamePaused());
    EXPECT_TRUE(shown(stage->pausePanel));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    frames(5);
    EXPECT_TRUE(stage->gamePaused()) << "one press pauses; it does not resume at once";
    engine->controls().keyPress(Key::Escape);
    frames(1);
    EXPECT_FALSE(stage->gamePaused());
    EXPECT_FALSE(shown(stage->pausePanel));
    // During the resume count the play is no longer paused, yet the time scale is still 0. Code
    // that asks whether time is held cannot rely on gamePaused() alone.
    EXPECT_TRUE(stage->countingIn()) << "a resumed play counts in first";
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    run(2.1);  // one bar of 4 beats at 120 bpm
    EXPECT_FALSE(stage->countingIn());
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(PlayTest, AResumedPlayIsHeldWhileABarIsCountedIn) {
    struct Case {
        float speed;
        int timeSignature;
        std::vector<std::string> texts;  // one a beat
    };
    const Case cases[] = {
        {1.0f, 4, {"3", "2", "1", "start!"}},
        {2.0f, 4, {"3", "2", "1", "start!"}},
        {1.0f, 3, {"2", "1", "start!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + ", " + std::to_string(c.timeSignature) + " beats");
        startOn({{30.0f}}, 120.0f, c.timeSignature);
        waitForSwipe();
        stage->play->speed = c.speed;
        swipe();
        run(4.0);  // past the start's count-in: the song plays
        ASSERT_TRUE(stage->audioSource->isPlaying());
        ASSERT_EQ(text(stage->countdownUI), "");
        // The count follows the playback speed: at speed 2 a beat is 0.25 s and the four-beat bar
        // takes 1 s instead of 2 s.
        const double beat = 0.5 / c.speed;  // seconds: 120 bpm at the speed
        stage->setGamePaused(true);
        // Both readings are taken after the pause, so they are the frozen values that the resume
        // has to start from.
        const double heldAt = Time::time();
        const double songAt = stage->audioSource->time();
        run(1.0);
        stage->resumeAfterCountIn();
        EXPECT_FALSE(shown(stage->pausePanel));
        EXPECT_TRUE(shown(stage->pauseButton));
        // In the middle of each beat: its number, time held, the song quiet.
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            // Half a beat leads to the middle of the first beat, and whole beats go from middle to
            // middle. At speed 2 the looks come 0.125, 0.375, 0.625 and 0.875 s after the resume.
            run(i == 0 ? beat / 2 : beat);
            seen.push_back(text(stage->countdownUI));
            EXPECT_DOUBLE_EQ(Time::time(), heldAt);
            EXPECT_FALSE(stage->audioSource->isPlaying());
        }
        EXPECT_EQ(seen, c.texts);
        // The last look was in the middle of the final beat, so half a beat ends the bar; the
        // extra 0.02 s lets a frame land after it.
        run(beat / 2 + 0.02);  // the bar is over: time runs
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
        EXPECT_TRUE(stage->audioSource->isPlaying());
        EXPECT_EQ(text(stage->countdownUI), "");
        // The tolerance leaves room for the little that has played since the bar ended, but not
        // for the second spent paused or the bar itself.
        EXPECT_NEAR(stage->audioSource->time(), songAt, 0.1) << "the song goes on from where it paused";
        EXPECT_GT(Time::time(), heldAt);
    }
}

TEST_F(PlayTest, PausingDuringAResumeCountInHoldsThePlayUntilTheNextResume) {
    startPlaying({{30.0f}});
    run(4.0);
    stage->setGamePaused(true);
    const double heldAt = Time::time();
    stage->resumeAfterCountIn();
    // Beats run from 0 to 0.5 s and from 0.5 to 1.0 s, so 0.75 s is inside the second one.
    run(0.75);  // "2" shows
    ASSERT_EQ(text(stage->countdownUI), "2");
    engine->controls().keyPress(Key::Escape);  // pause again during the count
    frames(1);
    EXPECT_TRUE(stage->gamePaused());
    EXPECT_TRUE(shown(stage->pausePanel));
    EXPECT_FALSE(stage->countingIn());
    // Far longer than the 1.25 s the interrupted count had left, so a count still alive would have
    // released the play here.
    run(5.0);
    EXPECT_TRUE(stage->gamePaused()) << "the count that was under way does not resume the play";
    EXPECT_DOUBLE_EQ(Time::time(), heldAt);
    engine->controls().keyPress(Key::Escape);  // resume: a whole bar again
    frames(1);
    // "3" shows that the bar begins anew rather than carrying on from "2". The waits then add up
    // to 1.95 s, still held, and 2.15 s, past the 2 s bar.
    run(0.2);
    EXPECT_EQ(text(stage->countdownUI), "3");
    run(1.75);
    EXPECT_DOUBLE_EQ(Time::time(), heldAt);
    run(0.2);
    EXPECT_GT(Time::time(), heldAt);
}

TEST_F(PlayTest, CatchesScoreAndOnlyNoteObjectsPlayTheCatchAnimation) {
    startPlaying({{1.0f, 0.1f}, {1.5f, 0.6f}});
    // The catcher waits under the lowest object still in the air.
    for (int i = 0; i < 120 * 8; ++i) {
        GameObject* lowest = nullptr;
        for (GameObject* o : GameObject::findAllWithTag("falling")) {
            // Objects at or under the catch line are passed over, since the catcher could no
            // longer reach them and would be drawn away from the next one.
            if (o->position().y > scenes::CATCH_LINE_Y &&
                (!lowest || o->position().y < lowest->position().y)) {
                lowest = o;
            }
        }
        // The choice is made afresh each frame; with nothing in the air the catcher's target is
        // left as it was.
        if (lowest) holdCatcherAt(lowest->position().x);
        frames(1);
    }
    const PlayTally& st = tally;
    // Each caught object is worth one point whatever its kind. Index 1 counts trail pieces, 2 to 4
    // the note objects.
    EXPECT_EQ(stage->score(),
              st.caughtByKind[1] + st.caughtByKind[2] + st.caughtByKind[3] + st.caughtByKind[4]);
    EXPECT_GT(st.caughtByKind[1], 0) << "trail pieces score too";
    auto& history = stage->catcher->animator->history();
    // The history holds the states the animator went through, so each "catcher_catch" entry stands
    // for one catch animation. Trail pieces are left out of the expected sum.
    const auto catches = std::count(history.begin(), history.end(), "catcher_catch");
    EXPECT_EQ(catches, st.caughtByKind[2] + st.caughtByKind[3] + st.caughtByKind[4]);
}

TEST_F(PlayTest, AMissWithLivesLeftFreezesClearsAndLeavesAWreck) {
    // The second note follows 0.05 s behind the first, so the first miss has to clear it away too;
    // otherwise it could cost a second life.
    startPlaying({{1.0f}, {1.05f}, {5.0f}});
    holdCatcherAt(4.2f);
    ASSERT_TRUE(runUntil([this] { return stage->life() < 3; }, 10.0));
    EXPECT_EQ(stage->life(), 2);
    EXPECT_EQ(text(stage->lifeUI), "X2");
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(shown(stage->swipeToContinue));
    EXPECT_FALSE(shown(stage->pauseButton));
    EXPECT_FALSE(stage->audioSource->isPlaying());
    frames(1);
    EXPECT_TRUE(GameObject::findAllWithTag("falling").empty()) << "the field is cleared";
    EXPECT_EQ(wrecks(), 1);
    // A swipe continues.
    swipe();
    EXPECT_FALSE(shown(stage->swipeToContinue));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_TRUE(shown(stage->pauseButton));
}

TEST_F(PlayTest, AMissedTrailPieceCostsNothingAndDoesNotFreeze) {
    startPlaying({{1.0f, 0.6f}});
    ASSERT_TRUE(runUntil([] { return GameObject::findWithTag("falling") != nullptr; }, 5.0));
    // Catch the long note itself; let its trail fall past.
    for (int i = 0; i < 120 * 6 && tally.missedByKind[1] == 0; ++i) {
        bool noteInFlight = false;
        for (GameObject* o : GameObject::findAllWithTag("falling")) {
            auto* f = o->getComponent<Falling>();
            if (f->type == Falling::Type::trailed) {
                noteInFlight = true;
                holdCatcherAt(o->position().x);
            }
        }
        // Once the note itself is gone the catcher moves to the far side, so the trail pieces
        // still falling are missed.
        if (!noteInFlight) holdCatcherAt(-4.2f);
        frames(1);
    }
    // Without a missed piece the checks below would pass while proving nothing.
    ASSERT_GT(tally.missedByKind[1], 0);
    EXPECT_EQ(stage->life(), 3);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(shown(stage->swipeToContinue));
    EXPECT_EQ(wrecks(), 0);
    // rfind with position 0 tests for a prefix: the result is 0 when the state's name starts with
    // "catcher_" and npos otherwise.
    EXPECT_EQ(stage->catcher->animator->currentState().rfind("catcher_", 0), 0u);
}

TEST_F(PlayTest, TheLastLifeEndsInGameOverWithAWreckAndNoContinue) {
    // The second note is far off, so the play ends from the lost life and not from running out of
    // notes.
    startPlaying({{1.0f}, {8.0f}});
    holdCatcherAt(4.2f);
    stage->setLife(1);
    stage->setScore(7);
    ASSERT_TRUE(runUntil([this] { return stage->life() < 1; }, 10.0));
    EXPECT_EQ(text(stage->lifeUI), "X0");
    EXPECT_TRUE(shown(stage->gameoverPanel));
    // Game over shows the bare score, whereas a completed loop or an ended play shows it as "7
    // points!".
    EXPECT_EQ(text(stage->resultUI), "7");
    EXPECT_FALSE(shown(stage->swipeToContinue));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    frames(1);
    EXPECT_EQ(wrecks(), 1);
}

TEST_F(PlayTest, ACompletedLoopBanksCoinsAndStartsTheNextFaster) {
    startPlaying({{1.0f}});
    holdCatcherAt(4.2f);
    // With no miss handler the lone note falls past without a freeze, and the shelf can finish the
    // loop.
    stage->play->handleMiss = nullptr;  // the miss costs nothing here
    stage->setScore(10);
    ASSERT_TRUE(runUntil([this] { return !tally.loopSpeeds.empty(); }, 10.0));
    SaveData saved = DataManager::Instance()->Load();
    // A coin costs four points: 10 / 4 = 2, and the 2 points left over are not carried to the next
    // loop.
    EXPECT_EQ(saved.coin, 2) << "10 points give 2 coins; the remainder is lost";
    EXPECT_EQ(saved.hiScore.get("s_test"), 10);
    EXPECT_EQ(stage->prevScore, 10);
    EXPECT_FLOAT_EQ(stage->playbackSpeed(), 1.25f);
    EXPECT_EQ(text(stage->resultUI), "10 points!");
    frames(2);
    EXPECT_EQ(stage->nextQueueSign->getComponent<Text>()->text().find("1.25") != std::string::npos, true)
        << stage->nextQueueSign->getComponent<Text>()->text();
    // The next loop counts in at the new speed after the sign.
    ASSERT_TRUE(runUntil([this] { return text(stage->playbackSpeedUI) == "X 1.25"; }, 5.0));
    // The score runs on across loops, so only the part above prevScore is banked: 21 - 10 = 11,
    // and 11 / 4 = 2 coins. Banking all 21 points would add 5 and pay for the first ten twice.
    stage->setScore(21);
    ASSERT_TRUE(runUntil([this] { return tally.loopSpeeds.size() == 2; }, 10.0));
    EXPECT_EQ(DataManager::Instance()->Load().coin, 4) << "10 then 11 more give 2 + 2";
    EXPECT_FLOAT_EQ(stage->playbackSpeed(), 1.5f);
}

TEST_F(PlayTest, EndingThePlayReturnsToStandby) {
    // The note at 20 s keeps the loop from completing during the 3 s run, so finishGame is what
    // ends the play.
    startPlaying({{1.0f}, {20.0f}});
    stage->setScore(9);
    run(3.0);
    stage->finishGame();
    frames(2);
    EXPECT_FALSE(stage->isPlaying());
    EXPECT_EQ(text(stage->lifeUI), "X3");
    EXPECT_EQ(text(stage->scoreUI), "0");
    EXPECT_FALSE(shown(stage->scoreUI->gameObject()));
    EXPECT_TRUE(shown(stage->hiScoreUI->gameObject()));
    EXPECT_EQ(text(stage->countdownUI), "");
    EXPECT_EQ(text(stage->playbackSpeedUI), "");
    EXPECT_FLOAT_EQ(stage->playbackSpeed(), 1.0f);
    EXPECT_TRUE(shown(stage->swipeToPlay));
    EXPECT_FALSE(shown(stage->pauseButton));
    EXPECT_FALSE(shown(stage->gameoverPanel));
    EXPECT_EQ(text(stage->resultUI), "9 points!");
    // Ending a play banks its points as a completed loop does: 9 / 4 = 2 coins.
    EXPECT_EQ(DataManager::Instance()->Load().coin, 2);
    EXPECT_TRUE(GameObject::findAllWithTag("falling").empty());
}

TEST_F(PlayTest, TheResultIsInThePlayersLanguage) {
    // The English form is checked by the tests above.
    Localization::setLanguage("Korean");
    startPlaying({{1.0f}, {20.0f}});
    stage->setScore(7);
    run(1.0);
    stage->finishGame();
    frames(2);
    // The language is shared state, so it is put back for the tests that follow. The result text
    // was already written in Korean and is expected to stay so.
    Localization::setLanguage("English");
    EXPECT_EQ(text(stage->resultUI), "7점!");
}

TEST_F(PlayTest, AShelfFinishAfterTheEndOfAPlayRunsNoNextLevel) {
    // A long last note whose trail outlives the end of the play.
    startPlaying({{1.0f, 2.0f}});
    holdCatcherAt(4.2f);
    stage->play->handleMiss = nullptr;
    ASSERT_TRUE(runUntil([this] { return tally.thrownByKind[4] == 1; }, 6.0));
    run(0.3);
    // Ends the play while the long note's trail is still to come, so the shelf finishes after the
    // stage is back at standby. That late finish must neither add a loop nor raise the speed.
    stage->finishGame();
    frames(2);
    ASSERT_TRUE(shown(stage->swipeToPlay));
    run(6.0);  // the rest of the trail falls and its last piece goes
    EXPECT_TRUE(tally.loopSpeeds.empty());
    EXPECT_FALSE(stage->isPlaying());
    EXPECT_FLOAT_EQ(stage->playbackSpeed(), 1.0f);
    EXPECT_TRUE(shown(stage->swipeToPlay));
}

TEST_F(PlayTest, AShelfFinishDuringGameOverLeavesTheGameOverDisplay) {
    startPlaying({{1.0f}});
    holdCatcherAt(4.2f);
    stage->setLife(1);
    ASSERT_TRUE(runUntil([this] { return stage->life() < 1; }, 10.0));
    // Gives a late shelf finish time to arrive; it must not bank a loop or replace the game over
    // panel.
    run(1.0);
    EXPECT_TRUE(tally.loopSpeeds.empty()) << "the last note went in the last miss";
    EXPECT_TRUE(shown(stage->gameoverPanel));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
}

TEST_F(PlayTest, SelectingAnotherSongRebuildsTheStage) {
    startOn({{1.0f}});
    waitForSwipe();
    // The Ref reads as false once its shelf is destroyed, which is how the rebuild is recognised
    // below.
    Ref<Shelf> old = stage->shelves.at(0);
    SaveData d = DataManager::Instance()->Load();
    d.hiScore.set("s_happy_family", 321);
    d.curSong = "s_happy_family";
    // A value other than the starting 3, so that "X3" afterwards proves the lives were reset.
    stage->setLife(1);
    // No stage method is called here: saving a record with another song is enough for the stage to
    // rebuild itself by the next frame.
    DataManager::Instance()->Save(d, true);
    frames(1);
    EXPECT_FALSE(old) << "the old shelves are gone";
    ASSERT_EQ(stage->shelves.size(), 1u);
    EXPECT_TRUE(stage->shelves[0]);
    EXPECT_EQ(text(stage->lifeUI), "X3");
    EXPECT_EQ(text(stage->hiScoreUI), "321");
    EXPECT_EQ(stage->saveData.curSong, "s_happy_family");
    EXPECT_TRUE(stage->isStandby());
}

// The wall board behind the shelves reaches from under the wall's top to a
// little below the lowest shelf, however many shelves there are, and takes the
// tint of the song on the stage (none: as drawn).
TEST_F(PlayTest, TheWallBoardFitsTheShelvesAndTakesTheSongsTint) {
    startOn({{1.0f}});
    GameObject* board = stage->wall->findChild("board");
    ASSERT_NE(board, nullptr);
    auto* sprite = board->getComponent<SpriteRenderer>();
    ASSERT_NE(sprite, nullptr);
    // The order 1, 3, 2 makes the board grow and then shrink on the same stage.
    for (int shelves : {1, 3, 2}) {
        SCOPED_TRACE(shelves);
        stage->shelfCount = shelves;
        stage->updateStage(nullptr);
        frames(1);
        ASSERT_EQ(stage->shelves.size(), static_cast<std::size_t>(shelves));
        // Relies on the shelves being stored from top to bottom, with the lowest last.
        const float lowest = stage->shelves.back()->gameObject().position().y;
        // The board's position is its centre, so its edges lie half the drawn height above and
        // below.
        const float top = board->position().y + sprite->drawSize.y / 2;
        const float bottom = board->position().y - sprite->drawSize.y / 2;
        EXPECT_NEAR(top, stage->wall->position().y - 0.3f, 1e-4);
        EXPECT_NEAR(bottom, lowest - 2.0f, 1e-4);
        EXPECT_EQ(sprite->color, Color{});
    }
    SaveData d = DataManager::Instance()->Load();
    d.curSong = "s_happy_family";
    DataManager::Instance()->Save(d, true);
    frames(1);
    // The sprite pointer was taken before the song changed, so the wall and its board must outlive
    // the rebuild that replaces the shelves.
    EXPECT_EQ(sprite->color, Color::rgb(0xfff4e6));
}

TEST_F(PlayTest, ASavedSongThatCannotPlayGivesWayToTheDefaultSong) {
    startOn({{1.0f}});
    // A song whose asset is gone, and one whose chart would never play.
    std::ofstream(assets / "song" / "s_broken.json")
        << R"({"audioClip":"song/s_test/audio","tabJson":"song/s_broken/chart","introFillCountOffset":0})";
    // An output stream creates a file but not its folder, so the folder has to exist before the
    // chart is written.
    std::filesystem::create_directories(assets / "song" / "s_broken");
    std::ofstream(assets / "song" / "s_broken" / "chart.json") << test::chartJson({{1.0f}}, 1e-30f, 4);
    // The first id has no song file at all; the second has one that can be read but whose chart is
    // unusable. Both must end in the same fallback.
    for (const char* id : {"s_nowhere", "s_broken"}) {
        SCOPED_TRACE(id);
        SaveData d = DataManager::Instance()->Load();
        d.curSong = id;
        d.coin = 77;
        DataManager::Instance()->Save(d, true);
        frames(1);
        EXPECT_TRUE(stage->isStandby()) << stage->setupError;
        // The default replaces the bad song both in the stage's own copy and in the stored record
        // read below; other fields, such as the 77 coins, stay as saved.
        EXPECT_EQ(stage->saveData.curSong, SaveData::DEFAULT_SONG);
        ASSERT_EQ(stage->shelves.size(), 1u);
        EXPECT_TRUE(stage->shelves[0]);
        const SaveData saved = DataManager::Instance()->Load();
        EXPECT_EQ(saved.curSong, SaveData::DEFAULT_SONG) << "the next start plays too";
        EXPECT_EQ(saved.coin, 77) << "the rest of the record is kept";
        EXPECT_TRUE(saved.owns("s_test"));
    }
}

TEST_F(PlayTest, WithTheDefaultSongBrokenTooTheStageStaysOutOfStandbyWithTheErrorNamed) {
    startOn({{1.0f}});
    // Takes away the fallback itself, so neither the saved song nor the default can be loaded.
    std::filesystem::remove(assets / "song" / "s_happy_family.json");
    SaveData d = DataManager::Instance()->Load();
    d.curSong = "s_nowhere";
    DataManager::Instance()->Save(d, true);
    frames(1);
    EXPECT_FALSE(stage->isStandby());
    // The error names the default song, the last one tried, and not the missing song from the
    // record.
    EXPECT_NE(stage->setupError.find("song/s_happy_family"), std::string::npos) << stage->setupError;
    // The emptiness check must come first, because shelves[0] may not be read on an empty list. A
    // list whose first shelf is gone is accepted as well.
    EXPECT_TRUE(stage->shelves.empty() || !stage->shelves[0]);
}

TEST_F(PlayTest, CoinsHoldAtTheLargestCountInsteadOfWrapping) {
    startPlaying({{1.0f}});
    SaveData d = DataManager::Instance()->Load();
    // One below the largest int, so the 40 / 4 = 10 coins of this loop would overflow a plain
    // addition.
    d.coin = std::numeric_limits<int>::max() - 1;
    DataManager::Instance()->Save(d);
    holdCatcherAt(4.2f);
    stage->play->handleMiss = nullptr;
    stage->setScore(40);  // 10 coins
    ASSERT_TRUE(runUntil([this] { return !tally.loopSpeeds.empty(); }, 10.0));
    EXPECT_EQ(DataManager::Instance()->Load().coin, std::numeric_limits<int>::max());
    EXPECT_EQ(addCoins(std::numeric_limits<int>::max(), 1000), std::numeric_limits<int>::max());
    // The lower end is held in the same way: 5 above the smallest int less 3000 stops at the
    // smallest. Sums within range, such as 3000 - 3000 = 0, come out exact.
    EXPECT_EQ(addCoins(std::numeric_limits<int>::min() + 5, -3000), std::numeric_limits<int>::min());
    EXPECT_EQ(addCoins(3000, -3000), 0);
}

}  // namespace
}  // namespace sc
