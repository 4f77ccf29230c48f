// How the tree lives in SQL.
//
// One row per node in tree_node, keyed by (parent path, key). Besides its
// parent, a row carries its grandparent path and its parent's key, so that
// "children of P ordered by their child C" is a range of one index:
// (gparent = P, key = C) ordered by (cls, num, tkey, pkey) holds exactly the
// C-values of P's children, in the order of the query, with the child's key
// (pkey) as the tie-break. The last N are read backwards from the end of that
// range, so a top-100 read touches 100 index entries whatever the number of
// players.
//
// cls encodes the class of a value in its sort order: 1 false, 2 true,
// 3 number, 4 text, 5 map (a map row has no value of its own; its children
// are rows below it). Texts are ordered by their first TEXT_KEY_BYTES bytes
// (tkey), so that an index entry stays small on every engine; two texts that
// agree that far are ordered by key.
//
// The rank of a child counts the entries after it. For numbers this would be
// a walk over every better player, so tree_count keeps, for each (gparent,
// key) pair, how many rows hold each number, and two coarser levels: how
// many numbers fall in each COUNT_BUCKET-wide bucket (key "<key>#<shard>")
// and how many numbers there are at all (key "<key>$<shard>"); '#' and '$'
// never occur in a real key. The rank sums the buckets above the number's
// own, the exact counts above it within its bucket, and the ties above it in
// the index: some hundreds of rows whatever the number of players or
// distinct scores. The coarse rows are split into COUNT_SHARDS by the
// child's key, so writers of common scores do not all queue on one row.
// Counts are updated in the same transaction as the rows, in one fixed
// order, so concurrent writers cannot deadlock on them.
//
// The SQL is plain enough for PostgreSQL-compatible distributed engines: no
// stored procedures, no triggers, no advisory locks, upserts by ON CONFLICT.

#include "treestore/tree_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <tuple>

#include "treestore/pool.h"
#include "treestore/single_write.h"
#include "treestore/sql.h"
#include "treestore/text.h"

namespace treestore {

namespace {

constexpr std::size_t TEXT_KEY_BYTES = 200;
constexpr std::size_t MAX_DEPTH = 32;
constexpr int WRITE_ATTEMPTS = 10;
// Rows fetched by one "parent IN (...)" statement.
constexpr std::size_t FETCH_CHUNK = 100;
// The coarse levels of tree_count (see the top of this file).
constexpr double COUNT_BUCKET = 256;
constexpr int COUNT_SHARDS = 8;
// The row that says tree_count has its coarse levels (a gparent no path has).
constexpr const char* COUNT_FORMAT_GPARENT = "#";
constexpr const char* COUNT_FORMAT_KEY = "levels";

enum Cls : std::int64_t { FALSE_ = 1, TRUE_ = 2, NUMBER = 3, TEXT = 4, MAP = 5 };

const char* const SQLITE_SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS tree_node ("
    " parent TEXT NOT NULL, key TEXT NOT NULL, gparent TEXT, pkey TEXT NOT NULL,"
    " cls INTEGER NOT NULL, num REAL, tkey TEXT, txt TEXT,"
    " PRIMARY KEY (parent, key)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS tree_node_order ON tree_node (gparent, key, cls, num, tkey, pkey)",
    "CREATE TABLE IF NOT EXISTS tree_count ("
    " gparent TEXT NOT NULL, key TEXT NOT NULL, num REAL NOT NULL, n INTEGER NOT NULL,"
    " PRIMARY KEY (gparent, key, num)) WITHOUT ROWID",
};

// Byte order ("C" collation) for every key and text, as SQLite compares them.
const char* const POSTGRES_SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS tree_node ("
    " parent TEXT COLLATE \"C\" NOT NULL, key TEXT COLLATE \"C\" NOT NULL, gparent TEXT COLLATE \"C\","
    " pkey TEXT COLLATE \"C\" NOT NULL, cls SMALLINT NOT NULL, num DOUBLE PRECISION, tkey TEXT COLLATE \"C\","
    " txt TEXT, PRIMARY KEY (parent, key))",
    "CREATE INDEX IF NOT EXISTS tree_node_order ON tree_node (gparent, key, cls, num, tkey, pkey)",
    "CREATE TABLE IF NOT EXISTS tree_count ("
    " gparent TEXT COLLATE \"C\" NOT NULL, key TEXT COLLATE \"C\" NOT NULL, num DOUBLE PRECISION NOT NULL,"
    " n BIGINT NOT NULL, PRIMARY KEY (gparent, key, num))",
};

std::string join(const std::vector<std::string>& segs, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) {
            out += '/';
        }
        out += segs[i];
    }
    return out;
}

// The identity of a node's row and its place in the ordered index.
struct Place {
    std::string parent;
    std::string key;
    Field gparent;  // null for the children of the root
    std::string pkey;
};

Place placeOf(const std::vector<std::string>& segs, std::size_t depth) {
    Place p;
    p.parent = join(segs, depth - 1);
    p.key = segs[depth - 1];
    if (depth >= 2) {
        p.gparent = join(segs, depth - 2);
        p.pkey = segs[depth - 2];
    }
    return p;
}

std::string truncateUtf8(const std::string& s, std::size_t bytes) {
    if (s.size() <= bytes) {
        return s;
    }
    std::size_t n = bytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) {
        --n;
    }
    return s.substr(0, n);
}

