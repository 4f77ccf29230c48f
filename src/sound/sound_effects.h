#pragma once
// The game's sound effects: the count-in tick, catches, misses, buttons,
// coins, the game-over sting and the next-level fanfare. Short clips of our
// own ("sfx/<name>", made by tools/sfx), played on a few voices of the one
// SoundEffects object, under the music. With the sound-effect switch off
// none of them plays: the scene that makes the object says where the switch
// is read (the saved game's), so this service sits below every game folder
// and the stage, the save store and the menus all use it.

#include <array>
#include <deque>
#include <functional>
#include <string>

#include "platform/audio.h"
#include "platform/object.h"

namespace sc {

class SoundEffects : public Component {
public:
    enum class Sfx { Tick, Catch, CatchTrail, Miss, Click, Coin, GameOver, Fanfare, Count };

    static constexpr int VOICES = 6;
    // Under the music, which plays at 1.
    static constexpr float VOLUME = 0.3f;
    static constexpr std::size_t HISTORY = 64;

    static const char* clipPath(Sfx sfx);
    // Plays the effect when sound effects are on and a SoundEffects object
    // is live; otherwise nothing.
    static void play(Sfx sfx);
    // The live object, or null.
    static SoundEffects* Instance() { return instance_.get(); }
    // The effects played lately, oldest first (at most HISTORY), for tests.
    static const std::deque<Sfx>& played() { return played_; }
    static void clearPlayed() { played_.clear(); }

    // The voice that played last, or null.
    AudioSource* lastVoice() const { return last_.get(); }

    // Set by the scene: whether the player has sound effects on now. None:
    // always on.
    std::function<bool()> isOn;

protected:
    void awake() override;
    void onDestroy() override;

private:
    void playClip(Sfx sfx);
    static inline Ref<SoundEffects> instance_;
    static inline std::deque<Sfx> played_;
    std::array<AudioClip, static_cast<std::size_t>(Sfx::Count)> clips_;
    std::array<Ref<AudioSource>, VOICES> voices_;
    std::size_t next_ = 0;
    Ref<AudioSource> last_;
};

}  // namespace sc
