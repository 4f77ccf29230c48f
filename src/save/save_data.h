#pragma once
// The saved game record and its map of counts stored as two parallel lists.

#include <string>
#include <utility>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace sc {

// A map from string to integer, written as two parallel lists. `target` is
// the live map that the game reads and changes, kept in insertion order (the
// order the lists are written in); `ids` and `counts` are filled just before
// the record is written.
struct SDict {
    std::vector<std::string> ids;
    std::vector<int> counts;
    std::vector<std::pair<std::string, int>> target;

    // The stored value, or 0 when the key is absent.
    int get(const std::string& key) const;
    bool contains(const std::string& key) const;
    void set(const std::string& key, int value);

    // Fills ids and counts from target.
    void beforeWrite();
    // Rebuilds target from the pairs of ids and counts; entries of the longer
    // list are dropped, and a repeated id keeps its first pair.
    void afterRead();
};

struct SaveData {
    static constexpr const char* DEFAULT_SONG = "s_happy_family";
    static constexpr const char* DEFAULT_CATCHER = "c_default";
    static constexpr const char* DEFAULT_THROWER_1 = "t_default_1";
    static constexpr const char* DEFAULT_THROWER_2 = "t_default_2";

    int coin = 0;
    bool isHapticAvailable = true;
    bool isSoundAvailable = true;
    bool isMusicAvailable = true;
    std::string curSong = DEFAULT_SONG;
    std::vector<std::string> curThrower{DEFAULT_THROWER_1, DEFAULT_THROWER_2};
    std::string curCatcher = DEFAULT_CATCHER;
    SDict adCount;
    SDict hiScore;
    bool showCartoon = true;
    int birthYear = 0;
    int birthMonth = 0;
    int birthDay = 0;
    std::vector<std::string> items{DEFAULT_SONG, DEFAULT_CATCHER, DEFAULT_THROWER_1, DEFAULT_THROWER_2};

    bool owns(const std::string& id) const;

    // The compact JSON text of the save file, keys in the record's order.
    std::string toJsonText() const;
    // Reads a save file's text. Text that is not a JSON object is an error
    // naming the source. Missing keys keep their construction values; so does
    // a key of the wrong type or out of range, and what is wrong with it is
    // added to `problems` (one line each, naming the source and the key).
    static Result<SaveData> fromJsonText(std::string_view text, std::string_view source,
                                         std::vector<std::string>* problems = nullptr);
};

// Coins plus an amount (negative to spend), held at the limits of the 32-bit
// count instead of wrapping.
int addCoins(int coins, long long amount);

}  // namespace sc
