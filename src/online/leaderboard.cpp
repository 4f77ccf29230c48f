/*
 * Sends leaderboard writes through a queue that is mirrored to disk and drained by one coroutine.
 * enqueue checks a write, replaces a waiting one to the same path, stores the queue and calls
 * kick, which starts drain unless it is already running; drain works on the front entry and pops
 * it once acknowledged. load fills queue_ and uploaded_ in awake, before start begins sending.
 * uploaded_ remembers the highest score queued per player and song, so followSignIn queues just
 * the saved bests above it. submitBest follows its writes by number through settled, and onDestroy
 * makes a last bounded attempt.
 */
#include "online/leaderboard.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <thread>

#include "platform/files.h"
#include "platform/games_service.h"
#include "platform/log.h"
#include "platform/refusal.h"
#include "platform/time.h"
#include "save/data_manager.h"

namespace sc {

namespace {

std::filesystem::path outboxPath() { return Files::dataFolder() / Leaderboard::OUTBOX_FILENAME; }

// Walks down from the root one key at a time. An empty path would give the root itself, which is
// why validWrite turns such a path away before it can enter the queue.
Database::Reference referenceTo(const Database::Path& path) {
    Database::Reference ref = Database::root();
    for (const auto& k : path) {
        ref = ref.child(k);
    }
    return ref;
}

// A score is a whole number from 0 to 2^31-1, whatever the outbox says: a
// text, a negative, a fraction or a 64-bit value would land on the board as
// the player's best.
bool isScore(const Json& value) {
    // Unsigned values are tested on their own: a 64-bit one above the signed range would wrap if
    // read as int64. The signed branch is still needed, since a score made from a C++ int is held
    // as signed even when positive. 2147483647 passes, 2147483648 and 3.0 do not.
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    }
    return value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
           value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
}

// A song's score under a player: <player id> / s_...
bool isScoreWrite(const Database::Path& path, const Json& value) {
    // rfind with position 0 is a prefix test. Just the writes that pass here are recorded in
    // uploaded_; a name never is.
    return path.size() == 2 && path[1].rfind("s_", 0) == 0 && isScore(value);
}

// Both enqueue and load ask this, so an entry that could never be stored does not reach the front
// of the queue. The name and score rules apply to paths of exactly two keys; other lengths need
// only a storable value and acceptable keys.
bool validWrite(const Database::Path& path, const Json& value) {
    if (path.empty() || !Database::checkValue(value)) {
        return false;
    }
    // <player>/name is the name; <player>/<song> is the player's best.
    if (path.size() == 2 && path[1] == "name" && !value.is_string()) {
        return false;
    }
    if (path.size() == 2 && path[1] != "name" && !isScore(value)) {
        return false;
    }
    return std::all_of(path.begin(), path.end(),
                       [](const std::string& k) { return Database::checkKey(k).isOk(); });
}

// Waits until the condition holds or the given real seconds have passed.
WaitUntil atMost(double seconds, std::function<bool()> condition) {
    // The wait ends on either outcome without telling which, so callers test their condition again
    // afterwards. The condition is looked at before the clock.
    const double until = Time::realtimeSinceStartup() + seconds;
    return waitUntil([until, condition = std::move(condition)] {
        return condition() || Time::realtimeSinceStartup() >= until;
    });
}

}  // namespace

// The first instance wins. A later one destroys itself without loading, so two queues never share
// the outbox file; its own onDestroy then returns early because instance_ is not it.
void Leaderboard::awake() {
    if (instance_ && instance_.get() != this) {
        gameObject().destroy();
        return;
    }
    instance_ = this;
    load();
}

// Sends what load found from an earlier run, then watches for sign-ins. The test keeps a duplicate
// that is being destroyed from sending.
void Leaderboard::start() {
    if (instance_.get() == this) {
        kick();
        startBackgroundRoutine(followSignIn());
    }
}

// Runs for the life of the component and wakes once per change of player. Signing out and in again
// as the same player does not repeat the work, because caughtUpFor still holds that id; bests made
// meanwhile under that id go through submitBest.
Routine Leaderboard::followSignIn() {
    std::string caughtUpFor;
    for (;;) {
        co_await waitUntil([&caughtUpFor] {
            return GamesService::isSignedIn() && !GamesService::playerId().empty() &&
                   GamesService::playerId() != caughtUpFor;
        });
        caughtUpFor = GamesService::playerId();
        sendSavedBests(caughtUpFor);
    }
}

