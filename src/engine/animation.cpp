/*
 * Plays keyframed states on a game object, moving its transform, fading it and switching its
 * sprite frames. play() enters a state, shows its first pose at once and tells the state's
 * behaviours; update() then advances the clock, and apply() samples every track at that time.
 * Transform tracks are relative to a rest pose captured by resetPose(), at the latest on the first
 * play of a known state. When a state that does not loop ends, listeners are told first, and its
 * follow-up state plays if they have not started something else.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/sprites.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace sc {

namespace {

// Gives a track's value at time t, holding the first key's value before it and the last key's
// after it. Keys must be in ascending time, because the search takes the first key at or after t.
float sample(const AnimationTrack& track, float t) {
    const auto& k = track.keys;
    if (k.empty()) {
        return 0.0f;
    }
    if (t <= k.front().time) {
        return k.front().value;
    }
    for (std::size_t i = 1; i < k.size(); ++i) {
        if (t <= k[i].time) {
            const float span = k[i].time - k[i - 1].time;
            // Two keys at the same time would divide by zero; u = 1 takes the later one.
            float u = span > 0.0f ? (t - k[i - 1].time) / span : 1.0f;
            if (track.smooth) {
                // Eases in and out between keys while keeping both ends fixed: u = 0.25 becomes
                // 0.0625 * 2.5 = 0.15625.
                u = u * u * (3.0f - 2.0f * u);
            }
            return k[i - 1].value + (k[i].value - k[i - 1].value) * u;
        }
    }
    return k.back().value;
}

}  // namespace

void Animator::setController(std::shared_ptr<const AnimationController> controller) {
    controller_ = std::move(controller);
}

bool Animator::hasState(const std::string& state) const {
    return controller_ && controller_->states.count(state) != 0;
}

float Animator::stateLength(const std::string& state) const {
    if (!hasState(state)) {
        return 0.0f;
    }
    return controller_->states.at(state).length;
}

void Animator::addBehaviour(const std::string& state, std::shared_ptr<StateBehaviour> b) {
    behaviours_.emplace(state, std::move(b));
}

// Takes the object's present transform as the base for later poses. Called in the middle of a
// moving state, it makes the animated pose the new base, and the offsets are then added on top of
// it.
void Animator::resetPose() {
    restPosition_ = gameObject().localPosition();
    restScale_ = gameObject().localScale();
    restRotation_ = gameObject().localRotation();
    hasPose_ = true;
}

void Animator::play(const std::string& state) {
    history_.push_back(state);
    // An unknown state still enters the history and becomes current, but the null state_ makes
    // update() idle until the next play().
    if (!hasState(state)) {
        Log::warn("{}: no animation state \"{}\"", gameObject().name(), state);
        current_ = state;
        state_ = nullptr;
        return;
    }
    if (!hasPose_) {
        resetPose();
    }
    // Looked up once so that apply() need not search for components in every frame.
    if (!targetsFound_) {
        GameObject& o = gameObject();
        sprite_ = o.getComponent<SpriteRenderer>();
        image_ = o.getComponent<Image>();
        text_ = o.getComponent<Text>();
        group_ = o.getComponent<CanvasGroup>();
        library_ = o.getComponent<SpriteLibraryComponent>();
        targetsFound_ = true;
    }
    current_ = state;
    state_ = &controller_->states.at(state);
    time_ = 0.0f;
    ended_ = false;
    apply();
    const AnimationState& s = controller_->states.at(state);
    auto range = behaviours_.equal_range(state);
    // Copied before the calls because a behaviour may itself call play() or addBehaviour(); the
    // list being walked stays fixed, and the pointers keep its entries alive.
    std::vector<std::shared_ptr<StateBehaviour>> told;
    for (auto it = range.first; it != range.second; ++it) {
        told.push_back(it->second);
    }
    for (auto& b : told) {
        b->onStateEnter(*this, s);
    }
}

void Animator::start() {
    // The entry state gives way to a state that was played before start().
    if (controller_ && !controller_->entry.empty() && current_.empty()) {
        play(controller_->entry);
    }
}

void Animator::update() {
    if (!state_ || ended_) {
        return;
    }
    const AnimationState& s = *state_;
    time_ += static_cast<float>(unscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
    // Keeps the remainder, so a loop does not drift: length 2 at time 2.1 goes on from 0.1. A zero
    // length is kept out because fmod by zero gives NaN.
    if (s.loop && s.length > 0.0f) {
        time_ = std::fmod(time_, s.length);
    }
    // Comes before the end test so that the final pose is set before listeners hear of the end.
    apply();
    if (!s.loop && time_ >= s.length) {
        ended_ = true;
        const std::string name = current_;
        onStateEnd.invoke(name);
        // A listener may have called play(). Another state changes current_, and a restart of the
        // same one clears ended_; either way the follow-up is dropped.
        if (!s.next.empty() && current_ == name && ended_) {
            play(s.next);
        }
    }
}

// Starts from the rest pose on each call, so values do not pile up from frame to frame. Position
// and rotation values are added to it and scale values multiply it: rest x 3 with value 2 gives 5,
// rest scale 2 with value 1.5 gives 3. Needs a non-null state_.
void Animator::apply() {
    const AnimationState& s = *state_;
    GameObject& o = gameObject();
    const float t = std::min(time_, s.length);
    Vec2 pos = restPosition_;
    Vec2 scale = restScale_;
    float rot = restRotation_;
    // Stays false for a state without transform tracks, so other code can move the object while it
    // fades or changes frames.
    bool moved = false;
    for (const auto& track : s.tracks) {
        const float v = sample(track, t);
        using P = AnimationTrack::Property;
        switch (track.property) {
            case P::PositionX:
                pos.x += v;
                moved = true;
                break;
            case P::PositionY:
                pos.y += v;
                moved = true;
                break;
            case P::ScaleX:
                scale.x = restScale_.x * v;
                moved = true;
                break;
            case P::ScaleY:
                scale.y = restScale_.y * v;
                moved = true;
                break;
            case P::Scale:
                scale = restScale_ * v;
                moved = true;
                break;
            case P::Rotation:
                rot = restRotation_ + v;
                moved = true;
                break;
            case P::Alpha: {
                const float a = std::clamp(v, 0.0f, 1.0f);
                // A canvas group takes the alpha in place of the object's own sprite, image and
                // text, so the fade is not applied twice.
                if (group_) {
                    group_->alpha = a;
                    break;
                }
                if (sprite_) sprite_->color.a = a;
                if (image_) image_->color.a = a;
                if (text_) text_->color.a = a;
                break;
            }
            case P::Frame: {
                if (track.frames.empty()) break;
                // The value is cut to a whole index and held in range: with 3 frames, 1.9 gives 1,
                // 5 gives 2 and -1 gives 0.
                const auto i = static_cast<std::size_t>(
                    std::clamp(static_cast<int>(v), 0, static_cast<int>(track.frames.size()) - 1));
                if (auto* lib = library_) {
                    const std::string& cat =
                        track.frameCategory.empty() ? lib->category() : track.frameCategory;
                    // Sets the sprite when the frame differs, not on every update.
                    if (lib->label() != track.frames[i] || lib->category() != cat) {
                        lib->setCategoryAndLabel(std::string(cat), track.frames[i]);
                    }
                }
                break;
            }
        }
    }
    if (moved) {
        o.setLocalPosition(pos);
        o.setLocalScale(scale);
        o.setLocalRotation(rot);
    }
}

}  // namespace sc
