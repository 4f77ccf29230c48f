#pragma once
// The kinds every folder of the game names the same way. No game header
// below this one: the chart, the notes, the player, the stage and the menus
// all include it.

namespace sc {

// The kind of a falling object. The values are stored and compared as
// integers (the catch handler's argument, the tallies' indices), and the names
// are the sprite categories of "skin/falling" and the wrecks' labels.
enum class FallingType : int { trail = 1, small = 2, big = 3, trailed = 4 };

// "trail", "small", "big" or "trailed".
constexpr const char* fallingTypeName(FallingType type) {
    switch (type) {
        case FallingType::trail: return "trail";
        case FallingType::small: return "small";
        case FallingType::big: return "big";
        case FallingType::trailed: return "trailed";
    }
    return "small";
}

}  // namespace sc
