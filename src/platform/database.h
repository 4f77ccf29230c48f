#pragma once
// The realtime JSON database of the leaderboard and feedback: one tree of
// values, reached through references one key at a time from the root.
//
//   Database::root().child(playerId).child(songId).setValue(score);
//   Database::root().orderByChild(songId).limitToLast(100).getValue();
//
// Every operation completes later (await the Completion in a routine; it
// resumes on the main thread), and may fail: a failure is a value, never an
// exception. The service behind the facade is the one installed on the engine
// (Engine::services().database); with none installed every operation fails
// at once with a clear message.
//
// Order of a query ordered by a child c, ascending, as every service keeps it:
//   1. children with no value under c (nor a null one),
//   2. false, 3. true,
//   4. numbers, by value,
//   5. texts, by their bytes,
//   6. maps,
// and children whose values rank equal (maps always do) by their keys, compared
// byte by byte. limitToLast(n) keeps the last n of that order, still ascending.
// A read of a reference without ordering lists children by key.
//
// Keys are non-empty UTF-8 texts of at most MAX_KEY_BYTES bytes without
// '/', '.', '#', '$', '[', ']' or control characters. Values are null, booleans,
// numbers, texts and maps of those; lists are refused. Setting null removes the
// node; a map left empty disappears with it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"
#include "platform/routine.h"

namespace sc::Database {

constexpr std::size_t MAX_KEY_BYTES = 768;

// The keys from the root down to a node; empty for the root.
using Path = std::vector<std::string>;

// How a read selects and orders children. An empty orderByChild reads the
// node as it is (children by key); limitToLast 0 keeps every child.
struct QueryOrder {
    std::string orderByChild;
    int limitToLast = 0;
};

// What a read saw at one node: its key (empty for the root), its value as
// JSON (maps as objects) and its children in the order of the read.
class DataSnapshot {
public:
    DataSnapshot() = default;
    // A snapshot of a whole value; the children of a map come in key order.
    DataSnapshot(std::string key, Json value);
    // A snapshot whose children are given in the order of a query; value()
    // is the map of those children.
    DataSnapshot(std::string key, std::vector<DataSnapshot> orderedChildren);

    const std::string& key() const { return key_; }
    // False when nothing is stored at the node.
    bool exists() const { return !value_.is_null(); }
    const Json& value() const { return value_; }
    const std::vector<DataSnapshot>& children() const { return children_; }
    bool hasChild(std::string_view key) const;
    // The child's snapshot; an empty one when there is none.
    DataSnapshot child(std::string_view key) const;
    // The value as a map from keys to values; empty when it is not a map.
    std::map<std::string, Json> valueAsMap() const;

private:
    std::string key_;
    Json value_;
    std::vector<DataSnapshot> children_;
};

// What a database service offers; the facades below reach the installed one.
// Calls come from the main thread; completions may be set from any thread.
class Service {
public:
    virtual ~Service() = default;
    // Sets (or, with null, removes) the value at path. Completes when the
    // service has acknowledged the write.
    virtual Completion<Status> setValue(const Path& path, Json value) = 0;
    // Reads the node at path once, selected and ordered by the query.
    virtual Completion<Result<DataSnapshot>> read(const Path& path, const QueryOrder& query) = 0;
    // Counts the children of the node at path that come after the child
    // named key in the query's order (its limit is ignored). A missing child
    // ranks as one without the value.
    virtual Completion<Result<std::int64_t>> countAfter(const Path& path, const QueryOrder& query,
                                                        const std::string& key) = 0;
};

// A query on a reference: ordered by a child, limited to the last N.
class Query {
public:
    Query limitToLast(int n) const;
    Completion<Result<DataSnapshot>> getValue() const;
    // The number of children after the child named key in this order; one
    // plus it is that child's rank from the top.
    Completion<Result<std::int64_t>> countAfter(const std::string& key) const;

    const Path& path() const { return path_; }
    const QueryOrder& order() const { return order_; }

private:
    friend class Reference;
    Query(std::shared_ptr<Service> service, Path path, QueryOrder order, std::string badKey)
        : service_(std::move(service)), path_(std::move(path)), order_(std::move(order)),
          badKey_(std::move(badKey)) {}
    std::shared_ptr<Service> service_;
    Path path_;
    QueryOrder order_;
    std::string badKey_;
};

// A place in the tree. A reference holds its service, so an operation started
// through it reaches the service that was installed when it was made.
class Reference {
public:
    // One key further down. A bad key makes a reference whose operations fail.
    Reference child(std::string key) const;
    // The last key of the path; empty for the root.
    std::string key() const { return path_.empty() ? std::string() : path_.back(); }
    const Path& path() const { return path_; }

    Completion<Status> setValue(Json value) const;
    Completion<Result<DataSnapshot>> getValue() const;
    Query orderByChild(std::string child) const;

private:
    friend Reference root();
    Reference(std::shared_ptr<Service> service, Path path, std::string badKey = {})
        : service_(std::move(service)), path_(std::move(path)), badKey_(std::move(badKey)) {}
    std::shared_ptr<Service> service_;
    Path path_;
    std::string badKey_;  // the first bad key on the way down, if any
};

// The root of the installed database.
Reference root();

// Whether a text may be a key; the reason when it may not.
Status checkKey(std::string_view key);
// Whether a value may be stored (keys of its maps included).
Status checkValue(const Json& value);
// The path as slash-separated text, for messages.
std::string toText(const Path& path);

// Compares two values under the order above: negative, zero or positive.
// A null value (or a missing one) ranks first.
int compareValues(const Json& a, const Json& b);

}  // namespace sc::Database
