/*
 * Turns the boards into one JSON object under "songs", keyed by song, and back. Loading checks the
 * type of each value it takes, so a damaged entry costs a row or a board and not the whole copy. A
 * board counts only while its readAt is above 0: loading, finding and saving all hold to this, so
 * a board just made by board() stays unseen and unsaved until its time is set.
 */
#include "online/ranking_copy.h"

#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"

namespace sc {

namespace {

std::filesystem::path copyPath() { return Files::dataFolder() / RankingCopy::FILENAME; }

std::string textOf(const Json& j, const char* key) {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// A score as the board shows it: the digits of a whole number from 0 to
// 2^31-1, without leading zeros.
bool isScoreText(const std::string& s) {
    // The length test also protects stoll below: ten digits reach at most 9999999999, which fits a
    // long long. "0" passes, "007" fails on its leading zero, and "2147483648" gets through here
    // but fails the limit.
    if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0') ||
        s.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return std::stoll(s) <= 2147483647LL;
}

// A missing or non-integer value gives 0, which drops the board when it is readAt and means no
// score when it is ownRank.
long long numberOf(const Json& j, const char* key) {
    return j.contains(key) && j[key].is_number_integer() ? j[key].get<long long>() : 0;
}

}  // namespace

RankingCopy RankingCopy::load() {
    RankingCopy copy;
    const auto path = copyPath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return copy;
    }
    Result<std::string> text = Files::readText(path, Files::RECORD_FILE);
    // A failed read becomes a failed parse result, so the one check below reports both.
    Result<Json> json = text ? parseJson(text.value(), path.string()) : Result<Json>(Error{text.error()});
    if (!json || !json->is_object() || !json.value().contains("songs") ||
        !json.value()["songs"].is_object()) {
        Log::error("ranking: {}: {}; the offline copy starts again", path.string(),
                   json ? std::string("no map of songs") : json.error());
        return copy;
    }
    const Json& songs = json.value()["songs"];
    int dropped = 0;
    for (auto it = songs.begin(); it != songs.end(); ++it) {
        const Json& b = it.value();
        if (!b.is_object()) {
            continue;
        }
        Board board;
        board.readAt = numberOf(b, "readAt");
        if (b.contains("rows") && b["rows"].is_array()) {
            for (const Json& r : b["rows"]) {
                if (r.is_object() && isScoreText(textOf(r, "score"))) {
                    board.rows.push_back({textOf(r, "name"), textOf(r, "score")});
                } else {
                    // A bad row is left out alone; the others keep their order.
                    ++dropped;
                }
            }
        }
        board.ownPlayer = textOf(b, "ownPlayer");
        board.ownRank = numberOf(b, "ownRank");
        if (board.readAt > 0) {
            copy.songs_[it.key()] = std::move(board);
        }
    }
    if (dropped > 0) {
        Log::error("ranking: {}: {} row(s) dropped that are not a name and a score from 0 to 2^31-1",
                   validUtf8(path.string()), dropped);
    }
    return copy;
}

// The pointer leads into this object's map, so it must not outlive the copy.
const RankingCopy::Board* RankingCopy::find(const std::string& song) const {
    const auto it = songs_.find(song);
    return it == songs_.end() || it->second.readAt <= 0 ? nullptr : &it->second;
}

// Writes the whole map, so save a copy that came from load(), or the other songs' boards are lost.
Status RankingCopy::save() const {
    Json songs = Json::object();
    for (const auto& [song, board] : songs_) {
        if (board.readAt <= 0) {
            continue;
        }
        Json rows = Json::array();
        for (const Row& r : board.rows) {
            rows.push_back({{"name", r.name}, {"score", r.score}});
        }
        songs[song] = {{"readAt", board.readAt},
                       {"rows", std::move(rows)},
                       {"ownPlayer", board.ownPlayer},
                       {"ownRank", board.ownRank}};
    }
    return Files::writeTextAtomic(copyPath(), dumpJson(Json{{"songs", std::move(songs)}}));
}

}  // namespace sc
