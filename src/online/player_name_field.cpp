#include "online/player_name_field.h"

#include "platform/games_service.h"
#include "platform/log.h"

namespace sc {

void PlayerNameField::awake() {
    if (InputField* f = field.get()) {
        f->onValueChanged += [](const std::string& text) {
            if (GamesService::isSignedIn()) {
                (void)GamesService::setPlayerName(text);
            }
        };
        f->onEndEdit += [](const std::string& text) {
            if (!GamesService::isSignedIn()) {
                return;
            }
            if (Status s = GamesService::setPlayerName(text); !s) {
                Log::info("settings: the name was not changed: {}", s.message());
            }
        };
    }
}

void PlayerNameField::onEnable() {
    if (InputField* f = field.get()) {
        f->setText(GamesService::playerName());
    }
}

}  // namespace sc
