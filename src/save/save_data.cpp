#include "save/save_data.h"

#include <algorithm>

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
    return j.dump();
}

namespace {

struct Reader {
    const Json& j;
    std::string source;
    std::string error;

    template <class T, class Check>
    void read(const char* key, T& out, Check check) {
        if (!error.empty()) return;
        auto it = j.find(key);
        if (it == j.end()) return;  // keeps the construction value
        if (!check(*it)) {
            error = source + ": \"" + key + "\" has the wrong type";
            return;
        }
        out = it->template get<T>();
    }
    void readList(const char* key, std::vector<std::string>& out) {
        read(key, out, [](const Json& v) {
            return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
        });
    }
    void readDict(const char* key, SDict& out) {
        if (!error.empty()) return;
        auto it = j.find(key);
        if (it == j.end()) return;
        if (!it->is_object()) {
            error = source + ": \"" + key + "\" is not an object";
            return;
        }
        Reader inner{*it, source + ": " + key, {}};
        inner.readList("ids", out.ids);
        inner.read("counts", out.counts, [](const Json& v) {
            return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_number_integer(); });
        });
        if (!inner.error.empty()) {
            error = inner.error;
            return;
        }
        out.afterRead();
    }
};

}  // namespace

Result<SaveData> SaveData::fromJsonText(std::string_view text, std::string_view source) {
    auto json = parseJson(text, source);
    if (!json) {
        return Error{json.error()};
    }
    const Json& j = json.value();
    if (!j.is_object()) {
        return Error{std::string(source) + ": the saved game is not a JSON object"};
    }
    SaveData d;
    Reader r{j, std::string(source), {}};
    auto isInt = [](const Json& v) { return v.is_number_integer(); };
    auto isBool = [](const Json& v) { return v.is_boolean(); };
    auto isString = [](const Json& v) { return v.is_string(); };
    r.read("coin", d.coin, isInt);
    r.read("isHapticAvailable", d.isHapticAvailable, isBool);
    r.read("isSoundAvailable", d.isSoundAvailable, isBool);
    r.read("isMusicAvailable", d.isMusicAvailable, isBool);
    r.read("curSong", d.curSong, isString);
    r.readList("curThrower", d.curThrower);
    r.read("curCatcher", d.curCatcher, isString);
    r.readDict("adCount", d.adCount);
    r.readDict("hiScore", d.hiScore);
    r.read("showCartoon", d.showCartoon, isBool);
    r.read("birthYear", d.birthYear, isInt);
    r.read("birthMonth", d.birthMonth, isInt);
    r.read("birthDay", d.birthDay, isInt);
    r.readList("items", d.items);
    if (!r.error.empty()) {
        return Error{r.error};
    }
    if (d.curThrower.size() != 2) {
        // Two slots on every shelf: fill a short list with the defaults rather
        // than give up the rest of the saved game.
        Log::warn("{}: \"curThrower\" holds {} ids, not 2", source, d.curThrower.size());
        d.curThrower.resize(2);
        if (d.curThrower[0].empty()) d.curThrower[0] = DEFAULT_THROWER_1;
        if (d.curThrower[1].empty()) d.curThrower[1] = DEFAULT_THROWER_2;
    }
    return d;
}

}  // namespace sc
