/*
 * Stores values in one JSON tree guarded by a mutex and walks it key by key. set() checks and
 * prunes a value before placing it, and treats one that prunes to null as a removal. get() and
 * count() rank siblings with the same before(), so a counted position agrees with the listed
 * order. The setValue(), read() and countAfter() calls wrap these and return completions that are
 * already set.
 */
#include "services/memory_database.h"

#include <algorithm>

namespace sc::services {

using Database::DataSnapshot;
using Database::Path;
using Database::QueryOrder;

namespace {

// Drops nulls and maps left empty, as the tree stores neither.
Json normalised(Json value) {
    // Only objects are pruned; a scalar or an array comes back unchanged.
    if (!value.is_object()) {
        return value;
    }
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        // Children are pruned before they are tested, so emptiness travels upward: {"a": {"b":
        // null}} loses b, then a, and comes back as null.
        Json v = normalised(it.value());
        if (!v.is_null() && !(v.is_object() && v.empty())) {
            out[it.key()] = std::move(v);
        }
    }
    return out.empty() ? Json() : out;
}

// Returns a pointer into the tree, so the caller must hold the mutex while using it. An empty path
// gives the root; a missing key or a step through a scalar gives nullptr.
const Json* find(const Json& root, const Path& path) {
    const Json* node = &root;
    for (const auto& k : path) {
        if (!node->is_object()) {
            return nullptr;
        }
        auto it = node->find(k);
        if (it == node->end()) {
            return nullptr;
        }
        node = &*it;
    }
    return node;
}

// The static null lets a missing child be returned by reference, and get() can keep its address
// while sorting.
const Json& under(const Json& node, const std::string& child) {
    static const Json none;
    if (node.is_object()) {
        auto it = node.find(child);
        if (it != node.end()) {
            return *it;
        }
    }
    return none;
}

// Whether (a, ka) comes before (b, kb) in the query's order.
bool before(const Json& a, const std::string& ka, const Json& b, const std::string& kb) {
    // Keys break ties, so children with equal values still have one fixed order.
    const int c = Database::compareValues(a, b);
    return c != 0 ? c < 0 : ka < kb;
}

}  // namespace

Status MemoryDatabase::set(const Path& path, Json value) {
    if (path.empty()) {
        return Status::error("database: the root is not written as a whole");
    }
    // Every check runs before the tree is touched, so a refused write changes nothing.
    for (const auto& k : path) {
        if (Status s = Database::checkKey(k); !s) {
            return s;
        }
    }
    if (Status s = Database::checkValue(value); !s) {
        return s;
    }
    value = normalised(std::move(value));
    std::lock_guard lock(mutex_);
    if (value.is_null()) {
        // Remove the node, then every map the removal left empty.
        std::vector<Json*> chain{&root_};
        // chain[i] is the map reached through path[i - 1], with the root at 0. The last key is
        // left out because it names the node to erase.
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            Json* node = chain.back();
            auto it = node->find(path[i]);
            if (it == node->end() || !it->is_object()) {
                // Nothing is stored at the path, so the removal already holds and counts as
                // success.
                return Status::ok();
            }
            chain.push_back(&*it);
        }
        chain.back()->erase(path.back());
        // If only a/b/c is stored, erasing c empties b, so b goes from a, then a from the root.
        // The loop stops at a map that still has children, and never removes the root itself.
        for (std::size_t i = chain.size() - 1; i > 0 && chain[i]->empty(); --i) {
            chain[i - 1]->erase(path[i - 1]);
        }
        return Status::ok();
    }
    Json* node = &root_;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Json& next = (*node)[path[i]];
        // A missing step was just inserted as null and becomes a map. A scalar in the way is
        // replaced too: writing a/b over a = 5 discards the 5.
        if (!next.is_object()) {
            next = Json::object();
        }
        node = &next;
    }
    (*node)[path.back()] = std::move(value);
    return Status::ok();
}

DataSnapshot MemoryDatabase::get(const Path& path, const QueryOrder& query) const {
    std::lock_guard lock(mutex_);
    const std::string key = path.empty() ? std::string() : path.back();
    const Json* node = find(root_, path);
    // An empty root reads as null, just like an absent path.
    if (!node || (path.empty() && node->empty())) {
        return DataSnapshot(key, Json());
    }
    if (query.orderByChild.empty() && query.limitToLast <= 0) {
        return DataSnapshot(key, *node);
    }
    // A scalar has no children to order or limit, so such a query finds nothing.
    if (!node->is_object()) {
        return DataSnapshot(key, Json());
    }
    // Sorting moves these pointers instead of whole subtrees; they stay valid because the lock is
    // held to the end.
    struct Entry {
        const std::string* key;
        const Json* value;
        const Json* order;
    };
    std::vector<Entry> entries;
    for (auto it = node->begin(); it != node->end(); ++it) {
        static const Json byKey;  // without a child to order by, every child ranks equal
        const Json& order = query.orderByChild.empty() ? byKey : under(it.value(), query.orderByChild);
        entries.push_back({&it.key(), &it.value(), &order});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return before(*a.order, *a.key, *b.order, *b.key); });
    // The order is ascending, so the limit keeps the tail: 5 entries with a limit of 2 start at
    // index 3.
    std::size_t first = 0;
    if (query.limitToLast > 0 && entries.size() > static_cast<std::size_t>(query.limitToLast)) {
        first = entries.size() - static_cast<std::size_t>(query.limitToLast);
    }
    std::vector<DataSnapshot> children;
    for (std::size_t i = first; i < entries.size(); ++i) {
        children.emplace_back(*entries[i].key, *entries[i].value);
    }
    return DataSnapshot(key, std::move(children));
}

std::int64_t MemoryDatabase::count(const Path& path, const QueryOrder& query, const std::string& key) const {
    std::lock_guard lock(mutex_);
    const Json* node = find(root_, path);
    if (!node || !node->is_object()) {
        return 0;
    }
    // A key that is not stored, or lacks the ordering child, is ranked as null.
    const Json& own = under(under(*node, key), query.orderByChild);
    std::int64_t n = 0;
    for (auto it = node->begin(); it != node->end(); ++it) {
        // Counts siblings strictly after the key; limitToLast plays no part. Among equal values
        // keyed a, b and c, a gives 2 and c gives 0.
        if (before(own, key, under(it.value(), query.orderByChild), it.key())) {
            ++n;
        }
    }
    return n;
}

Json MemoryDatabase::tree() const {
    std::lock_guard lock(mutex_);
    return root_;
}

Completion<Status> MemoryDatabase::setValue(const Path& path, Json value) {
    Completion<Status> done;
    done.set(set(path, std::move(value)));
    return done;
}

Completion<Result<DataSnapshot>> MemoryDatabase::read(const Path& path, const QueryOrder& query) {
    Completion<Result<DataSnapshot>> done;
    done.set(get(path, query));
    return done;
}

Completion<Result<std::int64_t>> MemoryDatabase::countAfter(const Path& path, const QueryOrder& query,
                                                            const std::string& key) {
    Completion<Result<std::int64_t>> done;
    // A missing path counts as 0, so this result holds a number, not an error.
    done.set(Result<std::int64_t>(count(path, query, key)));
    return done;
}

}  // namespace sc::services
