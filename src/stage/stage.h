#pragma once
// The stage: one play of the current song. Lives, score, best score and
// playback speed; the count-in and the start of a play; the set-up of the
// shelves from the saved game; the end of each loop and of a play.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "charts/chart.h"
#include "platform/engine.h"
#include "play/play.h"
#include "save/save_data.h"

namespace sc {

class Shelf;
class Catcher;
class CoinManager;
class Wreck;
class DataManager;

class Stage : public Component {
public:
    static constexpr int INITIAL_LIFE = Play::INITIAL_LIVES;
    static constexpr int SCORE_EXCHANGE_RATE = 4;
    static constexpr float INITIAL_PLAYBACK_SPEED = Play::INITIAL_SPEED;
    static constexpr float PLAYBACK_SPEED_ADDITIVE = 0.25f;
    static constexpr int COUNTDOWN_PLAY_QUEUE = 2;
    static constexpr int TRACK_SELECTED = 0;
    static constexpr double STANDBY_POLL_SECONDS = 0.125;
    static constexpr double SWIPE_OFFER_DELAY_SECONDS = 1.75;
    // How long before its moment the song is handed to the sound device.
    static constexpr double SONG_LEAD_SECONDS = 0.25;

    // The play this stage runs, made by the scene's builder and shared with
    // everything it builds.
    Ref<Play> play;
    float playbackSpeed() const { return play ? play->speed : INITIAL_PLAYBACK_SPEED; }
    bool isStandby() const { return play && play->standby; }
    void setIsStandby(bool v);
    bool isPlaying() const { return play && play->playing; }
    void setIsPlaying(bool v);
    // Raised when a play starts (true) and when it ends (false): the menu
    // closes its panels and hides its buttons meanwhile.
    Event<bool> playingChanged;
    // Raised when a loop's coins and best score are saved.
    Event<const SaveData&> loopSaved;

    static Stage* current() { return current_.get(); }

    // Properties with their side effects.
    int life() const { return play ? play->lives : 0; }
    void setLife(int v);
    int score() const { return play ? play->score : 0; }
    void setScore(int v);
    int hiScore() const { return _hiScore; }
    void setHiScore(int v);
    bool gamePaused() const { return _gamePaused; }
    void setGamePaused(bool p);
    // Resume from the pause panel: the panel closes at once, but time stays
    // held while one bar of the song's beat is counted in, with ticks and
    // numbers as at the start; then the play runs. Pausing again during the
    // count holds it.
    void resumeAfterCountIn();
    bool countingIn() const { return play && play->countingIn; }
    // Whether the player can pause now: a play running, or counting in to
    // run again.
    bool canPause() const;

    // Play.
    void startGame();
    void finishGame() { finishGame(false); }
    // True: the loop was played through, and the next one, faster, follows;
    // false: the play ends and the stage goes back to standby.
    void finishGame(bool goOnToNextLoop);
    void onShelfFinish(bool isError);
    // Rebuilds the stage from this saved record (none: reads the save).
    void updateStage(const SaveData* record);
    // Takes the skins and the best score from this record (none: reads the
    // save), without rebuilding.
    void renewData(const SaveData* record);
    static void DestroyAllFalling();
    void handleCatchEvent(int type);
    void handleFallingMiss(FallingType type, std::optional<int> variant, Vec2 position);

    // References and construction values, set by the scene builder (src/scenes).
    int shelfCount = 1;  // the rows of throwers on the wall
    float distanceBetweenShelves = 2.0f;
    Ref<GameObject> wall;
    Template shelfTemplate;
    Template wreckTemplate;
    Ref<Catcher> catcher;
    Ref<GameObject> floor;
    // World y at which a wreck stands on the floor (its centre, before its
    // rise); set by the scene builder.
    float wreckFloorY = -7.0f;
    Ref<Text> lifeUI, playbackSpeedUI, hiScoreUI, scoreUI, countdownUI, resultUI;
    Ref<GameObject> nextQueueSign;
    Ref<GameObject> pauseButton;
    Ref<GameObject> swipeToPlay, swipeToContinue;
    Ref<GameObject> pausePanel, gameoverPanel;
    Ref<AudioSource> audioSource;
    Ref<AudioSource> silentAudioSource;
    // The mixer group the song plays through, with the pitch correction that
    // keeps a faster song in its key.
    std::shared_ptr<AudioMixerGroup> songMixerGroup;

    // State.
    SaveData saveData;
    Ref<Song> song;
    std::optional<Tab> tab;
    std::vector<std::string> throwerSkins;
    std::string catcherSkin;
    std::vector<Ref<Shelf>> shelves;
    Ref<CoinManager> coinUI;
    Event<> destroyShelves;
    int finishedShelfNum = 0;
    int prevScore = 0;
    // Where the set-up failed, when it did (a missing song asset).
    std::string setupError;
    // Loads the song asset and its chart into song and tab.
    Status loadSong(const std::string& id);

    // The play currently under way; a finish of another is late.
    int playGeneration() const { return playGeneration_; }

protected:
    void start() override;
    void onDestroy() override;

private:
    Routine startPlayRoutine();
    Routine setupRoutine();
    Routine countdownToPlay(double beatInterval, int count, float introFillCountOffset);
    // Beats of the count-in at this beat: a bar, or more whole bars when a
    // bar is shorter than the first throw's fall.
    int countInBeats(double beat, float introFillCountOffset) const;
    Routine playSongAfter(double delay);
    Routine finishRoutine(bool goOnToNextLoop);
    Routine steerCatcher();
    Routine countdownToKeepPlay(int count);
    Routine countInToResume(int token);
    void showRating();

    static inline Ref<Stage> current_;
    // The data manager whose saves this stage follows, and its handler.
    Ref<DataManager> savesFrom_;
    std::uint64_t savedHandler_ = 0;

    int _hiScore = 0;
    bool _gamePaused = false;
    // Counts started plays; a shelf finish for a loop that is over (after the
    // end of a play, or after game over) does not run the next-level steps.
    int playGeneration_ = 0;
    bool loopRunning_ = false;
    // Any pause or un-pause makes the count-in under way before a resumed
    // play stand down (by its token).
    int resumeToken_ = 0;
    std::string countdownBeforeResume_;
};

// Shortest decimal form of a speed: 1, 1.25, 1.5.
std::string shortestDecimal(float v);

}  // namespace sc