// Whether setting this value leaves anything in the tree.
bool hasContent(const Value& v) {
    if (v.is_null()) {
        return false;
    }
    if (v.is_object()) {
        return std::any_of(v.begin(), v.end(), [](const Value& c) { return hasContent(c); });
    }
    return true;
}

void checkValue(const Value& v, std::size_t depth, const std::string& where) {
    if (depth > MAX_DEPTH) {
        throw StoreError(StoreError::Kind::BadValue, "tree store: " + where + ": value nested too deeply");
    }
    if (v.is_array()) {
        throw StoreError(StoreError::Kind::BadValue,
                         "tree store: " + where + ": lists are not stored, use a map");
    }
    if (v.is_number_float() && !std::isfinite(v.get<double>())) {
        throw StoreError(StoreError::Kind::BadValue, "tree store: " + where + ": not a finite number");
    }
    // Both engines keep texts as UTF-8 and PostgreSQL's cannot hold U+0000:
    // such a text is refused on either, never stored cut short.
    if (v.is_string()) {
        const auto& text = v.get_ref<const std::string&>();
        if (!validUtf8(text)) {
            throw StoreError(StoreError::Kind::BadValue, "tree store: " + where + ": the text is not UTF-8");
        }
        if (text.find('\0') != std::string::npos) {
            throw StoreError(StoreError::Kind::BadValue, "tree store: " + where + ": the text holds U+0000");
        }
    }
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!Store::validKey(it.key())) {
                throw StoreError(StoreError::Kind::BadValue,
                                 "tree store: " + where + ": \"" + it.key() + "\" is not a valid key");
            }
            checkValue(it.value(), depth + 1, where + "/" + it.key());
        }
    }
}

Value scalarOf(std::int64_t cls, const Field& num, const Field& txt) {
    switch (cls) {
        case FALSE_: return false;
        case TRUE_: return true;
        case NUMBER: {
            double d = asDouble(num);
            if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) {
                return static_cast<std::int64_t>(d);
            }
            return d;
        }
        case TEXT: return asText(txt);
        default: return Value::object();
    }
}

// Count changes of one transaction, applied in key order at its end.
using CountKey = std::tuple<std::string, std::string, double>;
using Deltas = std::map<CountKey, std::int64_t>;

// The shard of a child's coarse counts: its key's last code point, modulo.
int shardOf(const std::string& childKey) {
    std::size_t i = childKey.size();
    while (i > 0 && (static_cast<unsigned char>(childKey[i - 1]) & 0xC0) == 0x80) {
        --i;
    }
    if (i == 0) {
        return 0;
    }
    --i;
    const auto lead = static_cast<unsigned char>(childKey[i]);
    std::uint32_t cp = lead < 0x80   ? lead
                       : lead < 0xE0 ? lead & 0x1F
                       : lead < 0xF0 ? lead & 0x0F
                                     : lead & 0x07;
    for (std::size_t j = i + 1; j < childKey.size(); ++j) {
        cp = (cp << 6) | (static_cast<unsigned char>(childKey[j]) & 0x3F);
    }
    return static_cast<int>(cp % COUNT_SHARDS);
}

double bucketOf(double num) { return std::floor(num / COUNT_BUCKET) * COUNT_BUCKET; }

std::string bucketKey(const std::string& key, int shard) { return key + "#" + std::to_string(shard); }
std::string totalKey(const std::string& key, int shard) { return key + "$" + std::to_string(shard); }

// A number of child `childKey` under key `key` of the children of `gparent`
// comes (d = 1) or goes (d = -1).
void countNumber(Deltas& deltas, const std::string& gparent, const std::string& key,
                 const std::string& childKey, double num, std::int64_t d) {
    const int shard = shardOf(childKey);
    deltas[{gparent, key, num}] += d;
    deltas[{gparent, bucketKey(key, shard), bucketOf(num)}] += d;
    deltas[{gparent, totalKey(key, shard), 0.0}] += d;
}

void noteRemoved(const std::vector<Row>& rows, Deltas& deltas) {
    // rows: gparent, key, cls, num, pkey
    for (const Row& r : rows) {
        if (asInt(r[2]) == NUMBER && !isNull(r[0])) {
            countNumber(deltas, asText(r[0]), asText(r[1]), asText(r[4]), asDouble(r[3]), -1);
        }
    }
}

class Tx {
public:
    explicit Tx(Connection& c) : c_(c) {}

    // One upsert for all count changes, in key order (so concurrent writers
    // take the count rows' locks in the same order).
    void applyDeltas(const Deltas& deltas) {
        std::string sql = "INSERT INTO tree_count (gparent, key, num, n) VALUES ";
        std::vector<Field> params;
        for (const auto& [k, d] : deltas) {
            if (d == 0) {
                continue;
            }
            sql += params.empty() ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
            params.insert(params.end(), {std::get<0>(k), std::get<1>(k), std::get<2>(k), d});
            if (params.size() >= 400) {
                flushDeltas(sql, params);
            }
        }
        flushDeltas(sql, params);
    }

