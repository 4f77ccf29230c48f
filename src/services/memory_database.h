#pragma once
// A database that keeps its tree in memory, in the order every database
// service keeps (platform/database.h). It answers at once, from the calling
// thread; the fakes of the tests build on it.

#include <mutex>

#include "platform/database.h"

namespace sc::services {

class MemoryDatabase : public Database::Service {
public:
    Completion<Status> setValue(const Database::Path& path, Json value) override;
    Completion<Result<Database::DataSnapshot>> read(const Database::Path& path,
                                                    const Database::QueryOrder& query) override;
    Completion<Result<std::int64_t>> countAfter(const Database::Path& path, const Database::QueryOrder& query,
                                                const std::string& key) override;

    // The same operations, answered directly.
    Status set(const Database::Path& path, Json value);
    Database::DataSnapshot get(const Database::Path& path, const Database::QueryOrder& query = {}) const;
    std::int64_t count(const Database::Path& path, const Database::QueryOrder& query,
                       const std::string& key) const;
    // The whole tree (an object; empty when nothing is stored).
    Json tree() const;

private:
    mutable std::mutex mutex_;
    Json root_ = Json::object();
};

}  // namespace sc::services
