#pragma once
// The ranking panel: the 100 best players of one song, highest first, with
// the player's own name and saved best above the list and the player's rank
// among every player of the song below it. Two arrow buttons step through
// the song catalogue.
//
// Every refresh empties the list at once and fills it when the database
// answers. Each refresh has a number; an answer for an older refresh (the
// player has already stepped on) is dropped.
//
// Each list read, and the player's rank with it, is kept in the data folder
// (RankingCopy). When a read fails, the panel shows the last list read for
// the song with a note saying it is offline data and when it was read; when
// the song's list was never read, the note says the ranking cannot be loaded.

#include <cstdint>
#include <string>
#include <vector>

#include "online/ranking_copy.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace sc {

class RankManager : public Component {
public:
    static constexpr int LIST_SIZE = 100;
    static constexpr float ROW_HEIGHT = 50.0f;  // canvas pixels
    // The own row's name while signed out, in the player's language (in
    // Korean "Play Games 로그인 실패").
    static constexpr const char* SIGNED_OUT_TERM = "ranking_signed_out";
    // The child of a row shown on the player's own row.
    static constexpr const char* OWN_MARK = "Own";

    struct SongEntry {
        std::string id;
        std::string title;
    };

    // Set in the scene.
    Template rowTemplate;     // children "Rank", "Name", "Score", each with a Text, and OWN_MARK
    Ref<GameObject> content;  // the rows' container; the listing sets its height
    Ref<Text> title;          // the song's name
    Ref<GameObject> myRank;   // children "Name" and "Score", each with a Text
    Ref<Text> myPlace;        // the player's own rank among all players
    Ref<Text> note;           // says when the list is offline data, or missing

    // The song shown, and the catalogue read when the panel opens.
    static inline std::string curSong;
    static inline std::vector<SongEntry> _songData;

    // Moves curSong by step places through the catalogue (one wrap at most)
    // and refreshes.
    void ChangeSong(int step);
    void UpdateRank();

protected:
    void onEnable() override;

private:
    Routine listing(std::uint64_t refresh, std::string song);
    Routine ownPlace(std::uint64_t refresh, std::string song, std::string playerId);
    void showRows(const std::vector<RankingCopy::Row>& rows);
    void showPlace(bool ranked, long long rank);
    void keepCopy();

    std::uint64_t refresh_ = 0;
    RankingCopy copy_;
};

}  // namespace sc
