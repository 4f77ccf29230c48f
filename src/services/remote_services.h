#pragma once
// The game against a shelfcats-server (`shelfcats --server URL`): the
// database is the server's tree and sign-in is the server's account.
//
// The device signs in once: the server hands out a player id and a token,
// kept in the data folder ("server-account.json", readable by the user only)
// and sent with every write. The token is never logged. The display name is
// the local profile's, and the name written to the server is cut to what
// the server takes (32 printable characters).
//
// Every request runs on a worker thread of the database or the games
// service; a server that cannot be reached fails the operation quickly
// (connect within 2 s, answer within 5 s), and the game's outbox sends the
// write again later.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/database.h"
#include "platform/games_service.h"

namespace sc::services {

class ServerAccount;

struct ServerServices {
    std::shared_ptr<Database::Service> database;
    std::shared_ptr<GamesService::Service> gamesService;
};

// Both services for one server URL ("http://host:port") and data folder.
ServerServices makeServerServices(const std::string& url, const std::filesystem::path& dataFolder);

// The server a game uses: `--server URL` when given (kept for the whole
// process), else the "server" of the data folder's "online.json" setting,
// else none (the embedded database).
// A URL from online.json that is not a server URL is logged (file and key)
// and the embedded database is used.
void setServerUrl(std::string url);
std::string serverUrl(const std::filesystem::path& dataFolder);

// What is wrong with a server URL, or empty when it is one: "http://" or
// "https://", a host (a name, an IPv4 address or [an IPv6 address]), an
// optional port from 1 to 65535 and at most a "/" after it.
std::string serverUrlProblem(const std::string& url);

// Name of the account file in the data folder.
constexpr const char* SERVER_ACCOUNT_FILE = "server-account.json";

}  // namespace sc::services