void Leaderboard::sendSavedBests(const std::string& playerId) {
    DataManager* data = DataManager::Instance();
    if (!data) {
        return;
    }
    const SaveData save = data->Load();
    int queued = 0;
    for (const auto& [song, score] : save.hiScore.target) {
        // uploaded gives -1 for a song never queued, so even a saved 0 goes once. With 900
        // recorded, a saved 1200 is queued and enqueue raises the record to 1200, so the next pass
        // skips it.
        if (score > uploaded(playerId, song)) {
            enqueue({playerId, song}, score);
            ++queued;
        }
    }
    if (queued > 0) {
        Log::info("leaderboard: sending {} best(s) saved while the leaderboard had none of them", queued);
        enqueue({playerId, "name"}, GamesService::playerName());
    }
}

// Uses find instead of the index operator, so a question about an unknown player or song adds no
// entry to the table that store writes out.
int Leaderboard::uploaded(const std::string& playerId, const std::string& song) const {
    auto player = uploaded_.find(playerId);
    if (player == uploaded_.end()) {
        return -1;
    }
    auto it = player->second.find(song);
    return it == player->second.end() ? -1 : it->second;
}

bool Leaderboard::reownFront() {
    Entry& front = queue_.front();
    // An empty id stands for nobody signed in. Then there is no one to move the write to and it is
    // dropped, as are a write already under the current id, one under "feedback" and one whose
    // path is not two keys long. A refused p1/s_3 while p2 is signed in becomes p2/s_3.
    const std::string me = GamesService::isSignedIn() ? GamesService::playerId() : std::string();
    if (me.empty() || front.path.size() != 2 || front.path[0] == me || front.path[0] == "feedback") {
        Log::error("leaderboard: the database refused \"{}\" for good; dropped",
                   Database::toText(front.path));
        queue_.pop_front();
        store();
        return false;
    }
    Log::warn("leaderboard: \"{}\" was refused for good; it goes again as the player signed in now ({})",
              Database::toText(front.path), me);
    Database::Path moved{me, front.path[1]};
    for (auto it = queue_.begin() + 1; it != queue_.end();) {
        it = it->path == moved ? queue_.erase(it) : it + 1;  // the moved write is the newer one
    }
    queue_.front().path = std::move(moved);
    if (isScoreWrite(queue_.front().path, queue_.front().value)) {
        // Records the score under the new owner, so sendSavedBests does not queue the same best
        // again. A missing entry starts at 0, and the record never goes down.
        int& best = uploaded_[me][queue_.front().path[1]];
        best = std::max(best, queue_.front().value.get<int>());
    }
    store();
    return true;
}

