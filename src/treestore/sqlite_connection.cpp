// The tree store's SQLite connection: WAL so readers never wait for the
// writer, a busy timeout so a second writer waits instead of failing, and a
// cache of prepared statements (the store runs the same few over and over).

#include <sqlite3.h>

#include <unordered_map>

#include "treestore/sql.h"
#include "treestore/tree_store.h"

namespace treestore {

namespace {

// Runs the tree store's statements on one SQLite handle. The constructor opens the file and sets
// its modes. After that, run() takes a statement from the cache, binds the parameters, steps it to
// the end and copies the rows out, while transaction control goes through execPlain(). Both record
// the code of a failed step or exec in lastCode_ before they throw, and retryable() answers from
// it. The cached statements belong to this object and end with it.
class SqliteConnection final : public Connection {
public:
    SqliteConnection(const std::string& file, const Deadlines& deadlines) {
        // NOMUTEX leaves out SQLite's own locking on the handle, so only one thread at a time may
        // use this connection; the pool's leases keep to that.
        int rc = sqlite3_open_v2(file.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // A failed open usually still yields a handle, which holds the message and must be closed;
        // it is null only when memory ran out. The message is copied before the close frees it.
        if (rc != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError(StoreError::Kind::Backend, "tree store: cannot open " + file + ": " + msg);
        }
        // Zero would switch SQLite's waiting off, the opposite of "no bound", so it becomes a day:
        // 24 * 3600 * 1000 = 86,400,000 ms.
        sqlite3_busy_timeout(db_, deadlines.statementMs > 0 ? deadlines.statementMs : 24 * 3600 * 1000);
        try {
            execPlain("PRAGMA journal_mode=WAL");
            // WAL with NORMAL sync keeps the file consistent after a crash; a
            // power cut may lose the last few acknowledged writes, which the
            // game's outbox sends again.
            execPlain("PRAGMA synchronous=NORMAL");
            execPlain("PRAGMA foreign_keys=OFF");
        } catch (...) {
            // A file that is no database fails here: the destructor will not
            // run for a constructor that throws, so the connection is closed now.
            sqlite3_close(db_);
            db_ = nullptr;
            throw;
        }
    }

    ~SqliteConnection() override {
        // Statements go first: sqlite3_close refuses a handle that still has unfinalized ones.
        for (auto& [sql, st] : cache_) {
            sqlite3_finalize(st);
        }
        sqlite3_close(db_);
    }

    std::vector<Row> run(const std::string& sql, const std::vector<Field>& params) override {
        sqlite3_stmt* st = prepare(sql);
        sqlite3_reset(st);
        // A reset keeps the old bindings, so they are cleared to keep values of an earlier run out
        // of this one.
        sqlite3_clear_bindings(st);
        for (std::size_t i = 0; i < params.size(); ++i) {
            // SQLite counts parameters from 1: params[0] binds to index 1.
            int idx = static_cast<int>(i) + 1;
            const Field& p = params[i];
            if (auto* n = std::get_if<std::int64_t>(&p)) {
                sqlite3_bind_int64(st, idx, *n);
            } else if (auto* d = std::get_if<double>(&p)) {
                sqlite3_bind_double(st, idx, *d);
            } else if (auto* s = std::get_if<std::string>(&p)) {
                // TRANSIENT makes SQLite take its own copy of the text.
                sqlite3_bind_text(st, idx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(st, idx);
            }
        }
        std::vector<Row> rows;
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) {
                break;
            }
            if (rc != SQLITE_ROW) {
                // The message is copied before the reset, which may replace it; the reset leaves
                // the cached statement ready for its next run.
                std::string msg = sqlite3_errmsg(db_);
                sqlite3_reset(st);
                lastCode_ = rc;
                throw StoreError(StoreError::Kind::Backend, "tree store (sqlite): " + msg);
            }
            int n = sqlite3_column_count(st);
            Row row;
            row.reserve(static_cast<std::size_t>(n));
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER:
                        row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(st, c)));
                        break;
                    case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(st, c)); break;
                    case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
                    default: {
                        // The text is fetched before its byte count, since the fetch may convert
                        // the value. An empty blob gives a null pointer, read here as an empty
                        // string.
                        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                        row.emplace_back(
                            std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
                    }
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(st);
        return rows;
    }

    void begin() override { execPlain("BEGIN IMMEDIATE"); }
    void commit() override { execPlain("COMMIT"); }
    void rollback() override {
        // SQLite ends the transaction itself on some errors, and a ROLLBACK would then fail.
        // Calling sqlite3_exec directly neither throws nor touches lastCode_, so retryable() still
        // speaks of the original error.
        if (!sqlite3_get_autocommit(db_)) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    bool retryable() const override { return lastCode_ == SQLITE_BUSY || lastCode_ == SQLITE_LOCKED; }
    bool isPostgres() const override { return false; }

private:
    sqlite3_stmt* prepare(const std::string& sql) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) {
            return it->second;
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                               nullptr) != SQLITE_OK) {
            throw StoreError(StoreError::Kind::Backend,
                             std::string("tree store (sqlite): ") + sqlite3_errmsg(db_));
        }
        // Keyed by the full text and never evicted, so callers should keep values in parameters,
        // not in the SQL.
        cache_.emplace(sql, st);
        return st;
    }

    void execPlain(const char* sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            std::string msg = err ? err : sqlite3_errstr(rc);
            sqlite3_free(err);
            lastCode_ = rc;
            throw StoreError(StoreError::Kind::Backend,
                             std::string("tree store (sqlite): ") + sql + ": " + msg);
        }
    }

    sqlite3* db_ = nullptr;
    int lastCode_ = SQLITE_OK;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace

std::unique_ptr<Connection> openSqliteConnection(const std::string& file, const Deadlines& deadlines) {
    return std::make_unique<SqliteConnection>(file, deadlines);
}

}  // namespace treestore
