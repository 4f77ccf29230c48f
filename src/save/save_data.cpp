/*
 * Converts the saved game between SaveData and JSON text. Writing fills the two lists of a copy of
 * each SDict from target and dumps the record; reading parses the text, lets Reader check one key
 * at a time over a default-constructed record, then repairs the thrower slots and the owned items.
 * Reader notes faulty keys in a list, and whether that list is empty also decides if starting
 * items are put back. SDict finds keys by linear scan, and both set and afterRead keep ids unique
 * in target.
 */
#include "save/save_data.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/log.h"

namespace sc {

int SDict::get(const std::string& key) const {
    for (const auto& [k, v] : target) {
        if (k == key) {
            return v;
        }
    }
    return 0;
}

bool SDict::contains(const std::string& key) const {
    return std::any_of(target.begin(), target.end(), [&key](const auto& p) { return p.first == key; });
}

// An existing key keeps its position, so changing a count does not reorder the written lists.
void SDict::set(const std::string& key, int value) {
    for (auto& [k, v] : target) {
        if (k == key) {
            v = value;
            return;
        }
    }
    target.emplace_back(key, value);
}

void SDict::beforeWrite() {
    ids.clear();
    counts.clear();
    for (const auto& [k, v] : target) {
        ids.push_back(k);
        counts.push_back(v);
    }
}

// target is rebuilt from nothing, so entries set since the lists were filled are lost. With three
// ids and two counts, n is 2 and the third id is ignored.
void SDict::afterRead() {
    const std::size_t n = std::min(ids.size(), counts.size());
    target.clear();
    target.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (contains(ids[i])) {
            Log::warn("saved game: \"{}\" is listed twice; the first entry is kept", ids[i]);
            continue;
        }
        target.emplace_back(ids[i], counts[i]);
    }
}

bool SaveData::owns(const std::string& id) const {
    return std::find(items.begin(), items.end(), id) != items.end();
}

namespace {

Json dictJson(const SDict& d) {
    SDict copy = d;
    copy.beforeWrite();
    Json j = Json::object();
    j["ids"] = copy.ids;
    j["counts"] = copy.counts;
    return j;
}

}  // namespace

std::string SaveData::toJsonText() const {
    Json j = Json::object();
    j["coin"] = coin;
    j["isHapticAvailable"] = isHapticAvailable;
    j["isSoundAvailable"] = isSoundAvailable;
    j["isMusicAvailable"] = isMusicAvailable;
    j["curSong"] = curSong;
    j["curThrower"] = curThrower;
    j["curCatcher"] = curCatcher;
    j["adCount"] = dictJson(adCount);
    j["hiScore"] = dictJson(hiScore);
    j["showCartoon"] = showCartoon;
    j["birthYear"] = birthYear;
    j["birthMonth"] = birthMonth;
    j["birthDay"] = birthDay;
    j["items"] = items;
    return dumpJson(j);
}

