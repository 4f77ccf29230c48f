#pragma once
// The ranking panel: the 100 best players of one song, highest first, with
// the player's own name and saved best above the list and the player's rank
// among every player of the song below it. Two arrow buttons step through
// the song catalogue.
//
// Every refresh empties the list at once and fills it when the database
// answers. Each refresh has a number; an answer for an older refresh (the
// player has already stepped on) is dropped.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/ui.h"

namespace sc {

class RankManager : public Component {
public:
    static constexpr int LIST_SIZE = 100;
    static constexpr float ROW_HEIGHT = 50.0f;  // canvas pixels
    static constexpr const char* SIGNED_OUT_NAME = "Play Games 로그인 실패";

    struct SongEntry {
        std::string id;
        std::string title;
    };

    // Set in the scene.
    Template rowTemplate;     // children "Rank", "Name", "Score", each with a Text
    Ref<GameObject> content;  // the rows' container; the listing sets its height
    Ref<Text> title;          // the song's name
    Ref<GameObject> myRank;   // children "Name" and "Score", each with a Text
    Ref<Text> myPlace;        // the player's own rank among all players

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

    std::uint64_t refresh_ = 0;
};

}  // namespace sc
