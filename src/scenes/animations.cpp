/*
 * Builds the animation controllers from keyframe lists written as time and value pairs, with times
 * counted from the start of a state. The helpers track, frames and state assemble the pieces, and
 * each public function returns a freshly made controller. States are found by name, as in
 * play("fade_in"), so a renamed state must also be renamed in its callers and in any next that
 * leads to it.
 */
#include "scenes/animations.h"

namespace sc::anims {

namespace {

using P = AnimationTrack::Property;

AnimationTrack track(P p, std::vector<Keyframe> keys, bool smooth = true) {
    AnimationTrack t;
    t.property = p;
    t.keys = std::move(keys);
    t.smooth = smooth;
    return t;
}

AnimationTrack frames(std::string category, std::vector<std::string> labels, float length) {
    AnimationTrack t;
    t.property = P::Frame;
    t.frameCategory = std::move(category);
    t.frames = std::move(labels);
    const float n = static_cast<float>(t.frames.size());
    // Frame keys hold indexes into frames and are spread evenly: three labels over 0.36 start at
    // 0, 0.12 and 0.24.
    for (std::size_t i = 0; i < t.frames.size(); ++i) {
        t.keys.push_back({length * static_cast<float>(i) / n, static_cast<float>(i)});
    }
    // The closing key holds the last index to the end of the state. The labels must not be empty,
    // since n - 1 would then be -1.
    t.keys.push_back({length, n - 1});
    t.smooth = false;
    return t;
}

AnimationState state(std::string name, float length, std::vector<AnimationTrack> tracks,
                     std::string next = "", bool loop = false) {
    AnimationState s;
    s.name = std::move(name);
    s.length = length;
    s.loop = loop;
    s.next = std::move(next);
    s.tracks = std::move(tracks);
    return s;
}

AnimationState idle(const std::string& category) {
    // ScaleY begins and ends at 1, so the loop restarts without a jump.
    return state("idle", 1.6f,
                 {frames(category, {"0"}, 1.6f), track(P::ScaleY, {{0, 1}, {0.8f, 1.03f}, {1.6f, 1}})}, "",
                 true);
}

}  // namespace

Controller thrower() {
    auto c = std::make_shared<AnimationController>();
    c->entry = "idle";
    c->add(idle("idle"));
    c->add(state("thrower_throw", 0.36f,
                 {frames("throw", {"0", "1", "2"}, 0.36f),
                  track(P::Rotation, {{0, 0}, {0.1f, 6}, {0.2f, -8}, {0.36f, 0}})},
                 "idle"));
    return c;
}

Controller catcher() {
    auto c = std::make_shared<AnimationController>();
    c->entry = "idle";
    c->add(idle("idle"));
    c->add(state("catcher_catch", 0.3f,
                 {frames("catch", {"0", "1"}, 0.3f),
                  track(P::PositionY, {{0, 0}, {0.1f, -0.05f}, {0.2f, 0.12f}, {0.3f, 0}}),
                  track(P::ScaleX, {{0, 1}, {0.08f, 1.12f}, {0.3f, 1}})},
                 "idle"));
    // The shake ends at 0.4, back at 0, while the second miss frame, begun at 0.3, stays until
    // 0.6.
    c->add(state("catcher_miss", 0.6f,
                 {frames("miss", {"0", "1"}, 0.6f),
                  track(P::PositionX, {{0, 0}, {0.1f, -0.06f}, {0.2f, 0.06f}, {0.3f, -0.04f}, {0.4f, 0}})},
                 "idle"));
    return c;
}

Controller countdown() {
    auto c = std::make_shared<AnimationController>();
    c->add(state(
        "bounce", 0.3f,
        {track(P::Scale, {{0, 0.4f}, {0.12f, 1.25f}, {0.3f, 1.0f}}), track(P::Alpha, {{0, 0}, {0.08f, 1}})}));
    return c;
}

Controller sign() {
    auto c = std::make_shared<AnimationController>();
    c->add(state(
        "fade_in", 0.35f,
        {track(P::Alpha, {{0, 0}, {0.35f, 1}}), track(P::Scale, {{0, 0.6f}, {0.25f, 1.08f}, {0.35f, 1}})}));
    // Starts from the alpha and scale where fade_in ends, so the two can follow each other without
    // a jump.
    c->add(state("fade_out", 0.35f,
                 {track(P::Alpha, {{0, 1}, {0.35f, 0}}), track(P::Scale, {{0, 1}, {0.35f, 0.8f}})}));
    return c;
}

Controller fades() {
    auto c = std::make_shared<AnimationController>();
    c->add(state("fade_in", 0.4f, {track(P::Alpha, {{0, 0}, {0.4f, 1}})}));
    c->add(state("fade_out", 0.4f, {track(P::Alpha, {{0, 1}, {0.4f, 0}})}));
    c->add(state("fade_out_slow", 1.2f, {track(P::Alpha, {{0, 1}, {1.2f, 0}})}));
    return c;
}

Controller wreck() {
    auto c = std::make_shared<AnimationController>();
    c->add(state("fade_out", 0.6f, {track(P::Alpha, {{0, 1}, {0.6f, 0}})}));
    return c;
}

Controller catchText() {
    auto c = std::make_shared<AnimationController>();
    c->entry = "float_up";
    // Alpha holds at 1 until 0.55, after the scale has settled at 0.3, and the fade takes the last
    // 0.35.
    c->add(state(
        "float_up", 0.9f,
        {track(P::PositionY, {{0, 0}, {0.9f, 90}}), track(P::Scale, {{0, 0.5f}, {0.15f, 1.15f}, {0.3f, 1}}),
         track(P::Alpha, {{0, 1}, {0.55f, 1}, {0.9f, 0}})}));
    return c;
}

Controller camera() {
    auto c = std::make_shared<AnimationController>();
    // Despite its name, this state moves PositionY and has no scale track.
    c->add(state("zoom_in", 0.8f, {track(P::PositionY, {{0, -0.6f}, {0.8f, 0}})}));
    return c;
}

}  // namespace sc::anims
