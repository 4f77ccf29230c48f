/*
 * Shows the ranking of one song and the player's own place on it, and keeps a copy for when the
 * database cannot be read. onEnable loads the song, the catalogue and the copy, and ChangeSong
 * picks another song; both end in UpdateRank, which clears the view and starts listing and
 * ownPlace side by side. Each of these carries the refresh number it was started with and gives up
 * after a wait if refresh_ has moved on. They share copy_, where listing stores the rows and
 * ownPlace the rank.
 */
#include "online/rank_manager.h"

#include <cstdio>

#include "platform/assets.h"
#include "platform/calendar.h"
#include "platform/database.h"
#include "platform/games_service.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "save/data_manager.h"

namespace sc {

namespace {

SaveData loadSave() {
    DataManager* dm = DataManager::Instance();
    return dm ? dm->Load() : SaveData();
}

void setChildText(GameObject* parent, const char* child, const std::string& text) {
    if (!parent) return;
    if (GameObject* o = parent->findChild(child)) {
        if (auto* t = o->getComponent<Text>()) {
            t->setText(text);
        }
    }
}

// A value under a song, as a row shows it.
std::string shown(const Json& v) {
    // Strings are returned as they are because dump would put quotes round them.
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

bool isScore(const Json& v) {
    // Scores arrive as signed or unsigned JSON numbers, so both kinds are accepted; fractions and
    // texts fail both tests.
    return (v.is_number_unsigned() && v.get<std::uint64_t>() <= 2147483647ULL) ||
           (v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 2147483647LL);
}

// A term of the localisation table, or the fallback while the table has none.
std::string translateOr(const std::string& term, const std::string& fallback) {
    std::string t = Localization::translate(term);
    // A translation equal to its own term is taken to mean that the table has no entry.
    return t == term ? fallback : t;
}

// The term with "{0}" filled, or the fallback filled while the table has none.
std::string formatOr(const std::string& term, const std::string& fallback, const std::string& arg) {
    std::string text = translateOr(term, fallback);
    // Fills the first "{0}" only; a text without one is returned unchanged.
    if (auto at = text.find("{0}"); at != std::string::npos) {
        text.replace(at, 3, arg);
    }
    return text;
}

// A moment as the note shows it: local date and time to the minute.
std::string momentText(long long seconds) {
    const LocalTime t = Calendar::localTime(seconds);
    char buf[32];
    // Zero padding keeps the width fixed: hour 9 and minute 5 give "09:05".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.date.year, t.date.month, t.date.day, t.hour,
                  t.minute);
    return buf;
}

std::vector<RankManager::SongEntry> readCatalogue() {
    std::vector<RankManager::SongEntry> out;
    Result<Json> json = Assets::loadJson("data/data_song");
    if (!json) {
        Log::error("ranking: {}", json.error());
        return out;
    }
    // A missing list becomes a null value, which fails the array test below and is reported like a
    // list of the wrong type.
    const Json& items = json->contains("items") ? json.value()["items"] : Json();
    if (!items.is_array()) {
        Log::error("ranking: data/data_song has no list of items");
        return out;
    }
    // File order is kept, as ChangeSong steps through it. An item without a text id is skipped,
    // and one without a title shows its id.
    for (const Json& item : items) {
        if (item.is_object() && item.contains("id") && item["id"].is_string()) {
            const std::string id = item["id"].get<std::string>();
            const std::string t =
                item.contains("title") && item["title"].is_string() ? item["title"].get<std::string>() : id;
            out.push_back({id, t});
        }
    }
    return out;
}

}  // namespace

// UpdateRank comes last because it uses the song and catalogue set here, and its listing falls
// back on copy_.
void RankManager::onEnable() {
    curSong = loadSave().curSong;
    _songData = readCatalogue();
    copy_ = RankingCopy::load();
    UpdateRank();
}

void RankManager::ChangeSong(int step) {
    const int count = static_cast<int>(_songData.size());
    for (int i = 0; i < count; ++i) {
        if (_songData[static_cast<std::size_t>(i)].id == curSong) {
            // Wraps round at both ends: with 10 songs, step 1 from index 9 gives 10 and then 0,
            // and step -1 from index 0 gives 9. There is one correction each way, so a result
            // still out of range leaves the song as it is.
            int j = i + step;
            if (j >= count) j -= count;
            if (j < 0) j += count;
            if (j >= 0 && j < count) {
                curSong = _songData[static_cast<std::size_t>(j)].id;
            }
            break;
        }
    }
    UpdateRank();
}

void RankManager::UpdateRank() {
    const SaveData save = loadSave();
    if (Text* t = title.get()) {
        // The title comes from the translation table, then from the catalogue, and last from the
        // bare id.
        std::string fallback = curSong;
        for (const auto& s : _songData) {
            if (s.id == curSong) fallback = s.title;
        }
        t->setText(translateOr(curSong, fallback));
    }
    const bool signedIn = GamesService::isSignedIn();
    if (signedIn) {
        setChildText(myRank.get(), "Name", GamesService::playerName());
        setChildText(myRank.get(), "Score",
                     save.hiScore.contains(curSong) ? std::to_string(save.hiScore.get(curSong)) : "0");
    } else {
        setChildText(myRank.get(), "Name", SIGNED_OUT_NAME);
    }
    if (GameObject* c = content.get()) {
        for (std::size_t i = 0; i < c->childCount(); ++i) {
            c->child(i).destroy();
        }
    }
    if (Text* p = myPlace.get()) {
        p->setText("");
    }
    if (Text* n = note.get()) {
        n->setText("");
    }
    // Raised before the routines start, so reads from an earlier refresh find a different number
    // and leave the cleared list alone. After a quick change from refresh 4 to 5, a late answer
    // for 4 is ignored.
    const std::uint64_t refresh = ++refresh_;
    startBackgroundRoutine(listing(refresh, curSong));
    // The own place needs a player id and a song id that can serve as a database key.
    if (signedIn && Database::checkKey(curSong)) {
        startBackgroundRoutine(ownPlace(refresh, curSong, GamesService::playerId()));
    }
}

Routine RankManager::listing(std::uint64_t refresh, std::string song) {
    // Awaited as named values: temporaries inside a co_await expression are
    // not safe with every compiler.
    const Completion<Result<Database::DataSnapshot>> asked =
        Database::root().orderByChild(song).limitToLast(LIST_SIZE).getValue();
    const Result<Database::DataSnapshot> read = co_await asked;
    if (refresh != refresh_) {
        co_return;  // the player has moved on; a newer refresh fills the list
    }
    if (!read) {
        Log::error("ranking: {}", read.error());
        // A failed read falls back on the kept rows, with a note saying when they were read.
        // Without a copy the list stays empty and the note says that it cannot be loaded.
        const RankingCopy::Board* kept = copy_.find(song);
        if (Text* n = note.get()) {
            n->setText(kept ? formatOr("rank_offline", "Offline data, read {0}", momentText(kept->readAt))
                            : translateOr("rank_unavailable", "The ranking cannot be loaded"));
        }
        if (kept) {
            showRows(kept->rows);
        }
        co_return;
    }
    std::vector<RankingCopy::Row> rows;
    int notScores = 0;
    const auto& children = read->children();
    // The query returns its entries in rising order of score, so walking backwards puts the best
    // first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const std::map<std::string, Json> entry = it->valueAsMap();
        const auto score = entry.find(song);
        if (score == entry.end()) {
            continue;  // no score on this song (or the "feedback" node)
        }
        if (!isScore(score->second)) {
            ++notScores;  // written by something that is not the game: never shown as a best
            continue;
        }
        const auto name = entry.find("name");
        rows.push_back({name != entry.end() ? shown(name->second) : std::string("?"), shown(score->second)});
    }
    if (notScores > 0) {
        Log::warn("ranking: {} entr(ies) of {} are not a score from 0 to 2^31-1 and are not listed",
                  notScores, song);
    }
    // The rows must be shown before they are moved into the copy below.
    showRows(rows);
    // Only the time and the rows are replaced; a rank that ownPlace kept for this song stays.
    RankingCopy::Board& kept = copy_.board(song);
    kept.readAt = Calendar::nowSeconds();
    kept.rows = std::move(rows);
    keepCopy();
}

