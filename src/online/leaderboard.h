#pragma once
// The leaderboard's writer: every write goes through an outbox that is kept
// in the data folder and sent in order, one write at a time, until the
// database acknowledges it, so a best made offline (or while the database
// hangs) reaches the leaderboard later, also after a restart.
//
// The finish of a play waits for its writes, but never longer than
// WRITE_WAIT_SECONDS for each: a write that is not acknowledged by then stays
// in the outbox and the finish goes on. A write that does not answer within
// ATTEMPT_SECONDS is sent again; a failed one is tried again after a pause
// that doubles from RETRY_FIRST_SECONDS up to RETRY_MAX_SECONDS. Sets are
// idempotent, so sending one twice does no harm.
//
// A newer write to a path that is still waiting replaces the older one (and
// goes to the back of the queue), so the outbox never holds stale scores and
// the tree ends as the writes made in order would leave it.
//
// A write the database refuses for good (not a failure on the way) is never
// sent again, so it cannot hold up the writes behind it: a score under a
// player id that is no longer the signed-in player's is moved to the player
// signed in now (the best was made on this device); anything else is logged
// and dropped.
//
// Bests made while signed out are not lost: whenever a player is signed in,
// every saved best above what this device has already handed to the outbox
// for that player is queued, with the name after them. What was handed over
// is kept in the outbox file too, so each best goes once.

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "platform/database.h"
#include "platform/object.h"

namespace sc {

class Leaderboard : public Component {
public:
    static constexpr double WRITE_WAIT_SECONDS = 2.0;   // real seconds
    static constexpr double ATTEMPT_SECONDS = 2.0;      // real seconds
    static constexpr double RETRY_FIRST_SECONDS = 1.0;  // real seconds
    static constexpr double RETRY_MAX_SECONDS = 60.0;   // real seconds
    // At the end of a run, the longest the last sending of the outbox takes.
    static constexpr double FINAL_SEND_SECONDS = 1.0;  // wall-clock seconds
    static constexpr const char* OUTBOX_FILENAME = "leaderboard_outbox.json";

    // The live writer, or null.
    static Leaderboard* Instance() { return instance_.get(); }

    // Writes a signed-in player's new best: root / id / song = score, then
    // root / id / "name" = name. Waits for each as described above. Without
    // a live writer the writes go straight to the database, with the same
    // bound, and are not kept.
    static Routine submitBest(std::string playerId, std::string song, int score, std::string name);

    // Queues one write and returns its number.
    std::uint64_t enqueue(Database::Path path, Json value);
    // Whether a queued write is done with: acknowledged, or replaced by a
    // newer write to its path.
    bool settled(std::uint64_t number) const;
    std::size_t pending() const { return queue_.size(); }
    // The best score of a song handed to the outbox for a player, or -1.
    int uploaded(const std::string& playerId, const std::string& song) const;

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    struct Entry {
        std::uint64_t number;
        Database::Path path;
        Json value;
    };

    void load();
    void store() const;
    void kick();
    Routine drain();
    Routine followSignIn();
    void sendSavedBests(const std::string& playerId);
    // What to do with the front write after the database refused it for
    // good: true when it was moved to the signed-in player and goes again.
    bool reownFront();

    static inline Ref<Leaderboard> instance_;
    std::deque<Entry> queue_;
    // Per player id, per song: the best handed to the outbox.
    std::map<std::string, std::map<std::string, int>> uploaded_;
    std::uint64_t next_ = 0;  // numbers only grow
    bool draining_ = false;
    bool frontInFlight_ = false;
};

}  // namespace sc
