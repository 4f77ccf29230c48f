#pragma once
// The player's name on the leaderboard, in a text field: it shows the games
// service's name when it opens, and a change the service accepts is kept
// (the local profile keeps it in the data folder) and written to the
// leaderboard at once, so the list shows the new name without waiting for a
// new best. A name the service refuses (empty, say) is not kept: the player
// is told why, the typed text stays for mending, and the kept name stays.

#include "platform/object.h"
#include "platform/ui.h"

namespace sc {

class PlayerNameField : public Component {
public:
    Ref<InputField> field;  // set in the scene

    // Keeps the typed name when the service takes it and writes it to the
    // leaderboard; shows why when it does not. True when kept.
    bool keep(const std::string& typed);

protected:
    void awake() override;
    void onEnable() override;
};

}  // namespace sc