    // Removes the node at segs and everything below it; whether it was there.
    bool removeSubtree(const std::vector<std::string>& segs, Deltas& deltas) {
        if (segs.empty()) {
            c_.run("DELETE FROM tree_node", {});
            c_.run("DELETE FROM tree_count WHERE gparent <> ?", {std::string(COUNT_FORMAT_GPARENT)});
            return true;
        }
        Place p = placeOf(segs, segs.size());
        auto rows = c_.run(
            "DELETE FROM tree_node WHERE parent = ? AND key = ? RETURNING gparent, key, cls, num, pkey",
            {p.parent, p.key});
        if (rows.empty()) {
            return false;
        }
        noteRemoved(rows, deltas);
        if (asInt(rows[0][2]) == MAP) {
            std::string path = join(segs, segs.size());
            auto below = c_.run(
                "DELETE FROM tree_node WHERE parent = ? OR (parent >= ? AND parent < ?)"
                " RETURNING gparent, key, cls, num, pkey",
                {path, path + "/", path + "0"});  // '0' is the byte after '/'
            noteRemoved(below, deltas);
        }
        return true;
    }

    // The ancestors of segs that are there, by (parent, key) -> cls. On
    // PostgreSQL they are locked FOR UPDATE, top down, before anything below
    // them: a writer removing one of them then waits for this transaction and
    // removes what it added, or has removed it first and this transaction
    // makes it again; no row is ever left below a removed map. Writers meet
    // on the same rows in the same order (the one-statement score write locks
    // the player's map FOR KEY SHARE first too), and a scalar in the way is
    // already held for its removal, so two writers never wait on each other.
    // SQLite runs one writer at a time and locks nothing here.
    using Ancestors = std::map<std::pair<std::string, std::string>, std::int64_t>;
    Ancestors lockAncestors(const std::vector<std::string>& segs) {
        Ancestors found;
        if (segs.size() < 2) {
            return found;  // the root is always there
        }
        std::string sql = "SELECT parent, key, cls FROM tree_node WHERE ";
        std::vector<Field> params;
        for (std::size_t depth = 1; depth < segs.size(); ++depth) {
            Place p = placeOf(segs, depth);
            sql += depth == 1 ? "(parent = ? AND key = ?)" : " OR (parent = ? AND key = ?)";
            params.insert(params.end(), {p.parent, p.key});
        }
        sql += " ORDER BY length(parent)";
        if (c_.isPostgres()) {
            sql += " FOR UPDATE";
        }
        for (const Row& r : c_.run(sql, params)) {
            found[{asText(r[0]), asText(r[1])}] = asInt(r[2]);
        }
        return found;
    }

    // Makes every ancestor of segs a map, given those that are there.
    void ensureParents(const std::vector<std::string>& segs, const Ancestors& found, Deltas& deltas) {
        if (segs.size() < 2) {
            return;
        }
        std::size_t firstMissing = segs.size();  // depth of the highest ancestor to make
        for (std::size_t depth = 1; depth < segs.size(); ++depth) {
            Place p = placeOf(segs, depth);
            auto it = found.find({p.parent, p.key});
            if (it != found.end() && it->second == MAP) {
                continue;
            }
            if (it != found.end()) {  // a scalar in the way; nothing is below it
                std::vector<std::string> upTo(segs.begin(),
                                              segs.begin() + static_cast<std::ptrdiff_t>(depth));
                removeSubtree(upTo, deltas);
            }
            firstMissing = depth;
            break;
        }
        for (std::size_t depth = firstMissing; depth < segs.size(); ++depth) {
            insertRow(placeOf(segs, depth), MAP, {}, {}, deltas);
        }
    }

    void insertValue(std::vector<std::string>& segs, const Value& v, Deltas& deltas) {
        if (!hasContent(v)) {
            return;
        }
        Place p = placeOf(segs, segs.size());
        if (v.is_object()) {
            insertRow(p, MAP, {}, {}, deltas);
            for (auto it = v.begin(); it != v.end(); ++it) {
                segs.push_back(it.key());
                insertValue(segs, it.value(), deltas);
                segs.pop_back();
            }
        } else if (v.is_boolean()) {
            insertRow(p, v.get<bool>() ? TRUE_ : FALSE_, {}, {}, deltas);
        } else if (v.is_number()) {
            insertRow(p, NUMBER, v.get<double>(), {}, deltas);
        } else {
            insertRow(p, TEXT, {}, v.get<std::string>(), deltas);
        }
    }

    // Inserts the children of the root from a whole-tree value.
    void insertRootValue(const Value& v, Deltas& deltas) {
        if (!v.is_object()) {
            throw StoreError(StoreError::Kind::BadValue, "tree store: the root holds only a map");
        }
        std::vector<std::string> segs;
        for (auto it = v.begin(); it != v.end(); ++it) {
            segs.assign(1, it.key());
            insertValue(segs, it.value(), deltas);
        }
    }

    // Removes the maps above segs that no longer have children.
    void pruneParents(const std::vector<std::string>& segs) {
        for (std::size_t depth = segs.size() - 1; depth >= 1; --depth) {
            std::string path = join(segs, depth);
            if (!c_.run("SELECT 1 FROM tree_node WHERE parent = ? LIMIT 1", {path}).empty()) {
                return;
            }
            // Only a map left empty goes; a scalar in the path stays as it is.
            Place p = placeOf(segs, depth);
            if (c_.run("DELETE FROM tree_node WHERE parent = ? AND key = ? AND cls = 5 RETURNING cls",
                       {p.parent, p.key})
                    .empty()) {
                return;
            }
        }
    }

