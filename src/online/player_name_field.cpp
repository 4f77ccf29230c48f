/*
 * Connects the name text field to the games service and the leaderboard. onEnable fills the field
 * with the kept name, and the end of an edit runs keep, which asks the service first and writes to
 * the database only what the service then reports.
 */
#include "online/player_name_field.h"

#include "platform/database.h"
#include "platform/games_service.h"
#include "platform/localization.h"
#include "platform/log.h"

namespace sc {

void PlayerNameField::awake() {
    if (InputField* f = field.get()) {
        // The field may outlive this component, so the handler tests a Ref instead of using a bare
        // this.
        Ref<PlayerNameField> self(this);
        f->onEndEdit += [self](const std::string& text) {
            if (self) {
                (void)self->keep(text);
            }
        };
    }
}

bool PlayerNameField::keep(const std::string& typed) {
    if (!GamesService::isSignedIn()) {
        Toast::post(Localization::translate("name_signed_out"));
        return false;
    }
    // An unchanged name counts as kept, without a write or a message.
    if (typed == GamesService::playerName()) {
        return true;
    }
    if (Status s = GamesService::setPlayerName(typed); !s) {
        Log::info("settings: the name was not changed: {}", s.message());
        Toast::post(Localization::translate("name_refused"));
        return false;
    }
    // The leaderboard shows the new name now, not only after the next best.
    const std::string id = GamesService::playerId();
    // Without an id just the leaderboard write is skipped; the name is still kept.
    if (!id.empty()) {
        (void)Database::root().child(id).child("name").setValue(GamesService::playerName());
    }
    if (InputField* f = field.get()) {
        f->setText(GamesService::playerName());  // as kept: trimmed, cut to its bound
    }
    Toast::post(Localization::translate("name_saved"));
    return true;
}

void PlayerNameField::onEnable() {
    if (InputField* f = field.get()) {
        f->setText(GamesService::playerName());
    }
}

}  // namespace sc
