#pragma once
// The player's name on the leaderboard, in a text field: it shows the games
// service's name when it opens, and every change the service accepts is
// kept (the local profile keeps it in the data folder). A name the service
// refuses (empty, say) is not kept; the field shows the kept name again when
// it next opens.

#include "platform/object.h"
#include "platform/ui.h"

namespace sc {

class PlayerNameField : public Component {
public:
    Ref<InputField> field;  // set in the scene

protected:
    void awake() override;
    void onEnable() override;
};

}  // namespace sc