    bool isPostgres() const { return c_.isPostgres(); }

    bool exists(const std::vector<std::string>& segs) {
        Place p = placeOf(segs, segs.size());
        return !c_.run("SELECT 1 FROM tree_node WHERE parent = ? AND key = ?", {p.parent, p.key}).empty();
    }

private:
    void flushDeltas(std::string& sql, std::vector<Field>& params) {
        if (params.empty()) {
            return;
        }
        c_.runLater(sql + " ON CONFLICT (gparent, key, num) DO UPDATE SET n = tree_count.n + excluded.n",
                    params);
        sql = "INSERT INTO tree_count (gparent, key, num, n) VALUES ";
        params.clear();
    }

    void insertRow(const Place& p, std::int64_t cls, Field num, Field txt, Deltas& deltas) {
        Field tkey;
        if (auto* s = std::get_if<std::string>(&txt)) {
            tkey = truncateUtf8(*s, TEXT_KEY_BYTES);
        }
        c_.runLater(
            "INSERT INTO tree_node (parent, key, gparent, pkey, cls, num, tkey, txt)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {p.parent, p.key, p.gparent, p.pkey, cls, num, tkey, txt});
        if (cls == NUMBER && !isNull(p.gparent)) {
            countNumber(deltas, asText(p.gparent), p.key, p.pkey, asDouble(num), 1);
        }
    }

    Connection& c_;
};

// Runs fn in a write transaction, again from the start when it lost a race.
template <class Fn>
auto writeTransaction(ConnectionPool& pool, Fn&& fn) {
    std::unique_lock<std::timed_mutex> serial;
    if (pool.serialWrites) {
        serial = std::unique_lock(pool.writeLock(), std::defer_lock);
        if (pool.writeWaitMs <= 0) {
            serial.lock();
        } else if (!serial.try_lock_for(std::chrono::milliseconds(pool.writeWaitMs))) {
            throw StoreError(StoreError::Kind::Backend,
                             "tree store: the writer ahead did not finish within " +
                                 std::to_string(pool.writeWaitMs) + " ms");
        }
    }
    // A write that keeps losing races is run again only while its deadline
    // lasts (SQLite's busy wait alone can take that long).
    const auto began = std::chrono::steady_clock::now();
    const auto inTime = [&] {
        return pool.retryForMs <= 0 ||
               std::chrono::steady_clock::now() - began < std::chrono::milliseconds(pool.retryForMs);
    };
    for (int attempt = 1;; ++attempt) {
        auto conn = pool.acquire();
        try {
            conn->begin();
            auto result = fn(*conn);
            conn->commit();
            return result;
        } catch (const StoreError&) {
            bool again = conn->retryable() && attempt < WRITE_ATTEMPTS && inTime();
            try {
                conn->rollback();
            } catch (const StoreError&) {
                conn.discard();
            }
            if (!again) {
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 * attempt * attempt));
    }
}

// A database made before tree_count had its coarse levels gets them, once:
// every count is rebuilt from the numbers themselves. The mark goes in
// first, so a second server opening the same database at the same time
// waits, finds it, and rebuilds nothing.
void ensureCountLevels(ConnectionPool& pool) {
    writeTransaction(pool, [](Connection& c) {
        const std::vector<Field> mark{std::string(COUNT_FORMAT_GPARENT), std::string(COUNT_FORMAT_KEY)};
        if (!c.run("SELECT n FROM tree_count WHERE gparent = ? AND key = ?", mark).empty()) {
            return 0;
        }
        c.run("INSERT INTO tree_count (gparent, key, num, n) VALUES (?, ?, 0, 1)", mark);
        c.run("DELETE FROM tree_count WHERE gparent <> ?", {mark[0]});
        // The last character of a child's key picks its shard.
        auto rows = c.run(std::string("SELECT gparent, key, num, ") +
                              (c.isPostgres() ? "right(pkey, 1)" : "substr(pkey, -1)") +
                              ", COUNT(*) FROM tree_node WHERE cls = 3 AND gparent IS NOT NULL"
                              " GROUP BY gparent, key, num, 4",
                          {});
        Deltas deltas;
        for (const Row& r : rows) {
            const std::int64_t n = asInt(r[4]);
            const std::string gparent = asText(r[0]);
            const std::string key = asText(r[1]);
            const double num = asDouble(r[2]);
            const int shard = shardOf(asText(r[3]));
            deltas[{gparent, key, num}] += n;
            deltas[{gparent, bucketKey(key, shard), bucketOf(num)}] += n;
            deltas[{gparent, totalKey(key, shard), 0.0}] += n;
        }
        Tx(c).applyDeltas(deltas);
        return 0;
    });
}

// Fills the maps of `pending` (path -> value to fill) level by level.
void fillMaps(Connection& c, std::vector<std::pair<std::string, Value*>> pending, std::size_t& budget) {
    while (!pending.empty()) {
        std::vector<std::pair<std::string, Value*>> next;
        for (std::size_t start = 0; start < pending.size(); start += FETCH_CHUNK) {
            std::size_t end = std::min(pending.size(), start + FETCH_CHUNK);
            std::string sql = "SELECT parent, key, cls, num, txt FROM tree_node WHERE parent IN (";
            std::vector<Field> params;
            std::map<std::string, Value*> target;
            for (std::size_t i = start; i < end; ++i) {
                sql += i == start ? "?" : ", ?";
                params.emplace_back(pending[i].first);
                target[pending[i].first] = pending[i].second;
            }
            sql += ") ORDER BY parent, key";
            auto rows = c.run(sql, params);
            if (rows.size() > budget) {
                throw StoreError(StoreError::Kind::TooLarge,
                                 "tree store: the value is too large to read at once");
            }
            budget -= rows.size();
            // Rows come grouped by parent: a parent's children are all added
            // before pointers to them are taken, so no pointer is moved.
            std::size_t i = 0;
            while (i < rows.size()) {
                std::string parent = asText(rows[i][0]);
                Value* into = target[parent];
                std::size_t j = i;
                for (; j < rows.size() && asText(rows[j][0]) == parent; ++j) {
                    (*into)[asText(rows[j][1])] = scalarOf(asInt(rows[j][2]), rows[j][3], rows[j][4]);
                }
                for (std::size_t k = i; k < j; ++k) {
                    if (asInt(rows[k][2]) == MAP) {
                        std::string child = asText(rows[k][1]);
                        next.emplace_back(parent.empty() ? child : parent + "/" + child, &(*into)[child]);
                    }
                }
                i = j;
            }
        }
        pending = std::move(next);
    }
}

// Sort key of a child in the ordered query: (cls, number, text key, key).
struct OrderKey {
    std::int64_t cls = 0;
    double num = 0;
    std::string tkey;
    std::string key;
    bool operator<(const OrderKey& o) const {
        return std::tie(cls, num, tkey, key) < std::tie(o.cls, o.num, o.tkey, o.key);
    }
};

}  // namespace

