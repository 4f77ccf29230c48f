/*
 * Issues random tokens and device secrets and checks them against two tables that hold only their
 * hashes. signIn, signInAgain and renew all end in issue, which makes the token, stores its hash
 * with an expiry and hands the plain text back once. check goes the other way: it hashes the token
 * it is given, asks the in-memory map first and the database second, then compares the expiry. The
 * map is shared by callers on several threads, so it is touched only under mutex_, which is not
 * held during a database lookup.
 */
#include "accounts.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "treestore/sql.h"

namespace scserver {

namespace {
// A token checked at second 1000 is answered from memory up to 1059 and looked up again from 1060.
// A hit does not move checkedAt, so constant use cannot put the lookup off.
constexpr std::int64_t REMEMBER_SECONDS = 60;
constexpr std::size_t REMEMBER_MAX = 100000;
}  // namespace

Accounts::Accounts(treestore::Store& store, std::int64_t lifetimeSeconds, std::function<std::int64_t()> clock)
    : store_(store), lifetime_(lifetimeSeconds), clock_(std::move(clock)) {
    store_.withConnection([](treestore::Connection& c) {
        c.run(
            "CREATE TABLE IF NOT EXISTS server_account ("
            " token_hash TEXT PRIMARY KEY, player TEXT NOT NULL, expires BIGINT NOT NULL)",
            {});
        c.run("CREATE TABLE IF NOT EXISTS server_device (secret_hash TEXT PRIMARY KEY, player TEXT NOT NULL)",
              {});
    });
}

std::string Accounts::sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("accounts: SHA-256 failed");
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // High half first, then low: byte 0xAF gives "af", so 32 digest bytes become 64
        // characters.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string Accounts::randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("accounts: no random bytes");
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// 12 random bytes make 24 hex digits, so a player id has 26 characters with its prefix.
SignIn Accounts::signIn() { return issue("u_" + randomHex(12), true); }

SignIn Accounts::issue(const std::string& playerId, bool withSecret) {
    SignIn s;
    s.playerId = playerId;
    s.token = randomHex(32);
    s.expiresIn = lifetime_;
    s.expiresAt = clock_() + lifetime_;
    if (withSecret) {
        s.secret = randomHex(32);
    }
    const std::string hash = sha256Hex(s.token);
    store_.withConnection([&](treestore::Connection& c) {
        // One transaction for both rows, so a new player's token is not stored without the device
        // secret.
        c.begin();
        c.runLater("INSERT INTO server_account (token_hash, player, expires) VALUES (?, ?, ?)",
                   {hash, s.playerId, s.expiresAt});
        if (withSecret) {
            c.runLater("INSERT INTO server_device (secret_hash, player) VALUES (?, ?)",
                       {sha256Hex(s.secret), s.playerId});
        }
        c.commit();
    });
    return s;
}

std::optional<SignIn> Accounts::signInAgain(const std::string& playerId, const std::string& secret) {
    if (secret.empty() || playerId.empty()) {
        return std::nullopt;
    }
    bool known = false;
    store_.withConnection([&](treestore::Connection& c) {
        auto rows = c.run("SELECT player FROM server_device WHERE secret_hash = ?", {sha256Hex(secret)});
        // The secret must belong to the player named; a known secret with another player's id is
        // refused.
        known = !rows.empty() && treestore::asText(rows[0][0]) == playerId;
    });
    if (!known) {
        return std::nullopt;
    }
    return issue(playerId, false);
}

SignIn Accounts::renew(const std::string& playerId, bool withSecret) { return issue(playerId, withSecret); }

Accounts::Found Accounts::check(const std::string& token) {
    const std::string hash = sha256Hex(token);
    const std::int64_t now = clock_();
    std::optional<Known> known;
    {
        std::lock_guard lock(mutex_);
        auto it = known_.find(hash);
        if (it != known_.end() && now - it->second.checkedAt < REMEMBER_SECONDS) {
            known = it->second;
        }
    }
    if (!known) {
        store_.withConnection([&](treestore::Connection& c) {
            auto rows = c.run("SELECT player, expires FROM server_account WHERE token_hash = ?", {hash});
            if (!rows.empty()) {
                known = Known{treestore::asText(rows[0][0]), treestore::asInt(rows[0][1]), now};
            }
        });
        if (!known) {
            // An unknown token is not remembered, so each try with one asks the database.
            return {Check::Unknown, {}};
        }
        std::lock_guard lock(mutex_);
        if (known_.size() >= REMEMBER_MAX) {
            // Dropping everything bounds the memory; the cost is one new lookup per token still in
            // use.
            known_.clear();
        }
        known_[hash] = *known;
    }
    // Tested for remembered tokens too, so one expires on time within its minute. With expiresAt
    // 4600, second 4599 is Ok and 4600 is Expired.
    if (now >= known->expiresAt) {
        return {Check::Expired, {}};
    }
    return {Check::Ok, known->playerId};
}

}  // namespace scserver