// Adds rows without removing old ones, so it relies on UpdateRank having cleared the list. Ranks
// are counted from the order given, not from the scores.
void RankManager::showRows(const std::vector<RankingCopy::Row>& rows) {
    GameObject* c = content.get();
    if (!c || !rowTemplate) {
        return;
    }
    int n = 0;
    for (const RankingCopy::Row& r : rows) {
        GameObject& row = c->instantiate(rowTemplate, "Row");
        setChildText(&row, "Name", r.name);
        setChildText(&row, "Rank", std::to_string(n + 1));
        setChildText(&row, "Score", r.score);
        // Rows go downwards from the top: the first at 0, the third at -2 * ROW_HEIGHT. The
        // content is then made as high as all rows together, or 0 for none.
        const Vec2 at{0.0f, -ROW_HEIGHT * static_cast<float>(n)};
        if (row.hasRect()) {
            row.setAnchoredPosition(at);
        } else {
            row.setLocalPosition(at);
        }
        ++n;
    }
    if (c->hasRect()) {
        c->setSize({c->rect().sizeDelta.x, ROW_HEIGHT * static_cast<float>(n)});
    }
}

void RankManager::keepCopy() {
    if (Status s = copy_.save(); !s) {
        Log::error("ranking: the offline copy was not kept: {}", s.message());
    }
}