bool Store::validKey(std::string_view key) {
    if (key.empty() || key.size() > MAX_KEY_BYTES || !validUtf8(key)) {
        return false;
    }
    for (char ch : key) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '.' || c == '#' || c == '$' || c == '[' || c == ']') {
            return false;
        }
    }
    return true;
}

std::vector<std::string> Store::splitPath(std::string_view path) {
    std::vector<std::string> segs;
    if (path.empty()) {
        return segs;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string_view seg =
            path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (!validKey(seg)) {
            throw StoreError(StoreError::Kind::BadPath,
                             "tree store: \"" + std::string(path) + "\": segment \"" + std::string(seg) +
                                 "\" is empty, too long or has a forbidden character");
        }
        segs.emplace_back(seg);
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    if (segs.size() > MAX_DEPTH || path.size() > MAX_PATH_BYTES) {
        throw StoreError(StoreError::Kind::BadPath, "tree store: \"" + std::string(path).substr(0, 64) +
                                                        "...\" is too deep or too long");
    }
    return segs;
}

std::unique_ptr<Store> Store::openSqlite(const std::string& file, int connections) {
    return openSqlite(file, connections, Deadlines{});
}

std::unique_ptr<Store> Store::openPostgres(const std::string& url, int connections) {
    return openPostgres(url, connections, Deadlines{});
}

std::unique_ptr<Store> Store::openSqlite(const std::string& file, int connections,
                                         const Deadlines& deadlines) {
    // The tables and the count levels are made with the patient defaults:
    // a start on a busy database is slow, not broken; the pool serving
    // afterwards keeps the given deadlines.
    {
        auto first = openSqliteConnection(file);
        for (const char* sql : SQLITE_SCHEMA) {
            first->run(sql, {});
        }
    }
    auto pool =
        std::make_unique<ConnectionPool>([file, deadlines] { return openSqliteConnection(file, deadlines); },
                                         connections, deadlines.poolWaitMs);
    pool->serialWrites = true;
    pool->writeWaitMs = deadlines.statementMs;
    pool->retryForMs = deadlines.statementMs;
    {
        ConnectionPool patient([file] { return openSqliteConnection(file); }, 1);
        patient.serialWrites = true;
        ensureCountLevels(patient);
    }
    return std::unique_ptr<Store>(new Store(std::move(pool)));
}

std::unique_ptr<Store> Store::openPostgres(const std::string& url, int connections,
                                           const Deadlines& deadlines) {
    {
        auto first = openPostgresConnection(url);
        for (const char* sql : POSTGRES_SCHEMA) {
            try {
                first->run(sql, {});
            } catch (const StoreError&) {
                // Two servers starting at once may race on CREATE ... IF NOT
                // EXISTS; the loser finds the table there on the second try.
                first->run(sql, {});
            }
        }
    }
    auto pool = std::make_unique<ConnectionPool>(
        [url, deadlines] {
            auto c = openPostgresConnection(url, deadlines);
            c->prepareAhead(detail::singleWriteSql());
            return c;
        },
        connections, deadlines.poolWaitMs);
    pool->retryForMs = deadlines.statementMs;
    {
        ConnectionPool patient([url] { return openPostgresConnection(url); }, 1);
        ensureCountLevels(patient);
    }
    auto store = std::unique_ptr<Store>(new Store(std::move(pool)));
    store->postgres_ = true;
    return store;
}

Store::Store(std::unique_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {}
Store::~Store() = default;

bool Store::isPostgres() const { return postgres_; }

void Store::openAllConnections() { pool_->fill(); }

void Store::withConnection(const std::function<void(Connection&)>& fn) {
    auto conn = pool_->acquire();
    try {
        fn(*conn);
    } catch (...) {
        try {
            conn->rollback();
        } catch (const StoreError&) {
            conn.discard();
        }
        throw;
    }
}

namespace {

void setIn(Tx& tx, std::vector<std::string>& segs, const Value& value, Deltas& deltas) {
    // On PostgreSQL the maps above are locked first (Tx::lockAncestors).
    Tx::Ancestors above;
    const bool locked = tx.isPostgres() && segs.size() >= 2;
    if (locked) {
        above = tx.lockAncestors(segs);
    }
    const bool wasThere = tx.removeSubtree(segs, deltas);
    if (segs.empty()) {
        if (hasContent(value)) {
            tx.insertRootValue(value, deltas);
        }
    } else if (hasContent(value)) {
        // A node that was there had maps above it, still there (locked, or
        // SQLite's one writer).
        if (!wasThere) {
            tx.ensureParents(segs, locked ? above : tx.lockAncestors(segs), deltas);
        }
        tx.insertValue(segs, value, deltas);
    } else {
        tx.pruneParents(segs);
    }
}

}  // namespace

// A scalar under a child of the root (a score, a name) in one statement
// where the engine has one for it (single_write.cpp); false when it takes
// the transaction.
bool Store::setInOneStatement(const std::vector<std::string>& segs, const Value& value) {
    if (!postgres_ || segs.size() != 2 || !value.is_primitive() || value.is_null()) {
        return false;
    }
    const Place p = placeOf(segs, segs.size());
    detail::SingleWrite w;
    w.parent = p.parent;
    w.key = p.key;
    w.gparent = asText(p.gparent);
    w.pkey = p.pkey;
    if (value.is_boolean()) {
        w.cls = value.get<bool>() ? TRUE_ : FALSE_;
    } else if (value.is_number()) {
        w.cls = NUMBER;
        w.num = value.get<double>();
    } else {
        w.cls = TEXT;
        const auto& text = value.get_ref<const std::string&>();
        w.tkey = truncateUtf8(text, TEXT_KEY_BYTES);
        w.txt = text;
    }
    w.parentIsChildOfRoot = segs.size() == 2;
    const int shard = shardOf(p.pkey);
    w.bucketKey = bucketKey(p.key, shard);
    w.totalKey = totalKey(p.key, shard);
    w.bucketWidth = COUNT_BUCKET;
    for (int attempt = 1;; ++attempt) {
        auto conn = pool_->acquire();
        try {
            switch (detail::writeInOneStatement(*conn, w)) {
                case detail::SingleWriteOutcome::Written: return true;
                case detail::SingleWriteOutcome::NeedsTransaction: return false;
                case detail::SingleWriteOutcome::LostRace: break;
            }
            if (attempt >= WRITE_ATTEMPTS) {
                return false;  // the transaction takes its locks in order and always gets through
            }
        } catch (const StoreError&) {
            const bool again = conn->retryable() && attempt < WRITE_ATTEMPTS;
            try {
                conn->rollback();
            } catch (const StoreError&) {
                conn.discard();
            }
            if (!again) {
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 * attempt * attempt));
    }
}

void Store::set(std::string_view path, const Value& value) {
    auto segs = splitPath(path);
    checkValue(value, segs.size(), path.empty() ? "/" : std::string(path));
    if (setInOneStatement(segs, value)) {
        return;
    }
    writeTransaction(*pool_, [&](Connection& c) {
        Tx tx(c);
        Deltas deltas;
        setIn(tx, segs, value, deltas);
        tx.applyDeltas(deltas);
        return 0;
    });
}

void Store::setMany(const std::vector<std::pair<std::string, Value>>& writes) {
    std::vector<std::vector<std::string>> all;
    all.reserve(writes.size());
    for (const auto& [path, value] : writes) {
        all.push_back(splitPath(path));
        checkValue(value, all.back().size(), path.empty() ? "/" : path);
    }
    writeTransaction(*pool_, [&](Connection& c) {
        Tx tx(c);
        Deltas deltas;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            setIn(tx, all[i], writes[i].second, deltas);
        }
        tx.applyDeltas(deltas);
        return 0;
    });
}

bool Store::create(std::string_view path, const Value& value) {
    auto segs = splitPath(path);
    if (segs.empty()) {
        throw StoreError(StoreError::Kind::BadPath, "tree store: the root cannot be created");
    }
    checkValue(value, segs.size(), std::string(path));
    return writeTransaction(*pool_, [&](Connection& c) {
        Tx tx(c);
        if (tx.exists(segs)) {
            return false;
        }
        if (hasContent(value)) {
            Deltas deltas;
            tx.ensureParents(segs, tx.lockAncestors(segs), deltas);
            tx.insertValue(segs, value, deltas);
            tx.applyDeltas(deltas);
        }
        return true;
    });
}

Value Store::get(std::string_view path, std::size_t maxNodes) {
    auto segs = splitPath(path);
    auto conn = pool_->acquire();
    Value out;
    std::size_t budget = maxNodes;
    if (segs.empty()) {
        out = Value::object();
        fillMaps(*conn, {{"", &out}}, budget);
        return out.empty() ? Value() : out;
    }
    Place p = placeOf(segs, segs.size());
    auto rows =
        conn->run("SELECT cls, num, txt FROM tree_node WHERE parent = ? AND key = ?", {p.parent, p.key});
    if (rows.empty()) {
        return Value();
    }
    out = scalarOf(asInt(rows[0][0]), rows[0][1], rows[0][2]);
    if (asInt(rows[0][0]) == MAP) {
        fillMaps(*conn, {{join(segs, segs.size()), &out}}, budget);
    }
    return out;
}

std::vector<Child> Store::lastN(std::string_view path, std::string_view orderBy, std::size_t limit) {
    auto segs = splitPath(path);
    if (!orderBy.empty() && !validKey(orderBy)) {
        throw StoreError(StoreError::Kind::BadPath,
                         "tree store: \"" + std::string(orderBy) + "\" is not a valid key");
    }
    const bool everyChild = limit == 0;
    if (everyChild) {
        limit = MAX_CHILDREN + 1;
    }
    std::vector<Child> out;
    std::string parent = join(segs, segs.size());
    std::string prefix = parent.empty() ? "" : parent + "/";
    auto conn = pool_->acquire();
    std::size_t budget = std::max<std::size_t>(10000, limit * 100);

    // The last `limit` children that have a value under orderBy, with every
    // direct child of each, in one statement (so one consistent view).
    std::vector<Row> rows;
    if (!orderBy.empty()) {
        rows = conn->run(
            "SELECT c.parent, c.key, c.cls, c.num, c.txt FROM"
            " (SELECT pkey FROM tree_node WHERE gparent = ? AND key = ?"
            "  ORDER BY cls DESC, num DESC, tkey DESC, pkey DESC LIMIT ?) t"
            " JOIN tree_node c ON c.parent = CAST(? AS TEXT) || t.pkey ORDER BY c.parent, c.key",
            {parent, std::string(orderBy), static_cast<std::int64_t>(limit), prefix});
    }
    std::map<std::string, Value> valued;  // child path -> value
    std::vector<std::pair<OrderKey, std::string>> order;
    for (const Row& r : rows) {
        std::string childPath = asText(r[0]);
        std::string key = asText(r[1]);
        std::int64_t cls = asInt(r[2]);
        Value& v = valued[childPath];
        v[key] = scalarOf(cls, r[3], r[4]);
        if (key == orderBy) {
            OrderKey k;
            k.cls = cls;
            k.num = cls == NUMBER ? asDouble(r[3]) : 0;
            k.tkey = cls == TEXT ? truncateUtf8(asText(r[4]), TEXT_KEY_BYTES) : std::string();
            k.key = childPath.substr(prefix.size());
            order.emplace_back(std::move(k), childPath);
        }
    }
    std::sort(order.begin(), order.end());

    // Children without the value come first; they are needed only when fewer
    // than `limit` children have one.
    std::vector<std::string> missing;
    if (order.size() < limit) {
        auto keys =
            orderBy.empty()
                ? conn->run("SELECT key FROM tree_node WHERE parent = ? ORDER BY key DESC LIMIT ?",
                            {parent, static_cast<std::int64_t>(limit)})
                : conn->run(
                      "SELECT n.key FROM tree_node n WHERE n.parent = ? AND NOT EXISTS"
                      " (SELECT 1 FROM tree_node c WHERE c.parent = CAST(? AS TEXT) || n.key AND c.key = ?)"
                      " ORDER BY n.key DESC LIMIT ?",
                      {parent, prefix, std::string(orderBy),
                       static_cast<std::int64_t>(limit - order.size())});
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            missing.push_back(asText((*it)[0]));
        }
    }
    if (everyChild && missing.size() + order.size() > MAX_CHILDREN) {
        throw StoreError(StoreError::Kind::TooLarge,
                         "tree store: \"" + parent + "\" has too many children to read at once");
    }

    std::vector<std::pair<std::string, Value*>> pending;
    out.reserve(missing.size() + order.size());
    for (const std::string& key : missing) {
        out.push_back({key, Value()});
    }
    for (auto& [k, childPath] : order) {
        out.push_back({k.key, std::move(valued[childPath])});
    }
    // The missing ones may be scalars or maps: read their own rows.
    if (!missing.empty()) {
        std::string sql = "SELECT key, cls, num, txt FROM tree_node WHERE parent = ? AND key IN (";
        std::vector<Field> params{parent};
        for (std::size_t i = 0; i < missing.size(); ++i) {
            sql += i ? ", ?" : "?";
            params.emplace_back(missing[i]);
        }
        sql += ")";
        std::map<std::string, Row> own;
        for (Row& r : conn->run(sql, params)) {
            own[asText(r[0])] = std::move(r);
        }
        for (std::size_t i = 0; i < missing.size(); ++i) {
            auto it = own.find(missing[i]);
            if (it == own.end()) {
                continue;  // removed since it was listed
            }
            const Row& r = it->second;
            out[i].value = scalarOf(asInt(r[1]), r[2], r[3]);
        }
    }
    // Pointers are taken once `out` no longer grows.
    for (std::size_t i = 0; i < out.size(); ++i) {
        Value& v = out[i].value;
        if (i < missing.size()) {
            if (v.is_object()) {
                pending.emplace_back(prefix + out[i].key, &v);
            }
            continue;
        }
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (it->is_object()) {
                pending.emplace_back(prefix + out[i].key + "/" + it.key(), &*it);
            }
        }
    }
    fillMaps(*conn, std::move(pending), budget);
    return out;
}

