// The database of a game that runs on its own: values live in memory for the
// session. (A shared leaderboard replaces this with a server.)

#include <map>
#include <mutex>

#include "platform/database.h"

namespace sc {

namespace {
std::mutex g_mutex;
std::map<std::string, Json> g_values;

bool validPath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') {
        return false;
    }
    for (char c : path) {
        if (c == '.' || c == '#' || c == '$' || c == '[' || c == ']') {
            return false;
        }
    }
    return true;
}
}  // namespace

Completion<Status> Database::setValue(const std::string& path, Json value) {
    Completion<Status> done;
    if (!validPath(path)) {
        done.set(Status::error("database: \"" + path + "\" is not a valid path"));
        return done;
    }
    {
        std::lock_guard lock(g_mutex);
        g_values[path] = std::move(value);
    }
    done.set(Status::ok());
    return done;
}

Completion<Result<Json>> Database::getValue(const std::string& path) {
    Completion<Result<Json>> done;
    std::lock_guard lock(g_mutex);
    auto it = g_values.find(path);
    if (it == g_values.end()) {
        done.set(Result<Json>(Json()));
    } else {
        done.set(Result<Json>(it->second));
    }
    return done;
}

}  // namespace sc
