// The stage's state, its properties with their side effects, and the catch
// and miss handlers.

#include "stage/stage.h"
#include "stage/stage_ui.h"

#include <cstdio>

#include "notes/wreck.h"
#include "online/rating_manager.h"
#include "player/catcher.h"
#include "save/data_manager.h"
#include "sound/sound_effects.h"

namespace sc {

using stage_ui::setText;
using stage_ui::show;
using stage_ui::shown;

// Holds the setters that change the play's state and mirror it on screen, plus the reactions to
// catches and misses. A catch goes through setScore and a miss through setLife, where reaching
// zero lives freezes time and sound and opens the game-over panel. Pausing and resuming share
// resumeToken_: each change raises it, so a count-in coroutine holding an older token stops at its
// next check. On destruction the stage unhooks its save handler and removes its shelves.
std::string shortestDecimal(float v) {
    char buf[32];
    // Takes the fewest digits that read back as the same float: 1.25 gives "1", then "1.2", then
    // "1.25", which matches. Nine significant digits restore any finite float, so only a NaN,
    // which equals nothing, falls out of the loop.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) {
            return buf;
        }
    }
    return buf;
}

void Stage::setIsPlaying(bool v) {
    if (play) {
        play->playing = v;
    }
    playingChanged.invoke(v);
}

void Stage::setIsStandby(bool v) {
    if (play) {
        play->standby = v;
    }
}

void Stage::setLife(int v) {
    std::string lives = "X";
    lives += std::to_string(std::max(v, 0));
    setText(lifeUI, lives);
    if (play) {
        play->lives = v;
    }
    if (v > 0) {
        return;
    }
    Time::setTimeScale(0.0f);
    if (audioSource) {
        audioSource->pause();
    }
    show(gameoverPanel, true);
    SoundEffects::play(SoundEffects::Sfx::GameOver);
    setText(resultUI, std::to_string(score()));
    if (DataManager* dm = DataManager::Instance()) {
        // The count stops at 2, so the rating prompt comes only on the game over that moves it
        // from 1 to 2.
        if (dm->gameCount > 1) {
            return;
        }
        dm->gameCount += 1;
        Log::info("gamecount: {}", dm->gameCount);
        if (dm->gameCount == 2) {
            showRating();
        }
    }
}

void Stage::showRating() {
    if (RatingManager* r = RatingManager::Instance()) {
        r->showRating();
    }
}

void Stage::setScore(int v) {
    setText(scoreUI, std::to_string(std::max(v, 0)));
    if (play) {
        play->score = v;
    }
}

void Stage::setHiScore(int v) {
    setText(hiScoreUI, std::to_string(std::max(v, 0)));
    _hiScore = v;
}

void Stage::setGamePaused(bool p) {
    // A pause during the count-in puts back the countdown text saved when the count began.
    if (countingIn()) {
        play->countingIn = false;
        setText(countdownUI, countdownBeforeResume_);
    }
    ++resumeToken_;
    _gamePaused = p;
    show(pausePanel, p);
    Time::setTimeScale(p ? 0.0f : 1.0f);
    if (p) {
        if (audioSource) {
            audioSource->pause();
        }
        return;
    }
    if (audioSource) {
        audioSource->unPause();
    }
    show(swipeToContinue, false);
    show(gameoverPanel, false);
    show(pauseButton, true);
}

bool Stage::canPause() const {
    // Time is also held after a miss, while the swipe is awaited, and that is no moment to pause.
    // The count-in holds time too, but may be paused, hence its own test.
    return isPlaying() && !gamePaused() && life() > 0 && shown(pauseButton) &&
           (Time::timeScale() > 0.0f || countingIn());
}

void Stage::resumeAfterCountIn() {
    if (!gamePaused()) {
        return;
    }
    // Without a positive tempo and speed there is no beat length to count with, so the play
    // resumes at once. The negated comparisons also catch NaN.
    if (!play || !tab || !(tab->bpm > 0.0f) || !(playbackSpeed() > 0.0f)) {
        setGamePaused(false);
        return;
    }
    ++resumeToken_;
    // Set directly, since setGamePaused(false) would start time and the song before the count.
    _gamePaused = false;
    show(pausePanel, false);
    show(swipeToContinue, false);
    show(gameoverPanel, false);
    show(pauseButton, true);
    countdownBeforeResume_ = countdownUI ? countdownUI->text() : std::string{};
    play->countingIn = true;
    startBackgroundRoutine(countInToResume(resumeToken_));
}

Routine Stage::countInToResume(int token) {
    // Real time: the game's own time is held until the count ends.
    const double beat = (60.0 / tab->bpm) / playbackSpeed();
    const int bar = std::max(1, tab->timeSignature);
    Animator* anim = countdownUI ? countdownUI->gameObject().getComponent<Animator>() : nullptr;
    // A bar of four shows 3, 2, 1, "start!"; in longer bars, beats above 3 show "Ready...".
    for (int i = bar - 1; i >= 0; --i) {
        if (token != resumeToken_) {
            co_return;
        }
        SoundEffects::play(SoundEffects::Sfx::Tick);
        setText(countdownUI, i == 0 ? "start!" : i <= 3 ? std::to_string(i) : "<size=32>Ready...</size>");
        if (anim) anim->play("bounce");
        co_await waitRealtime(beat);
    }
    // Catches a pause made during the last beat, which would otherwise be undone here.
    if (token != resumeToken_) {
        co_return;
    }
    setGamePaused(false);
}

void Stage::handleCatchEvent(int type) {
    setScore(score() + 1);
    SoundEffects::play(type == static_cast<int>(FallingType::trail) ? SoundEffects::Sfx::CatchTrail
                                                                    : SoundEffects::Sfx::Catch);
    if (DataManager::switches().haptics) {
        Haptics::playEmphasis(0.5f, 0.0f);
    }
    if (type >= 2 && catcher) {
        catcher->PlayCatchAnimation(type);
    }
}

void Stage::handleFallingMiss(FallingType type, std::optional<int> variant, Vec2 position) {
    // Runs first, so life() below is the reduced count. A missed trail costs no life.
    setLife(type != FallingType::trail ? life() - 1 : life());
    if (catcher) {
        catcher->PlayMissAnimation(static_cast<int>(type));
    }
    if (type == FallingType::trail) {
        return;
    }
    // With lives left, play freezes until the player continues; on the last life setLife has
    // already frozen it.
    if (life() >= 1) {
        SoundEffects::play(SoundEffects::Sfx::Miss);
        DestroyAllFalling();
        show(swipeToContinue, true);
        show(pauseButton, false);
        Time::setTimeScale(0.0f);
        if (audioSource) {
            audioSource->pause();
        }
    }
    if (wreckTemplate) {
        GameObject& w = gameObject().scene().instantiate(wreckTemplate, "wreck");
        if (auto* wreck = w.getComponent<Wreck>()) {
            wreck->setWreck(type, variant).setPosition({position.x, wreckFloorY});
        } else {
            w.setPosition({position.x, wreckFloorY});
        }
    }
}

void Stage::DestroyAllFalling() {
    for (GameObject* o : GameObject::findAllWithTag("falling")) {
        o->destroy();
    }
}

void Stage::onDestroy() {
    if (DataManager* dm = savesFrom_.get()) {
        dm->saved.remove(savedHandler_);
    }
    destroyShelves.invoke();
    destroyShelves = nullptr;
    // Another stage may have become current since, and its entry must stay.
    if (current_.get() == this) {
        current_ = {};
    }
}

}  // namespace sc
