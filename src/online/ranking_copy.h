#pragma once
// The ranking panel's offline copy: for each song, the last list the
// database gave, when it was read, and the player's own rank then. It is
// kept in the data folder, so a player who cannot reach the leaderboard
// still sees the last board read (the panel marks it as offline data), also
// after a restart.

#include <map>
#include <string>
#include <vector>

#include "platform/result.h"

namespace sc {

class RankingCopy {
public:
    static constexpr const char* FILENAME = "ranking_offline.json";

    struct Row {
        std::string name;
        std::string score;
        std::string player;  // the player's id, so the own row can be marked
        bool operator==(const Row&) const = default;
    };
    struct Board {
        long long readAt = 0;   // seconds since 1970 (UTC)
        std::vector<Row> rows;  // highest first, as listed
        // The player whose rank was read with it (empty for none), and that
        // rank; 0 when the player had no score on the song.
        std::string ownPlayer;
        long long ownRank = 0;
    };

    // The copy in the data folder. A missing file is an empty copy; a file
    // that cannot be read is reported (with its path) and ignored, and the
    // next save replaces it.
    static RankingCopy load();

    // The board kept for a song, or null.
    const Board* find(const std::string& song) const;
    // The board of a song, made empty when there is none.
    Board& board(const std::string& song) { return songs_[song]; }
    Status save() const;

private:
    std::map<std::string, Board> songs_;
};

}  // namespace sc
