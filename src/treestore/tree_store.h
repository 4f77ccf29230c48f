#pragma once
// A tree of JSON values kept in SQL: the database of the leaderboard and the
// feedback. Nodes are addressed by slash-separated paths ("p1/s_happy",
// "feedback/<uuid>"; "" is the root). A node is a scalar (false, true, a
// number, a text) or a map of children; an empty map does not exist.
//
// The ordered query lists the children of a node by the value of one named
// child of each, in this order: children without that value first, then
// false, true, numbers ascending, texts (by their bytes), maps; equal values
// by the children's keys. "Last N" keeps the end of that order, which for a
// leaderboard is the N highest scores.
//
// The same store runs on an SQLite file (one process, WAL, a pool of
// connections) and on PostgreSQL through libpq (many processes). Every
// operation is one transaction; writes that lose a race are run again.
// All operations are safe from many threads at once. Errors throw StoreError.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace treestore {

using Value = nlohmann::ordered_json;

class StoreError : public std::runtime_error {
public:
    enum class Kind {
        BadPath,   // the path is not one the store can hold
        BadValue,  // the value is not one the store can hold
        TooLarge,  // a read would return more nodes than allowed
        Backend,   // the database failed (I/O, connection, ...)
    };
    StoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// One child of an ordered query: its key and its whole value.
struct Child {
    std::string key;
    Value value;
};

// Where a child stands when the children are listed from the last down:
// position 1 is the last of the ordered query (the highest score).
struct Rank {
    std::int64_t position = 0;
    // How many children have a value under the named child at all.
    std::int64_t of = 0;
};

class Connection;
class ConnectionPool;
struct Deadlines;

class Store {
public:
    // An SQLite file, created with its tables when missing. `connections`
    // bounds how many threads read at once (SQLite writes one at a time).
    // `deadlines` bound every database call (treestore/sql.h).
    static std::unique_ptr<Store> openSqlite(const std::string& file, int connections = 4);
    static std::unique_ptr<Store> openSqlite(const std::string& file, int connections,
                                             const Deadlines& deadlines);
    // A PostgreSQL database by libpq connection URL ("postgresql://..."),
    // creating the tables when missing; `connections` is the pool's size.
    static std::unique_ptr<Store> openPostgres(const std::string& url, int connections = 8);
    static std::unique_ptr<Store> openPostgres(const std::string& url, int connections,
                                               const Deadlines& deadlines);

    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Replaces the node at `path` with `value` (a scalar or a map; null or an
    // empty map deletes the node). Missing parents become maps; a scalar in
    // the way becomes a map.
    void set(std::string_view path, const Value& value);
    // Many sets in one transaction (loading data in bulk); all or none.
    void setMany(const std::vector<std::pair<std::string, Value>>& writes);
    // Like set, but only when nothing is at `path` yet; false (and nothing
    // changed) when something is.
    bool create(std::string_view path, const Value& value);
    // The value at `path` (null when missing). Refuses (TooLarge) a subtree of
    // more than `maxNodes` nodes.
    Value get(std::string_view path, std::size_t maxNodes = 10000);
    // The last `limit` children of `path` in the order described above, first
    // to last, each with its whole value. An empty `orderBy` orders by key
    // alone. A limit of 0 means every child (TooLarge past MAX_CHILDREN).
    std::vector<Child> lastN(std::string_view path, std::string_view orderBy, std::size_t limit);
    // How many children of `path` come after child `key` in that order; a
    // child that is missing or has no value ranks among those without one.
    std::int64_t countAfter(std::string_view path, std::string_view orderBy, std::string_view key);
    // Where child `key` of `path` stands by its value under `orderBy`, counted
    // from the last; none when it has no such value.
    std::optional<Rank> rank(std::string_view path, std::string_view orderBy, std::string_view key);

    // The most children an unlimited ordered read returns.
    static constexpr std::size_t MAX_CHILDREN = 10000;
    // The longest key (bytes) and the longest path (bytes, slashes included):
    // they keep an entry of the ordered index within what every engine takes.
    static constexpr std::size_t MAX_KEY_BYTES = 768;
    static constexpr std::size_t MAX_PATH_BYTES = 1024;

    // Whether a single path segment is one the store accepts: 1 to MAX_KEY_BYTES bytes
    // of UTF-8 without '/', control characters, '.', '#', '$', '[' or ']'.
    static bool validKey(std::string_view key);
    // Splits a path into its segments, checking each (throws BadPath).
    static std::vector<std::string> splitPath(std::string_view path);

    bool isPostgres() const;
    // Opens all of the pool's connections now (a server before it serves).
    void openAllConnections();

    // Runs fn with one of the store's pooled connections, for the tables of a
    // user of the store (the server's accounts); see treestore/sql.h.
    void withConnection(const std::function<void(Connection&)>& fn);

private:
    explicit Store(std::unique_ptr<ConnectionPool> pool);
    bool setInOneStatement(const std::vector<std::string>& segs, const Value& value);

    std::unique_ptr<ConnectionPool> pool_;
    bool postgres_ = false;
};

}  // namespace treestore
