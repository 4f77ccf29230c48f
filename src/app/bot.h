#pragma once
// The headless runner's player: taps, swipes and steers the catcher with the
// pointer, as a finger would.
//
// The perfect bot plans on the game's own models: where and when each
// object crosses the catch line comes from the object (Falling's
// predictCrossing, the fall and drift it moves by), and whether the catcher
// gets there in time from the catcher (timeToReach, its own pull and speed
// limit). Note objects cost a life when missed, so every one of them is in
// the plan; a trail piece joins it only when the catcher can take it and
// still reach the next note object on time, if need be taking it off centre,
// on the note's side of the basket, where the catcher's own motion
// (Catcher::predict) shows that it holds both.

#include <cstdint>
#include <random>
#include <unordered_map>

#include "app/runner.h"
#include "platform/engine.h"

namespace sc {

class Falling;

class Bot {
public:
    Bot(Engine& engine, const RunOptions& options);

    void tap(GameObject& widget);
    void swipe();
    // Heads for the object it means to catch next; once a frame.
    void steer();
    void release();

private:
    Falling* fallingOf(GameObject& o);
    bool wants(GameObject& o);
    void pointAt(float worldX);

    Engine& engine_;
    const RunOptions& options_;
    std::mt19937_64 rng_;
    std::unordered_map<std::uint64_t, bool> decisions_;
    std::unordered_map<std::uint64_t, Ref<Falling>> falling_;
    bool held_ = false;
};

}  // namespace sc
