#pragma once
// The game's embedded database: the tree store on an SQLite file in the data
// folder, so the local leaderboard survives restarts and holds a million
// entries. Operations run one after another on a worker thread of their own;
// their completions are set there.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/database.h"

namespace sc::services {

// Opens (creating) the tree file. When it cannot be opened, every operation
// of the database fails with the reason.
std::shared_ptr<Database::Service> makeTreeDatabase(const std::filesystem::path& file);
// The same over a PostgreSQL database (libpq URL), for tools and tests.
std::shared_ptr<Database::Service> makePostgresTreeDatabase(const std::string& url);

}  // namespace sc::services
