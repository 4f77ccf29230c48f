#pragma once
// The games service of a game that runs on its own: a local profile kept in
// the data folder. The first start makes the player id (a random UUID) and
// takes the display name from the system user; the name can be changed.
// Sign-in loads the profile and always succeeds.

#include <filesystem>
#include <string>

#include "platform/games_service.h"

namespace sc::services {

class LocalProfile : public GamesService::Service {
public:
    // Longest display name kept, in characters: as long as the shared
    // leaderboard takes.
    static constexpr std::size_t MAX_NAME_CHARACTERS = 32;
    static constexpr const char* FILENAME = "profile.json";

    explicit LocalProfile(std::filesystem::path folder);

    bool isSignedIn() const override { return signedIn_; }
    std::string playerId() const override { return signedIn_ ? id_ : std::string(); }
    std::string playerName() const override { return signedIn_ ? name_ : std::string(); }
    Completion<bool> signIn() override;
    // Refuses, with what is wrong, a name that is not UTF-8 text or has no
    // visible character; the kept name stays.
    Status setPlayerName(const std::string& name) override;

    // The name of the system user, cut to a display name ("Player" when
    // there is none).
    static std::string systemUserName();
    // The name as it would be kept: spaces trimmed, control characters and
    // bytes that are no UTF-8 character dropped, cut to MAX_NAME_CHARACTERS
    // whole characters.
    static std::string cleanName(const std::string& name);

private:
    Status load();
    Status store() const;

    std::filesystem::path path_;
    bool signedIn_ = false;
    std::string id_;
    std::string name_;
};

}  // namespace sc::services