void Leaderboard::onDestroy() {
    if (instance_.get() != this) {
        return;
    }
    instance_ = nullptr;
    // The run is ending (the player quit, or a headless run is done): the
    // waiting writes get one short last chance, in order, so a best made in
    // the last seconds is not left for the next start. The frame loop has
    // stopped, so this waits on the wall clock, never longer than
    // FINAL_SEND_SECONDS in all; what is left stays in the outbox.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(FINAL_SEND_SECONDS));
    // The file is rewritten once after the loop, not after each write. If the process died in
    // between, the acknowledged writes would merely be sent again.
    bool changed = false;
    while (!queue_.empty() && std::chrono::steady_clock::now() < until) {
        const Completion<Status> done = referenceTo(queue_.front().path).setValue(queue_.front().value);
        while (!done.ready() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A permanent refusal falls through to the pop, so the next write gets its turn. An
        // ordinary failure or no answer leaves the loop with the write still at the front, which
        // keeps the order for the next run.
        if (done.ready() && isRefusedForGood(done.get())) {
            Log::error("leaderboard: the database refused \"{}\" for good; dropped",
                       Database::toText(queue_.front().path));
        } else if (!done.ready() || !done.get()) {
            break;
        }
        queue_.pop_front();
        changed = true;
    }
    if (changed) {
        store();
    }
}

// The first test rules out numbers not handed out yet. A write that enqueue turned away or drain
// dropped also counts as settled, since it is no longer in the queue; one moved to another player
// keeps its number and stays unsettled.
bool Leaderboard::settled(std::uint64_t number) const {
    return number < next_ && std::none_of(queue_.begin(), queue_.end(),
                                          [number](const Entry& e) { return e.number == number; });
}

std::uint64_t Leaderboard::enqueue(Database::Path path, Json value) {
    // The number is taken before the check, so even a rejected write returns one that settled
    // accepts at once, and a caller waiting on it is not held up.
    const std::uint64_t number = next_++;
    if (!validWrite(path, value)) {
        // Nothing could ever store it; keeping it would block every later write.
        Log::error("leaderboard: refusing to queue a write to \"{}\"", Database::toText(path));
        return number;
    }
    // A newer write replaces a waiting one to the same path (not one already sent).
    for (auto it = queue_.begin() + (frontInFlight_ ? 1 : 0); it != queue_.end();) {
        it = it->path == path ? queue_.erase(it) : it + 1;
    }
    if (isScoreWrite(path, value)) {
        auto& songs = uploaded_[path[0]];
        auto [it, fresh] = songs.try_emplace(path[1], value.get<int>());
        if (!fresh) {
            it->second = std::max(it->second, value.get<int>());
        }
    }
    queue_.push_back({number, std::move(path), std::move(value)});
    // Stored before kick, so the write is in the file before any attempt to send it.
    store();
    kick();
    return number;
}

// draining_ allows one drain at a time, which keeps the writes in order. A running drain picks up
// new entries by itself, as it loops until the queue is empty.
void Leaderboard::kick() {
    if (!draining_ && !queue_.empty()) {
        draining_ = true;
        startBackgroundRoutine(drain());
    }
}

Routine Leaderboard::drain() {
    double pause = RETRY_FIRST_SECONDS;
    while (!queue_.empty()) {
        // A copy, because enqueue may change the queue while this coroutine is suspended. The
        // front is read afresh on each pass, so an entry replaced during a pause is not sent in
        // its old form.
        const Entry entry = queue_.front();
        frontInFlight_ = true;
        const Completion<Status> done = referenceTo(entry.path).setValue(entry.value);
        {
            WaitUntil bounded = atMost(ATTEMPT_SECONDS, [done] { return done.ready(); });
            co_await bounded;
        }
        // Cleared before the answer is examined: from here on a failed or unanswered front may be
        // replaced by a newer write while the pause runs.
        frontInFlight_ = false;
        if (done.ready() && done.get().isOk()) {
            queue_.pop_front();
            store();
            pause = RETRY_FIRST_SECONDS;
            continue;
        }
        // Asked before the general failure branch, which would pause and retry the same write for
        // ever.
        if (done.ready() && isRefusedForGood(done.get())) {
            Log::warn("leaderboard: writing \"{}\" was refused: {}", Database::toText(entry.path),
                      done.get().message());
            if (!queue_.empty() && queue_.front().number == entry.number) {
                reownFront();
            }
            continue;  // never waits behind a refusal
        }
        if (done.ready()) {
            Log::warn("leaderboard: writing \"{}\" failed ({}); trying again in {} s",
                      Database::toText(entry.path), done.get().message(), pause);
        } else {
            Log::warn("leaderboard: no answer for \"{}\"; trying again in {} s", Database::toText(entry.path),
                      pause);
        }
        co_await waitRealtime(pause);
        // Doubled after the wait, so the pauses run 1, 2, 4, 8, 16, 32 and then 60 seconds, as 64
        // is cut to the maximum. A success sets the pause back to 1.
        pause = std::min(pause * 2.0, RETRY_MAX_SECONDS);
    }
    // Nothing suspends between the empty test and this line, so an enqueue cannot slip in between
    // and find a drain that is about to end.
    draining_ = false;
}

// Writes the whole state each time: "writes" in sending order and "sent" as player, song, score.
// Entry numbers are left out because they have meaning within one run only. A failed save is
// logged and the queue in memory carries on.
void Leaderboard::store() const {
    Json writes = Json::array();
    for (const Entry& e : queue_) {
        writes.push_back({{"path", e.path}, {"value", e.value}});
    }
    Json sent = Json::object();
    for (const auto& [player, songs] : uploaded_) {
        for (const auto& [song, score] : songs) {
            sent[player][song] = score;
        }
    }
    const Json file = {{"writes", writes}, {"sent", sent}};
    if (Status s = Files::writeTextAtomic(outboxPath(), file.dump()); !s) {
        Log::error("leaderboard: the outbox could not be kept: {}", s.message());
    }
}

void Leaderboard::load() {
    const auto path = outboxPath();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return;
    }
    Result<std::string> text = Files::readText(path, Files::RECORD_FILE);
    Result<Json> json = text ? parseJson(text.value(), path.string()) : Result<Json>(Error{text.error()});
    // A file that cannot be used is set aside so that the next store does not overwrite it. The
    // return comes before "sent" is read, so uploaded_ stays empty and the saved bests are queued
    // again at sign-in.
    if (!json || !json->is_object() || !json.value().contains("writes") ||
        !json.value()["writes"].is_array()) {
        Log::error("leaderboard: {} is not an outbox ({}); keeping it aside", path.string(),
                   json ? "no list of writes" : json.error());
        (void)Files::keepAside(path, ".broken");
        return;
    }
    int dropped = 0;
    for (const Json& w : json.value()["writes"]) {
        Database::Path p;
        // The checks run left to right, so "path" is looked up only in an object that has it. One
        // key that is not a string then spoils the whole write, and validWrite is not reached with
        // a missing value.
        bool ok = w.is_object() && w.contains("path") && w["path"].is_array() && w.contains("value");
        if (ok) {
            for (const Json& k : w["path"]) {
                ok = ok && k.is_string();
                if (ok) p.push_back(k.get<std::string>());
            }
        }
        if (!ok || !validWrite(p, w["value"])) {
            ++dropped;
            continue;
        }
        // Entries get new numbers in file order and nothing is sent yet; start does that. Dropped
        // entries remain in the file until the next store.
        queue_.push_back({next_++, std::move(p), w["value"]});
    }
    if (dropped > 0) {
        Log::error(
            "leaderboard: {} dropped {} write(s) that could not be stored (a score must be a whole "
            "number from 0 to 2^31-1)",
            path.string(), dropped);
    }
    const Json& file = json.value();
    if (file.contains("sent") && file["sent"].is_object()) {
        for (auto player = file["sent"].begin(); player != file["sent"].end(); ++player) {
            if (!player->is_object()) continue;
            for (auto song = player->begin(); song != player->end(); ++song) {
                if (song->is_number_integer()) {
                    uploaded_[player.key()][song.key()] = song->get<int>();
                }
            }
        }
    }
    if (!queue_.empty()) {
        Log::info("leaderboard: {} write(s) waiting from an earlier run", queue_.size());
    }
}

