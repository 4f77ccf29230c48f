#pragma once
// The small slice of SQL the tree store needs, over SQLite or PostgreSQL: one
// connection runs parameterised statements and hands back rows of text,
// numbers or nulls. Statements are written with `?` placeholders; the
// PostgreSQL connection numbers them ($1, $2, ...). Every value from outside
// travels as a parameter, never inside the statement text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace treestore {

// A parameter or a field: null, a 64-bit integer, a double or a text.
using Field = std::variant<std::monostate, std::int64_t, double, std::string>;
using Row = std::vector<Field>;

class Connection {
public:
    virtual ~Connection() = default;

    // Runs one statement with its parameters; returns its rows (for a
    // statement with RETURNING, the returned rows). Throws StoreError.
    virtual std::vector<Row> run(const std::string& sql, const std::vector<Field>& params) = 0;
    // Runs a statement whose rows are not needed: an engine may hold it and
    // send it with the next statement or the commit, in order, saving a
    // round trip; a failure then comes from that call.
    virtual void runLater(const std::string& sql, const std::vector<Field>& params) { run(sql, params); }
    // Readies a statement the connection will run often (PostgreSQL prepares
    // it now, so the first request that needs it does not wait for that).
    virtual void prepareAhead(const std::string& sql) { (void)sql; }
    // Starts a transaction that will write (SQLite takes its write lock at
    // once, so two writers never deadlock on an upgrade).
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Whether the error this connection just threw is worth running the whole
    // transaction again (busy, a serialisation failure, a deadlock, a race on
    // a key).
    virtual bool retryable() const = 0;
    // "sqlite" or "postgres": the few statements that differ ask this.
    virtual bool isPostgres() const = 0;
};

// How long one database call may take before it fails (milliseconds; 0:
// no bound). A server uses short ones, so a stalled database is answered
// with a failure at once instead of holding the player.
struct Deadlines {
    int connectMs = 10000;    // to open a connection
    int statementMs = 30000;  // one round trip (a statement, or a pipeline of them); SQLite's busy wait
    int poolWaitMs = 30000;   // for a free connection of the pool
};

std::unique_ptr<Connection> openSqliteConnection(const std::string& file, const Deadlines& deadlines = {});
std::unique_ptr<Connection> openPostgresConnection(const std::string& url, const Deadlines& deadlines = {});

// Field helpers: a null reads as 0 / empty.
inline std::int64_t asInt(const Field& f) {
    if (auto* i = std::get_if<std::int64_t>(&f)) return *i;
    if (auto* d = std::get_if<double>(&f)) return static_cast<std::int64_t>(*d);
    if (auto* s = std::get_if<std::string>(&f)) return std::stoll(*s);
    return 0;
}
inline double asDouble(const Field& f) {
    if (auto* d = std::get_if<double>(&f)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&f)) return static_cast<double>(*i);
    if (auto* s = std::get_if<std::string>(&f)) return std::stod(*s);
    return 0;
}
inline std::string asText(const Field& f) {
    if (auto* s = std::get_if<std::string>(&f)) return *s;
    return {};
}
inline bool isNull(const Field& f) { return std::holds_alternative<std::monostate>(f); }

}  // namespace treestore
