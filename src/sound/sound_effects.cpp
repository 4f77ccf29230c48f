/*
 * Loads the clips once in awake, builds a ring of child voices, and lets static play calls from
 * anywhere reach the one live instance. A call passes the isOn switch, then takes the next voice
 * in turn and is noted in a bounded history.
 */
#include "sound/sound_effects.h"

#include "platform/log.h"

namespace sc {

namespace {
// In the order of Sfx, whose value is the index: Coin is 5, so "sfx/coin" stands sixth. Reorder
// both together.
constexpr std::array<const char*, static_cast<std::size_t>(SoundEffects::Sfx::Count)> kPaths{
    "sfx/tick",  "sfx/catch", "sfx/catch_trail", "sfx/miss",
    "sfx/click", "sfx/coin",  "sfx/gameover",    "sfx/fanfare"};
}

const char* SoundEffects::clipPath(Sfx sfx) { return kPaths[static_cast<std::size_t>(sfx)]; }

void SoundEffects::awake() {
    if (instance_ && instance_.get() != this) {
        gameObject().destroy();
        return;
    }
    instance_ = this;
    for (std::size_t i = 0; i < clips_.size(); ++i) {
        auto clip = AudioClip::load(kPaths[i]);
        // A clip that fails to load keeps its default value, which playClip skips, so the other
        // effects still sound.
        if (!clip) {
            Log::error("sound effects: {}", clip.error());
            continue;
        }
        clips_[i] = std::move(clip).value();
    }
    // Each voice on a child of its own, so one object can sound several
    // effects at once.
    for (int i = 0; i < VOICES; ++i) {
        GameObject& voice = gameObject().createChild("Voice" + std::to_string(i));
        auto& source = voice.addComponent<AudioSource>();
        source.volume = VOLUME;
        voices_[static_cast<std::size_t>(i)] = source;
    }
}

void SoundEffects::onDestroy() {
    if (instance_.get() == this) {
        instance_ = {};
    }
}

void SoundEffects::play(Sfx sfx) {
    SoundEffects* s = Instance();
    if (s && (!s->isOn || s->isOn())) {
        s->playClip(sfx);
    }
}

void SoundEffects::playClip(Sfx sfx) {
    const AudioClip& clip = clips_[static_cast<std::size_t>(sfx)];
    if (!clip.valid()) {
        return;
    }
    AudioSource* source = voices_[next_].get();
    // Six voices: the seventh effect takes voice 0 again. Stepping before the null check keeps a
    // lost voice from blocking the ring.
    next_ = (next_ + 1) % voices_.size();
    if (!source) {
        return;
    }
    source->setClip(clip);
    source->play();
    last_ = source;
    played_.push_back(sfx);
    while (played_.size() > HISTORY) {
        played_.pop_front();
    }
}

}  // namespace sc