// The parameters are taken by value because the coroutine outlives the call. The score and the
// name each get their own wait, so with WRITE_WAIT_SECONDS at 2 the caller is held for about 4
// seconds at most.
Routine Leaderboard::submitBest(std::string playerId, std::string song, int score, std::string name) {
    const Database::Path scorePath{playerId, song};
    const Database::Path namePath{playerId, "name"};
    if (Leaderboard* live = Instance()) {
        // The writer may be destroyed during a wait, so self is tested before each use, and its
        // loss also ends the wait.
        const Ref<Leaderboard> self(live);
        const std::uint64_t scoreWrite = live->enqueue(scorePath, score);
        const std::uint64_t nameWrite = live->enqueue(namePath, name);
        {
            WaitUntil bounded =
                atMost(WRITE_WAIT_SECONDS, [self, scoreWrite] { return !self || self->settled(scoreWrite); });
            co_await bounded;
        }
        if (!self || !self->settled(scoreWrite)) {
            // The name waits behind the score in the outbox; both go later.
            Log::warn("leaderboard: the new best is kept in the outbox until the database answers");
            co_return;
        }
        {
            WaitUntil bounded =
                atMost(WRITE_WAIT_SECONDS, [self, nameWrite] { return !self || self->settled(nameWrite); });
            co_await bounded;
        }
        if (!self || !self->settled(nameWrite)) {
            Log::warn("leaderboard: the name is kept in the outbox until the database answers");
        }
        co_return;
    }
    // No writer lives (a scene without one): straight to the database, each
    // write waited for within the same bound, nothing kept.
    const Completion<Status> scoreDone = referenceTo(scorePath).setValue(score);
    {
        WaitUntil bounded = atMost(WRITE_WAIT_SECONDS, [scoreDone] { return scoreDone.ready(); });
        co_await bounded;
    }
    // Without an acknowledged score the name is not attempted, so this path does not create a
    // player entry holding a name alone.
    if (!scoreDone.ready() || !scoreDone.get()) {
        Log::error("leaderboard: the score was not written: {}",
                   scoreDone.ready() ? scoreDone.get().message() : std::string("no answer"));
        co_return;
    }
    const Completion<Status> nameDone = referenceTo(namePath).setValue(name);
    {
        WaitUntil bounded = atMost(WRITE_WAIT_SECONDS, [nameDone] { return nameDone.ready(); });
        co_await bounded;
    }
    if (!nameDone.ready() || !nameDone.get()) {
        Log::error("leaderboard: the name was not written: {}",
                   nameDone.ready() ? nameDone.get().message() : std::string("no answer"));
    }
}

}  // namespace sc