// The rank is ignored when ranked is false.
void RankManager::showPlace(bool ranked, long long rank) {
    if (Text* place = myPlace.get()) {
        place->setText(ranked ? formatOr("rank_own", "Your rank: {0}", std::to_string(rank))
                              : translateOr("rank_unranked", "Not on this board yet"));
    }
}

// Finds the rank in two reads: first whether the player has a score on the song, then how many
// entries come after it. The lambdas refer to parameters held in the coroutine's frame, so they
// stay valid across the waits.
Routine RankManager::ownPlace(std::uint64_t refresh, std::string song, std::string playerId) {
    // When the rank cannot be read, the one kept with the song's list stands in.
    auto showKept = [this, &song, &playerId] {
        const RankingCopy::Board* kept = copy_.find(song);
        // A copy kept for another player is not shown. A kept rank of 0 means that the player was
        // not on the board.
        if (kept && kept->ownPlayer == playerId) {
            showPlace(kept->ownRank > 0, kept->ownRank);
        }
    };
    // Kept only beside a list that was read.
    auto keep = [this, &song, &playerId](long long rank) {
        if (copy_.find(song)) {
            RankingCopy::Board& kept = copy_.board(song);
            kept.ownPlayer = playerId;
            kept.ownRank = rank;
            keepCopy();
        }
    };
    const Completion<Result<Database::DataSnapshot>> ownAsked =
        Database::root().child(playerId).child(song).getValue();
    const auto own = co_await ownAsked;
    if (refresh != refresh_) {
        co_return;
    }
    if (!own) {
        showKept();
        co_return;
    }
    // Having no score is an answer, not a failure, so it replaces a rank kept earlier with 0.
    if (!own->exists()) {
        showPlace(false, 0);
        keep(0);
        co_return;
    }
    const Completion<Result<std::int64_t>> afterAsked =
        Database::root().orderByChild(song).countAfter(playerId);
    const auto after = co_await afterAsked;
    // Tested again because the song may also have changed during the second read.
    if (refresh != refresh_) {
        co_return;
    }
    if (!after) {
        showKept();
        co_return;
    }
    // Ranks start at 1: with 4 entries after the player's in rising order, the place is 5.
    showPlace(true, after.value() + 1);
    keep(after.value() + 1);
}

}  // namespace sc