int addCoins(int coins, long long amount) {
    // The sum is made in 64 bits first: 2147483647 plus 1 would overflow an int, but here it
    // becomes 2147483648 and is clamped back to 2147483647.
    const long long sum = static_cast<long long>(coins) + amount;
    return static_cast<int>(
        std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

namespace {

bool isInt32(const Json& v) {
    // Unsigned values are tested first because a large one read as int64 could turn negative and
    // pass: 2^64-1 would come out as -1. A number written as 5.0 is a float and fails both tests.
    if (v.is_number_unsigned()) {
        return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max();
    }
    return false;
}

// Coins, bests and advert counts are never below 0: a negative one is a
// broken file, not a debt.
bool isCount(const Json& v) { return isInt32(v) && v.get<std::int64_t>() >= 0; }

// Reads the record key by key. A key of the wrong type or out of range keeps
// its construction value and is noted; every other key is still read, so a
// single bad field never costs the player the rest of the save.
struct Reader {
    const Json& j;
    std::string source;
    std::vector<std::string>& problems;

    void note(const std::string& key, const std::string& what) {
        problems.push_back(source + ": \"" + key + "\" " + what);
    }

    template <class T, class Check>
    void read(const char* key, T& out, Check check, const char* expected) {
        auto it = j.find(key);
        if (it == j.end()) return;  // keeps the construction value
        // The check comes before get, which can throw when the JSON type does not match.
        if (!check(*it)) {
            note(key, std::string("is not ") + expected + "; the default is used");
            return;
        }
        out = it->template get<T>();
    }
    void readInt(const char* key, int& out) { read(key, out, isInt32, "a 32-bit integer"); }
    void readCount(const char* key, int& out) {
        read(key, out, isCount, "a 32-bit integer from 0 to 2^31-1");
    }
    void readBool(const char* key, bool& out) {
        read(
            key, out, [](const Json& v) { return v.is_boolean(); }, "true or false");
    }
    void readString(const char* key, std::string& out) {
        read(
            key, out, [](const Json& v) { return v.is_string(); }, "a string");
    }
    // A list keeps its string entries; anything else in it is dropped.
    void readList(const char* key, std::vector<std::string>& out) {
        auto it = j.find(key);
        if (it == j.end()) return;
        if (!it->is_array()) {
            note(key, "is not a list; the default is used");
            return;
        }
        // Good entries are gathered apart and replace the default even when none remain: ["a", 3]
        // gives one id and a note, [3] gives an empty list and a note.
        std::vector<std::string> kept;
        for (const Json& e : *it) {
            if (e.is_string()) {
                kept.push_back(e.get<std::string>());
            }
        }
        if (kept.size() != it->size()) {
            note(key, "holds " + std::to_string(it->size() - kept.size()) +
                          " entries that are not strings; they are dropped");
        }
        out = std::move(kept);
    }
    // A map keeps the pairs of a string id and a 32-bit count.
    void readDict(const char* key, SDict& out) {
        auto it = j.find(key);
        if (it == j.end()) return;
        if (!it->is_object()) {
            note(key, "is not an object; the default is used");
            return;
        }
        auto ids = it->find("ids");
        auto counts = it->find("counts");
        const bool idsOk = ids != it->end() && ids->is_array();
        const bool countsOk = counts != it->end() && counts->is_array();
        // Both lists absent, or neither usable, leaves out as it was. One usable list without its
        // partner goes on with n at 0 and so empties the map, with a note only if the partner is
        // present but not a list.
        if (!idsOk || !countsOk) {
            if ((ids != it->end() && !idsOk) || (counts != it->end() && !countsOk)) {
                note(key, "has \"ids\" or \"counts\" that is not a list; the default is used");
            }
            if (!idsOk && !countsOk) return;
        }
        out.ids.clear();
        out.counts.clear();
        const std::size_t n = idsOk && countsOk ? std::min(ids->size(), counts->size()) : 0;
        std::size_t dropped = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Json& id = (*ids)[i];
            const Json& count = (*counts)[i];
            // A bad half drops the whole pair, so ids and counts stay aligned: ids ["a", "b"] with
            // counts [-1, 7] keep just "b" with 7.
            if (!id.is_string() || !isCount(count)) {
                ++dropped;
                continue;
            }
            out.ids.push_back(id.get<std::string>());
            out.counts.push_back(count.get<int>());
        }
        if (dropped > 0) {
            note(key, "holds " + std::to_string(dropped) +
                          " pairs that are not an id and a count from 0 to 2^31-1; they are dropped");
        }
        // Lookups go through target, so the checked lists have no effect until they are turned
        // into it; repeated ids are dropped there.
        out.afterRead();
    }
};

}  // namespace

Result<SaveData> SaveData::fromJsonText(std::string_view text, std::string_view source,
                                        std::vector<std::string>* problems) {
    auto json = parseJson(text, source);
    if (!json) {
        return Error{json.error()};
    }
    const Json& j = json.value();
    if (!j.is_object()) {
        return Error{validUtf8(source) + ": the saved game is not a JSON object"};
    }
    SaveData d;
    // Kept apart from the caller's list, which may be null or already hold lines, so the test on
    // it below sees the problems of this read alone.
    std::vector<std::string> found;
    Reader r{j, validUtf8(source), found};
    r.readCount("coin", d.coin);
    r.readBool("isHapticAvailable", d.isHapticAvailable);
    r.readBool("isSoundAvailable", d.isSoundAvailable);
    r.readBool("isMusicAvailable", d.isMusicAvailable);
    r.readString("curSong", d.curSong);
    r.readList("curThrower", d.curThrower);
    r.readString("curCatcher", d.curCatcher);
    r.readDict("adCount", d.adCount);
    r.readDict("hiScore", d.hiScore);
    r.readBool("showCartoon", d.showCartoon);
    r.readInt("birthYear", d.birthYear);
    r.readInt("birthMonth", d.birthMonth);
    r.readInt("birthDay", d.birthDay);
    r.readList("items", d.items);
    if (d.curThrower.size() != 2) {
        // Two slots on every shelf: fill a short list with the defaults rather
        // than give up the rest of the saved game.
        Log::warn("{}: \"curThrower\" holds {} ids, not 2", validUtf8(source), d.curThrower.size());
        // A list of one id gains an empty second slot, which then takes the second default; a list
        // of three loses its third id. This is logged but not added to found, so it does not
        // trigger the repair of items below.
        d.curThrower.resize(2);
        if (d.curThrower[0].empty()) d.curThrower[0] = DEFAULT_THROWER_1;
        if (d.curThrower[1].empty()) d.curThrower[1] = DEFAULT_THROWER_2;
    }
    // What is owned from the start stays owned, whatever the list lost.
    std::vector<std::string> owned;
    for (const char* id : {DEFAULT_SONG, DEFAULT_CATCHER, DEFAULT_THROWER_1, DEFAULT_THROWER_2}) {
        if (!d.owns(id)) owned.emplace_back(id);
    }
    // Missing starting ids go back only when some key had a problem; a record read without one
    // keeps its items as listed. With items ["x", 5], the 5 is noted and dropped, and the four
    // defaults are put before "x".
    if (!owned.empty() && !found.empty()) {
        d.items.insert(d.items.begin(), owned.begin(), owned.end());
    }
    if (problems) {
        problems->insert(problems->end(), found.begin(), found.end());
    }
    return d;
}

}  // namespace sc
