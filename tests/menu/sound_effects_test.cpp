// Sound effects of a real play, headless: what sounds, and that the switch
// silences all of it.

#include <gtest/gtest.h>

#include <algorithm>

#include "notes/falling.h"
#include "sound/sound_effects.h"
#include "support/stage_fixture.h"
#include "support/switches.h"

namespace sc {
namespace {

using Sfx = SoundEffects::Sfx;

// Plays short charts and compares the effects that SoundEffects lists as played with what happened
// in the play: catches by kind, score and lives. The list is cleared after the wait for the swipe
// and before the swipe itself, so that it covers the count-in and the notes but nothing earlier.
class SoundEffectsTest : public test::StageTest {
protected:
    // Plays the notes with the catcher under the lowest object in the air.
    void playCatchingAll(double seconds) {
        waitForSwipe();
        SoundEffects::clearPlayed();
        swipe();
        // Counts 120 frames to the second, so 6.0 seconds are 720 frames.
        for (int i = 0; i < static_cast<int>(seconds * 120); ++i) {
            GameObject* lowest = nullptr;
            for (GameObject* o : GameObject::findAllWithTag("falling")) {
                // Objects at or under the catch line are passed over; otherwise one already gone
                // by would hold the catcher away from the next to arrive.
                if (o->position().y > scenes::CATCH_LINE_Y &&
                    (!lowest || o->position().y < lowest->position().y)) {
                    lowest = o;
                }
            }
            if (lowest) holdCatcherAt(lowest->position().x);
            frames(1);
        }
    }

    static long count(Sfx s) {
        const auto& p = SoundEffects::played();
        return std::count(p.begin(), p.end(), s);
    }

    // Each voice is a child object with its own AudioSource. Having no SoundEffects object at all
    // counts as silence.
    static bool anyVoicePlaying() {
        SoundEffects* s = SoundEffects::Instance();
        if (!s) return false;
        for (std::size_t i = 0; i < s->gameObject().childCount(); ++i) {
            if (auto* a = s->gameObject().child(i).getComponent<AudioSource>(); a && a->isPlaying()) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(SoundEffectsTest, ALoopTicksEachBeatOfTheCountInSoundsEveryCatchAndEndsOnTheFanfare) {
    startOn({{1.0f, 0.1f}, {1.5f, 0.6f}});
    ASSERT_NE(SoundEffects::Instance(), nullptr);
    playCatchingAll(6.0);
    const PlayTally& st = tally;
    // Without a caught trail piece the comparison of trail sounds below could pass as 0 against 0.
    ASSERT_GT(st.caughtByKind[1], 0);
    const auto& p = SoundEffects::played();
    // Makes sure there are four entries before the next check reads that many.
    ASSERT_GE(p.size(), 4u);
    EXPECT_TRUE(std::all_of(p.begin(), p.begin() + 4, [](Sfx s) { return s == Sfx::Tick; }))
        << "four beats of a 4/4 count-in";
    EXPECT_EQ(count(Sfx::Tick), 4);
    EXPECT_EQ(count(Sfx::Catch), st.caughtByKind[2] + st.caughtByKind[3] + st.caughtByKind[4]);
    EXPECT_EQ(count(Sfx::CatchTrail), st.caughtByKind[1]) << "trail pieces have their softer sound";
    EXPECT_EQ(count(Sfx::Miss), 0);
    ASSERT_NE(SoundEffects::Instance()->lastVoice(), nullptr);
    EXPECT_EQ(count(Sfx::Fanfare), 1) << "the loop ends on the next-level sign";
    EXPECT_EQ(SoundEffects::Instance()->lastVoice()->clip().path(), "sfx/fanfare");
    EXPECT_FLOAT_EQ(SoundEffects::Instance()->lastVoice()->volume, SoundEffects::VOLUME);
}

TEST_F(SoundEffectsTest, WithSoundEffectsOffACatchPlaysNoSound) {
    startOn({{1.0f, 0.1f}, {1.5f, 0.6f}});
    test::saveSwitch(&SaveData::isSoundAvailable, false);
    playCatchingAll(6.0);
    // A score shows that notes were caught, so the empty list is due to the switch and not to a
    // play without catches.
    EXPECT_GT(stage->score(), 0);
    EXPECT_TRUE(SoundEffects::played().empty());
    EXPECT_FALSE(anyVoicePlaying());
}

// Three lives are lost but only two misses sound, because the last loss plays the game-over effect
// in place of the miss.
TEST_F(SoundEffectsTest, MissesSoundAndTheLastLifeEndsOnTheGameOverSting) {
    startOn({{1.0f}, {1.1f}, {1.2f}});
    waitForSwipe();
    SoundEffects::clearPlayed();
    swipe();
    holdCatcherAt(4.2f);
    for (int lost = 0; lost < 3; ++lost) {
        // Waits for the life count to fall below 3, then 2, then 1, with at most 10 seconds for
        // each.
        ASSERT_TRUE(runUntil([&] { return stage->life() < 3 - lost; }, 10.0));
        if (stage->life() > 0) {
            swipe();  // play on
        }
    }
    EXPECT_EQ(count(Sfx::Miss), 2);
    EXPECT_EQ(count(Sfx::GameOver), 1);
    EXPECT_EQ(SoundEffects::played().back(), Sfx::GameOver);
}

TEST_F(SoundEffectsTest, EveryClipIsAShortSoundOfOurOwn) {
    startOn({{30.0f}});
    // Count stands after the real effects, so the values below it cover each of them once.
    for (int i = 0; i < static_cast<int>(Sfx::Count); ++i) {
        SCOPED_TRACE(SoundEffects::clipPath(static_cast<Sfx>(i)));
        auto clip = AudioClip::load(SoundEffects::clipPath(static_cast<Sfx>(i)));
        ASSERT_TRUE(clip) << clip.error();
        EXPECT_GT(clip.value().length(), 0.03);
        EXPECT_LT(clip.value().length(), 1.5);
        float peak = 0.0f;
        // The absolute value lets a downward swing count as much as an upward one.
        for (std::int16_t v : clip.value().pcm()) peak = std::max(peak, std::abs(v * AudioClip::PCM_SCALE));
        EXPECT_GT(peak, 0.2f);
        EXPECT_LT(peak, 0.95f) << "headroom under the music";
    }
}

}  // namespace
}  // namespace sc
