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

// Where operations run. A headless run steps its clock as fast as it can, so
// an answer from a worker would land on whichever frame the machine's speed
// gives, and the same seed would give another play; answered at once, on the
// caller's thread, it lands on the same frame every time.
enum class Answering { OnAWorker, AtOnce };

// The tree file, opened (created) by the first operation; a file that is
// not a database (or not a regular file) is set aside and a new one made.
// When it cannot be opened, every operation fails with the reason.
std::shared_ptr<Database::Service> makeTreeDatabase(const std::filesystem::path& file,
                                                    Answering answering = Answering::OnAWorker);
// The same over a PostgreSQL database (libpq URL), for tools and tests.
std::shared_ptr<Database::Service> makePostgresTreeDatabase(const std::string& url);

}  // namespace sc::services