namespace {

struct Standing {
    bool hasValue = false;
    std::int64_t after = 0;   // children after this one
    std::int64_t valued = 0;  // children with a value at all
};

Standing standingOf(Connection& c, const std::string& parent, const std::string& by, const std::string& k) {
    Standing st;
    const std::string prefix = parent.empty() ? "" : parent + "/";
    auto mine = c.run("SELECT cls, num, tkey FROM tree_node WHERE parent = ? AND key = ?", {prefix + k, by});
    // How many children have a value at all, as a second column of the count
    // below (one round trip): the totals' keys run from "<by>$" up to (not
    // including) "<by>%", and texts, maps and booleans are counted in the index.
    const std::string valued =
        ", (SELECT COALESCE(SUM(n), 0) FROM tree_count WHERE gparent = ? AND key >= ? AND key < ?)"
        " + (SELECT COUNT(*) FROM tree_node WHERE gparent = ? AND key = ? AND cls < 3)"
        " + (SELECT COUNT(*) FROM tree_node WHERE gparent = ? AND key = ? AND cls > 3)";
    const std::vector<Field> valuedParams{parent, by + "$", by + "%", parent, by, parent, by};
    auto withValued = [&](std::vector<Field> params) {
        params.insert(params.end(), valuedParams.begin(), valuedParams.end());
        return params;
    };
    std::vector<Row> counts;
    if (mine.empty()) {
        // Among those without a value, by key; every valued child is after.
        counts = c.run(
            "SELECT (SELECT COUNT(*) FROM tree_node n WHERE n.parent = ? AND n.key > ? AND NOT EXISTS"
            " (SELECT 1 FROM tree_node c WHERE c.parent = CAST(? AS TEXT) || n.key AND c.key = ?))" +
                valued,
            withValued({parent, k, prefix, by}));
        st.valued = asInt(counts.at(0)[1]);
        st.after = asInt(counts.at(0)[0]) + st.valued;
        return st;
    }
    st.hasValue = true;
    std::int64_t cls = asInt(mine[0][0]);
    if (cls == NUMBER) {
        // The buckets above v's own (keys "<by>#" up to "<by>$"), the numbers
        // above v within its bucket, maps and texts, and v's ties after k.
        double v = asDouble(mine[0][1]);
        double b = bucketOf(v);
        counts = c.run(
            "SELECT"
            " (SELECT COALESCE(SUM(n), 0) FROM tree_count WHERE gparent = ? AND key >= ? AND key < ? AND num "
            "> ?)"
            " + (SELECT COALESCE(SUM(n), 0) FROM tree_count WHERE gparent = ? AND key = ? AND num > ?"
            "  AND num < ?)"
            " + (SELECT COUNT(*) FROM tree_node WHERE gparent = ? AND key = ? AND cls > 3)"
            " + (SELECT COUNT(*) FROM tree_node WHERE gparent = ? AND key = ? AND cls = 3 AND num = ? AND "
            "pkey > ?)" +
                valued,
            withValued({parent, by + "#", by + "$", b, parent, by, v, b + COUNT_BUCKET, parent, by, parent,
                        by, v, k}));
    } else {
        std::string t = asText(mine[0][2]);
        counts = c.run(
            "SELECT"
            " (SELECT COUNT(*) FROM tree_node WHERE gparent = ? AND key = ? AND cls > ?)"
            " + (SELECT COUNT(*) FROM tree_node WHERE gparent = ? AND key = ? AND cls = ? AND tkey > ?)"
            " + (SELECT COUNT(*) FROM tree_node WHERE gparent = ? AND key = ? AND cls = ?"
            "  AND COALESCE(tkey, '') = ? AND pkey > ?)" +
                valued,
            withValued({parent, by, cls, parent, by, cls, t, parent, by, cls, t, k}));
    }
    st.after = asInt(counts.at(0)[0]);
    st.valued = asInt(counts.at(0)[1]);
    return st;
}

}  // namespace

