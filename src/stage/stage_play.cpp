// The stage's set-up from the saved game, the start of a play with its
// count-in, and the finish of each loop and of a play.

#include <algorithm>

#include "notes/shelf.h"
#include "online/leaderboard.h"
#include "platform/games_service.h"
#include "player/catcher.h"
#include "save/coin_manager.h"
#include "save/data_manager.h"
#include "sound/sound_effects.h"
#include "stage/play_observer.h"
#include "stage/stage.h"
#include "stage/stage_ui.h"

namespace sc {

namespace {

constexpr float SHELF_TOP = 2.5f;  // the first shelf's depth under the wall's top

// The wall board behind the shelves is as tall as the shelves it holds (from
// just under the wall's top to a little below the lowest shelf) and takes the
// song's tint. Its sprite is the wall's child "board".
void fitWallBoard(GameObject* wall, int shelves, float shelfTop, float distance, Color tint) {
    GameObject* board = wall ? wall->findChild("board") : nullptr;
    auto* sprite = board ? board->getComponent<SpriteRenderer>() : nullptr;
    if (!sprite) {
        return;
    }
    board->setActive(shelves > 0);
    constexpr float TOP = 0.3f;    // under the wall's top edge
    constexpr float BELOW = 2.0f;  // under the lowest shelf
    const float bottom = shelfTop + distance * static_cast<float>(std::max(shelves - 1, 0)) + BELOW;
    sprite->drawSize = {sprite->drawSize.x, bottom - TOP};
    board->setLocalPosition({board->localPosition().x, -(TOP + bottom) / 2.0f});
    sprite->color = tint;
}

}  // namespace

using stage_ui::setText;
using stage_ui::show;
using stage_ui::shown;

namespace {
SaveData freshLoad() {
    DataManager* dm = DataManager::Instance();
    return dm ? dm->Load() : SaveData{};
}
}  // namespace

// --- set-up -------------------------------------------------------------------------------

void Stage::start() {
    current_ = this;
    if (play) {
        // Who watches plays from outside hears this one.
        PlayObservers::listenTo(*play);
    }
    SongClock::main().follow(audioSource.get());
    startBackgroundRoutine(setupRoutine());
    startBackgroundRoutine(steerCatcher());
}

Routine Stage::setupRoutine() {
    Ref<Stage> self(this);
    // A menu that changes the song or a cat saves with the flag: the stage
    // rebuilds itself from that record; other saves it only re-reads.
    if (DataManager* dm = DataManager::Instance()) {
        savesFrom_ = dm;
        savedHandler_ = dm->saved.add([self](const SaveData& d, bool rebuild) {
            if (!self) return;
            if (rebuild) {
                self->updateStage(&d);
            } else {
                self->renewData(&d);
            }
        });
    }
    if (GameObject* coins = GameObject::findWithTag("cointext")) {
        coinUI = coins->getComponent<CoinManager>();
    }
    updateStage(nullptr);
    co_await waitRealtime(SWIPE_OFFER_DELAY_SECONDS);
    show(swipeToPlay, true);
}

Routine Stage::steerCatcher() {
    while (true) {
        if (isPlaying() && !gamePaused() && catcher) {
            catcher->updateDestination();
        }
        // The back key pauses a running play, as the pause button does, and
        // closes the pause panel again, as its resume button does.
        if (Input::keyPressed(Key::Escape) && isPlaying() && life() > 0) {
            if (canPause()) {
                setGamePaused(true);
            } else if (gamePaused() && shown(pausePanel)) {
                resumeAfterCountIn();
            }
        }
        co_await nextFrame();
    }
}

void Stage::updateStage(const SaveData* record) {
    setIsStandby(false);
    destroyShelves.invoke();
    destroyShelves = nullptr;
    setLife(INITIAL_LIFE);
    setScore(0);
    renewData(record);

    if (song) {
        song->gameObject().destroy();
        song = {};
    }
    tab.reset();
    Status loaded = loadSong(saveData.curSong);
    if (!loaded && saveData.curSong != SaveData::DEFAULT_SONG) {
        // A saved song that cannot be played would leave the stage stuck for
        // good: the default song takes its place, in the save too.
        Log::error("stage: the saved song \"{}\" cannot be played; playing \"{}\" instead",
                   validUtf8(saveData.curSong), SaveData::DEFAULT_SONG);
        saveData.curSong = SaveData::DEFAULT_SONG;
        if (DataManager* dm = DataManager::Instance()) {
            SaveData d = dm->Load();
            d.curSong = SaveData::DEFAULT_SONG;
            dm->Save(d);
        }
        loaded = loadSong(saveData.curSong);
    }
    if (!loaded) {
        setupError = loaded.message();
        return;  // no shelves, no standby: no play can start
    }
    setupError.clear();
    if (audioSource) {
        audioSource->setClip(song->audioClip);
        // The moments of the notes in the song's audio, which a faster song
        // in its own key keeps exactly on time.
        std::vector<double> onsets;
        if (!tab->tracks.empty()) {
            for (const Note& n : tab->tracks[TRACK_SELECTED].notes) {
                onsets.push_back(static_cast<double>(n.time) * tab->bpm_base / tab->bpm);
            }
        }
        audioSource->setOnsets(std::move(onsets));
        if (songMixerGroup) {
            audioSource->outputGroup = songMixerGroup;
        }
    }

    shelves.assign(static_cast<std::size_t>(std::max(shelfCount, 0)), Ref<Shelf>());
    for (int i = 0; i < shelfCount; ++i) {
        if (!wall || !shelfTemplate) {
            break;
        }
        GameObject& o = wall->instantiate(shelfTemplate, "shelf " + std::to_string(i), false);
        auto* shelf = o.getComponent<Shelf>();
        shelves[static_cast<std::size_t>(i)] = shelf;
        if (shelf) {
            shelf->setThrowerSkins(throwerSkins);
        }
        o.setAnchoredPosition({0.0f, -SHELF_TOP - distanceBetweenShelves * static_cast<float>(i)});
        o.setActive(true);
        Ref<GameObject> ref(o);
        destroyShelves += [ref] {
            if (ref) ref->destroy();
        };
    }
    fitWallBoard(wall.get(), shelfCount, SHELF_TOP, distanceBetweenShelves, song ? song->wallTint : Color{});
    if (catcher) {
        catcher->setSkin(catcherSkin);
    }
    setIsStandby(true);
}

Status Stage::loadSong(const std::string& id) {
    auto loaded = Song::load(gameObject().scene(), "song/" + id);
    if (!loaded) {
        Log::error("stage: the song cannot be set up: {}", loaded.error());
        return loaded.status();
    }
    auto chart = loaded.value()->tab();
    if (!chart) {
        Log::error("stage: the chart cannot be read: {}", chart.error());
        loaded.value()->gameObject().destroy();
        return chart.status();
    }
    song = loaded.value();
    tab = std::move(chart).value();
    return Status::ok();
}

void Stage::renewData(const SaveData* record) {
    saveData = record ? *record : freshLoad();
    catcherSkin = saveData.curCatcher;
    throwerSkins = saveData.curThrower;
    auto lib = SpriteLibrary::load("skin/falling");
    if (!lib) {
        Log::error("stage: {}", lib.error());
        if (play) play->setFallingSkins(std::nullopt);
    } else if (play) {
        play->setFallingSkins(std::move(lib).value());
    }
    setHiScore(saveData.hiScore.get(saveData.curSong));
}

// --- start of play -----------------------------------------------------------------------

void Stage::startGame() {
    if (silentAudioSource) {
        silentAudioSource->play();
    }
    if (audioSource) {
        audioSource->stop();
    }
    if (coinUI) {
        coinUI->gameObject().setActive(false);
    }
    if (hiScoreUI) hiScoreUI->gameObject().setActive(false);
    if (scoreUI) scoreUI->gameObject().setActive(true);
    setText(resultUI, "");
    setText(playbackSpeedUI, playbackSpeed() > 1.0f ? "X " + shortestDecimal(playbackSpeed()) : "");
    Ref<Stage> self(this);
    if (!play) {
        Log::error("stage: no play to start");
        return;
    }
    play->handleCatch += [self](int type) {
        if (self) self->handleCatchEvent(type);
    };
    play->handleMiss += [self](FallingType t, std::optional<int> v, Vec2 p) {
        if (self) self->handleFallingMiss(t, v, p);
    };
    show(swipeToPlay, false);
    setIsPlaying(true);
    if (lifeUI) lifeUI->gameObject().setActive(true);
    ++playGeneration_;
    startBackgroundRoutine(startPlayRoutine());
}

Routine Stage::startPlayRoutine() {
    const int generation = playGeneration_;
    // whenStandby: the stage may still be being built.
    while (!isStandby()) {
        co_await waitRealtime(STANDBY_POLL_SECONDS);
    }
    // measureFall: every shelf at once; those that know their fall time are
    // done at once.
    for (auto& shelf : shelves) {
        if (shelf && shelf->delay() == 0.0 && !shelf->measuring()) {
            shelf->startRoutine(shelf->measureDelay());
        }
    }
    co_await waitUntil([this] {
        for (auto& shelf : shelves) {
            if (shelf && shelf->delay() == 0.0) {
                return false;
            }
        }
        return true;
    });
    if (generation != playGeneration_ || !tab) {
        co_return;
    }
    const double beat = (60.0 / tab->bpm) / playbackSpeed();
    const float offset = song ? song->introFillCountOffset : 0.0f;
    const int count = countInBeats(beat, offset);
    const double countdownDelay = beat * (count - offset);
    finishedShelfNum = 0;
    loopRunning_ = true;
    for (auto& shelf : shelves) {
        if (!shelf) {
            continue;
        }
        shelf->chartToSongTime = tab->bpm_base / tab->bpm;
        shelf->startIndex = 0;
        shelf->setDurThresholdTrailed(40.0f / tab->bpm_base);
        Ref<Stage> self(this);
        shelf->onFinish = nullptr;
        shelf->onFinish += [self, generation](bool isError) {
            // A finish of an earlier play (a trail piece that outlived it)
            // counts nothing now.
            if (self && generation == self->playGeneration_) {
                self->onShelfFinish(isError);
            }
        };
        shelf->setNotes(tab->tracks[TRACK_SELECTED].notes);
        shelf->startThrowClock(countdownDelay);
    }
    startRoutine(countdownToPlay(beat, count, offset));
}

int Stage::countInBeats(double beat, float introFillCountOffset) const {
    const int bar = std::max(1, tab ? tab->timeSignature : 4);
    // The first throws must leave their throwers: a count-in shorter than
    // the fall would have them appear in mid-air. So it grows by whole bars
    // until the earliest note's throw comes at or after the start.
    double fall = 0.0;
    for (const auto& shelf : shelves) {
        if (shelf) {
            fall = std::max(fall, shelf->delay() / playbackSpeed());
        }
    }
    double earliest = 0.0;
    if (tab && !tab->tracks.empty() && !tab->tracks[TRACK_SELECTED].notes.empty()) {
        earliest = 1e300;
        for (const auto& n : tab->tracks[TRACK_SELECTED].notes) {
            earliest = std::min(earliest, static_cast<double>(n.time));
        }
        earliest = std::max(0.0, earliest) * (tab->bpm_base / tab->bpm) / playbackSpeed();
    }
    int count = bar;
    while (count < bar * 64 && beat * (count - introFillCountOffset) + earliest < fall - 1e-9) {
        count += bar;
    }
    return count;
}

Routine Stage::countdownToPlay(double beatInterval, int count, float introFillCountOffset) {
    startRoutine(playSongAfter(beatInterval * (count - introFillCountOffset)));
    show(pauseButton, true);
    setText(resultUI, "");
    Animator* anim = countdownUI ? countdownUI->gameObject().getComponent<Animator>() : nullptr;
    for (int i = count - 1;; --i) {
        SoundEffects::play(SoundEffects::Sfx::Tick);
        if (i <= 0) {
            if (anim) anim->play("bounce");
            setText(countdownUI, "start!");
            co_await wait(beatInterval);
            setText(countdownUI, "");
            co_return;
        }
        setText(countdownUI, i <= 3 ? std::to_string(i) : "<size=32>Ready...</size>");
        if (anim) anim->play("bounce");
        co_await wait(beatInterval);
    }
}

Routine Stage::playSongAfter(double delay) {
    if (audioSource) {
        audioSource->pitch = playbackSpeed();
    }
    if (songMixerGroup) {
        songMixerGroup->setFloat("StageSongPitchBend", 1.0f / playbackSpeed());
    }
    const double due = Time::time() + delay;
    // The song goes to the sound device a little ahead of its moment, so it
    // starts on it rather than a device's buffer late.
    co_await wait(std::max(0.0, delay - SONG_LEAD_SECONDS));
    if (!audioSource) {
        co_return;
    }
    audioSource->volume = DataManager::switches().music ? 1.0f : 0.0f;
    const double ahead = due - Time::time();
    if (ahead > 0.0) {
        audioSource->playDelayed(ahead);
        co_return;
    }
    audioSource->play();
    // A wait that ended past the moment (a count-in shorter than the lead
    // cannot): start the song where it would be had it started on time, so
    // the throws (timed from that moment) meet its notes.
    if (ahead < 0.0) {
        audioSource->setTime(-ahead * audioSource->pitch);
    }
}

// --- finish --------------------------------------------------------------------------------

void Stage::onShelfFinish(bool isError) {
    if (!loopRunning_ || life() <= 0) {
        // The loop is over (the play has ended, or the lives are spent and the
        // game-over display waits for the player): nothing to finish.
        Log::debug("stage: a shelf finished outside a running loop");
        return;
    }
    finishedShelfNum += 1;
    if (isError || finishedShelfNum >= shelfCount) {
        loopRunning_ = false;
        if (!isError) {
            PlayObservers::loopPlayed(playbackSpeed());
        }
        finishGame(!isError);
        finishedShelfNum = 0;
    }
}

void Stage::finishGame(bool goOnToNextLoop) {
    loopRunning_ = false;
    startBackgroundRoutine(finishRoutine(goOnToNextLoop));
}

Routine Stage::finishRoutine(bool goOnToNextLoop) {
    saveData = freshLoad();
    if (play) {
        play->handleCatch = nullptr;
        play->handleMiss = nullptr;
    }
    show(pauseButton, false);
    setGamePaused(false);
    saveData.coin = addCoins(saveData.coin, (score() - prevScore) / SCORE_EXCHANGE_RATE);
    setText(resultUI, Localization::format("result_score", {std::to_string(score())}));
    bool newBest = false;
    if (saveData.hiScore.contains(saveData.curSong)) {
        if (saveData.hiScore.get(saveData.curSong) < score()) {
            saveData.hiScore.set(saveData.curSong, score());
            newBest = true;
        }
    } else {
        saveData.hiScore.set(saveData.curSong, score());
        newBest = true;
    }
    if (DataManager* dm = DataManager::Instance()) {
        dm->Save(saveData);
    }
    CoinManager::UpdateCoin();
    loopSaved.invoke(saveData);
    if (newBest && GamesService::isSignedIn()) {
        setHiScore(score());
        // Each write is waited for, but only so long: what the database has
        // not acknowledged by then stays in the outbox and goes later.
        Routine submit = Leaderboard::submitBest(GamesService::playerId(), saveData.curSong, score(),
                                                 GamesService::playerName());
        co_await submit;
    }
    if (goOnToNextLoop) {
        show(pauseButton, true);
        prevScore = score();
        PlayObservers::loopEnded(playbackSpeed());
        play->speed += PLAYBACK_SPEED_ADDITIVE;
        startRoutine(countdownToKeepPlay(COUNTDOWN_PLAY_QUEUE));
        co_return;
    }
    if (hiScoreUI) hiScoreUI->gameObject().setActive(true);
    if (scoreUI) scoreUI->gameObject().setActive(false);
    if (coinUI) coinUI->gameObject().setActive(true);
    if (lifeUI) lifeUI->gameObject().setActive(false);
    if (silentAudioSource) {
        silentAudioSource->play();
    }
    if (audioSource) {
        audioSource->stop();
    }
    DestroyAllFalling();
    setIsPlaying(false);
    setScore(0);
    prevScore = 0;
    stopAllRoutines();
    if (play) {
        play->speed = INITIAL_PLAYBACK_SPEED;
    }
    show(swipeToPlay, true);
    setText(countdownUI, "");
    setText(playbackSpeedUI, "");
    setLife(INITIAL_LIFE);
    show(gameoverPanel, false);
    show(pauseButton, false);
}

Routine Stage::countdownToKeepPlay(int count) {
    if (nextQueueSign) {
        if (auto* anim = nextQueueSign->getComponent<Animator>()) {
            anim->play("fade_in");
        }
        SoundEffects::play(SoundEffects::Sfx::Fanfare);
        if (auto* text = nextQueueSign->getComponent<LocalizedText>()) {
            text->setParameter("mul", shortestDecimal(playbackSpeed()));
            text->apply();
        }
    }
    co_await wait(1.0);
    if (nextQueueSign) {
        if (auto* anim = nextQueueSign->getComponent<Animator>()) {
            anim->play("fade_out");
        }
    }
    for (int i = 0; i < count; ++i) {
        co_await wait(1.0);
    }
    startGame();
}

}  // namespace sc
