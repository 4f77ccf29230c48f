#pragma once
// Accounts of the leaderboard server: a device signs in once and gets a
// player id and a random token. Only the SHA-256 of the token is stored, so
// a copy of the database signs nobody in. Tokens expire; a checked token is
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
};

class Accounts {
public:
    // clock: seconds since the epoch.
    Accounts(treestore::Store& store, std::int64_t lifetimeSeconds, std::function<std::int64_t()> clock);

    SignIn signIn();

    enum class Check { Ok, Unknown, Expired };
    struct Found {
        Check check = Check::Unknown;
        std::string playerId;
    };
    Found check(const std::string& token);

    static std::string sha256Hex(const std::string& text);
    static std::string randomHex(std::size_t bytes);

private:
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