std::int64_t Store::countAfter(std::string_view path, std::string_view orderBy, std::string_view key) {
    auto segs = splitPath(path);
    if ((!orderBy.empty() && !validKey(orderBy)) || !validKey(key)) {
        throw StoreError(StoreError::Kind::BadPath, "tree store: count after \"" + std::string(key) +
                                                        "\" by \"" + std::string(orderBy) +
                                                        "\": not a valid key");
    }
    std::string parent = join(segs, segs.size());
    auto conn = pool_->acquire();
    if (orderBy.empty()) {
        auto n = conn->run("SELECT COUNT(*) FROM tree_node WHERE parent = ? AND key > ?",
                           {parent, std::string(key)});
        return asInt(n.at(0)[0]);
    }
    return standingOf(*conn, parent, std::string(orderBy), std::string(key)).after;
}

std::optional<Rank> Store::rank(std::string_view path, std::string_view orderBy, std::string_view key) {
    auto segs = splitPath(path);
    if (!validKey(orderBy) || !validKey(key)) {
        throw StoreError(StoreError::Kind::BadPath, "tree store: rank of \"" + std::string(key) + "\" by \"" +
                                                        std::string(orderBy) + "\": not a valid key");
    }
    auto conn = pool_->acquire();
    Standing st = standingOf(*conn, join(segs, segs.size()), std::string(orderBy), std::string(key));
    if (!st.hasValue) {
        return std::nullopt;
    }
    return Rank{1 + st.after, st.valued};
}

}  // namespace treestore
