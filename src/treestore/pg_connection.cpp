// The tree store's PostgreSQL connection through libpq. Statements are
// prepared once per connection and run with parameters in text form; results
// come back as text and are turned into numbers by their column type.

#include <libpq-fe.h>

#include <charconv>
#include <cstdio>
#include <unordered_map>

#include "treestore/sql.h"
#include "treestore/tree_store.h"

namespace treestore {

namespace {

// Column types by their built-in oids (pg_type.dat).
constexpr Oid OID_BOOL = 16;
constexpr Oid OID_INT8 = 20;
constexpr Oid OID_INT2 = 21;
constexpr Oid OID_INT4 = 23;
constexpr Oid OID_FLOAT4 = 700;
constexpr Oid OID_FLOAT8 = 701;
constexpr Oid OID_NUMERIC = 1700;

std::string numbered(const std::string& sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    for (char c : sql) {
        if (c == '?') {
            out += '$';
            out += std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

class PgConnection final : public Connection {
public:
    explicit PgConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string msg = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            conn_ = nullptr;
            // The URL may carry a password: it is not repeated here.
            throw StoreError(StoreError::Kind::Backend,
                             "tree store (postgres): cannot connect: " + trim(msg));
        }
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        // Every statement here is a short index range: parallel workers and
        // JIT only add start-up time (parallel counts cost 10+ ms under load).
        // Engines that do not know these settings just keep their own.
        for (const char* sql : {"SET max_parallel_workers_per_gather = 0", "SET jit = off"}) {
            PQclear(PQexec(conn_, sql));
        }
    }
    ~PgConnection() override { PQfinish(conn_); }

    std::vector<Row> run(const std::string& sql, const std::vector<Field>& params) override {
        if (PQstatus(conn_) != CONNECTION_OK) {
            PQreset(conn_);
            prepared_.clear();
            if (PQstatus(conn_) != CONNECTION_OK) {
                lastState_.clear();
                throw StoreError(StoreError::Kind::Backend,
                                 "tree store (postgres): connection lost: " + trim(PQerrorMessage(conn_)));
            }
        }
        const std::string& name = prepare(sql);
        std::vector<std::string> text(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Field& p = params[i];
            if (auto* n = std::get_if<std::int64_t>(&p)) {
                text[i] = std::to_string(*n);
            } else if (auto* d = std::get_if<double>(&p)) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.17g", *d);
                text[i] = buf;
            } else if (auto* s = std::get_if<std::string>(&p)) {
                text[i] = *s;
            } else {
                continue;  // null
            }
            values[i] = text[i].c_str();
        }
        PGresult* res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                       nullptr, nullptr, 0);
        return collect(res);
    }

    void begin() override { plain("BEGIN"); }
    void commit() override { plain("COMMIT"); }
    void rollback() override {
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            PQclear(PQexec(conn_, "ROLLBACK"));
        }
    }
    bool retryable() const override {
        return lastState_ == "40001" || lastState_ == "40P01" || lastState_ == "23505";
    }
    bool isPostgres() const override { return true; }

private:
    static std::string trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
            s.pop_back();
        }
        return s;
    }

    const std::string& prepare(const std::string& sql) {
        auto it = prepared_.find(sql);
        if (it != prepared_.end()) {
            return it->second;
        }
        std::string name = "ts" + std::to_string(prepared_.size() + 1);
        PGresult* res = PQprepare(conn_, name.c_str(), numbered(sql).c_str(), 0, nullptr);
        collect(res);
        return prepared_.emplace(sql, name).first->second;
    }

    void plain(const char* sql) { collect(PQexec(conn_, sql)); }

    std::vector<Row> collect(PGresult* res) {
        ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
            lastState_ = state ? state : "";
            std::string msg = res ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
            PQclear(res);
            throw StoreError(StoreError::Kind::Backend, "tree store (postgres): " + trim(msg));
        }
        lastState_.clear();
        std::vector<Row> rows;
        int nr = PQntuples(res);
        int nc = PQnfields(res);
        rows.reserve(static_cast<std::size_t>(nr));
        for (int r = 0; r < nr; ++r) {
            Row row;
            row.reserve(static_cast<std::size_t>(nc));
            for (int c = 0; c < nc; ++c) {
                if (PQgetisnull(res, r, c)) {
                    row.emplace_back(std::monostate{});
                    continue;
                }
                const char* v = PQgetvalue(res, r, c);
                int len = PQgetlength(res, r, c);
                switch (PQftype(res, c)) {
                    case OID_INT2:
                    case OID_INT4:
                    case OID_INT8: {
                        std::int64_t n = 0;
                        std::from_chars(v, v + len, n);
                        row.emplace_back(n);
                        break;
                    }
                    case OID_FLOAT4:
                    case OID_FLOAT8:
                    case OID_NUMERIC: row.emplace_back(std::strtod(v, nullptr)); break;
                    case OID_BOOL: row.emplace_back(static_cast<std::int64_t>(v[0] == 't')); break;
                    default: row.emplace_back(std::string(v, static_cast<std::size_t>(len)));
                }
            }
            rows.push_back(std::move(row));
        }
        PQclear(res);
        return rows;
    }

    PGconn* conn_ = nullptr;
    std::string lastState_;
    std::unordered_map<std::string, std::string> prepared_;
};

}  // namespace

std::unique_ptr<Connection> openPostgresConnection(const std::string& url) {
    return std::make_unique<PgConnection>(url);
}

}  // namespace treestore
