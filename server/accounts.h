#pragma once
// Accounts of the leaderboard server: a device signs in once and gets a
// player id, a random token and a random device secret. Only SHA-256 hashes
// of tokens and secrets are stored, so a copy of the database signs nobody
// in. Tokens expire; a valid token buys a fresh one (renew), and the device
// secret signs the same player in again once a token has expired or been
// lost, so a player never has to become someone new. A checked token is
// remembered for a minute to spare the database a lookup per write.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "treestore/tree_store.h"

namespace scserver {

struct SignIn {
    std::string playerId;
    std::string token;  // handed to the device once, never stored or logged
    std::int64_t expiresAt = 0;
    std::int64_t expiresIn = 0;  // seconds
    std::string secret;          // only when one was made; never stored or logged
};

class Accounts {
public:
    // clock: seconds since the epoch.
    Accounts(treestore::Store& store, std::int64_t lifetimeSeconds, std::function<std::int64_t()> clock);

    // A new player, with a token and a device secret.
    SignIn signIn();
    // The same player again by its device secret; none when the secret is
    // not that player's.
    std::optional<SignIn> signInAgain(const std::string& playerId, const std::string& secret);
    // A fresh token for a player holding a valid one (and a device secret
    // when asked for: a device from before secrets).
    SignIn renew(const std::string& playerId, bool withSecret);

    enum class Check { Ok, Unknown, Expired };
    struct Found {
        Check check = Check::Unknown;
        std::string playerId;
    };
    Found check(const std::string& token);

    static std::string sha256Hex(const std::string& text);
    static std::string randomHex(std::size_t bytes);

private:
    SignIn issue(const std::string& playerId, bool withSecret);

    struct Known {
        std::string playerId;
        std::int64_t expiresAt;
        std::int64_t checkedAt;
    };
    treestore::Store& store_;
    std::int64_t lifetime_;
    std::function<std::int64_t()> clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Known> known_;  // by token hash
};

}  // namespace scserver
