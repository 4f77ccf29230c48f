// The tree store's PostgreSQL connection through libpq. Statements are
// prepared once per connection and run with parameters in text form; results
// come back as text and are turned into numbers by their column type.
//
// BEGIN and the statements whose rows are not needed (runLater) wait in a
// queue and go out in one pipeline with the next statement or the COMMIT, so
// a write transaction is two round trips to the server instead of five (a
// score write is one statement of its own: single_write.cpp).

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
        reconnectIfLost();
        if (!queue_.empty()) {
            queue_.push_back({sql, params, true});
            return flush();
        }
        const std::string& name = prepare(sql);
        Texts t(params);
        PGresult* res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), t.values.data(),
                                       nullptr, nullptr, 0);
        return collect(res);
    }

    void prepareAhead(const std::string& sql) override { prepare(sql); }

    void runLater(const std::string& sql, const std::vector<Field>& params) override {
        queue_.push_back({sql, params, true});
    }

    void begin() override {
        reconnectIfLost();
        queue_.push_back({"BEGIN", {}, false});
    }
    void commit() override {
        queue_.push_back({"COMMIT", {}, false});
        flush();
    }
    void rollback() override {
        queue_.clear();  // never sent: nothing to undo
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

    struct Queued {
        std::string sql;
        std::vector<Field> params;
        bool prepared;  // a statement of ours, not BEGIN or COMMIT
    };

    // Parameters as the texts libpq sends (null stays a null pointer).
    struct Texts {
        explicit Texts(const std::vector<Field>& params)
            : text(params.size()), values(params.size(), nullptr) {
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
        }
        std::vector<std::string> text;
        std::vector<const char*> values;
    };

    void reconnectIfLost() {
        if (PQstatus(conn_) == CONNECTION_OK) {
            return;
        }
        queue_.clear();
        PQreset(conn_);
        prepared_.clear();
        if (PQstatus(conn_) != CONNECTION_OK) {
            lastState_.clear();
            throw StoreError(StoreError::Kind::Backend,
                             "tree store (postgres): connection lost: " + trim(PQerrorMessage(conn_)));
        }
    }

    // Sends the queue in one pipeline and reads every answer; returns the
    // rows of the last statement. The first failure is thrown once the
    // pipeline is read to its end.
    std::vector<Row> flush() {
        std::vector<Queued> batch = std::move(queue_);
        queue_.clear();
        std::vector<std::string> names(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (batch[i].prepared) {
                names[i] = prepare(batch[i].sql);  // before the pipeline: prepare waits for its answer
            }
        }
        if (PQenterPipelineMode(conn_) != 1) {
            throw StoreError(StoreError::Kind::Backend,
                             "tree store (postgres): cannot pipeline: " + trim(PQerrorMessage(conn_)));
        }
        std::vector<Texts> texts;
        texts.reserve(batch.size());
        bool sent = true;
        for (std::size_t i = 0; i < batch.size() && sent; ++i) {
            texts.emplace_back(batch[i].params);
            sent = batch[i].prepared ? PQsendQueryPrepared(
                                           conn_, names[i].c_str(), static_cast<int>(batch[i].params.size()),
                                           texts.back().values.data(), nullptr, nullptr, 0) == 1
                                     : PQsendQueryParams(conn_, batch[i].sql.c_str(), 0, nullptr, nullptr,
                                                         nullptr, nullptr, 0) == 1;
        }
        sent = sent && PQpipelineSync(conn_) == 1;
        std::string failure = sent ? "" : trim(PQerrorMessage(conn_));
        std::string state;
        std::vector<Row> rows;
        // Each statement's result ends with a null; the pipeline ends with its sync.
        std::size_t ends = 0;
        for (;;) {
            PGresult* res = PQgetResult(conn_);
            if (!res) {
                if (PQstatus(conn_) != CONNECTION_OK || !sent || ++ends > batch.size()) {
                    if (failure.empty()) failure = "the pipeline broke: " + trim(PQerrorMessage(conn_));
                    break;
                }
                continue;
            }
            const ExecStatusType st = PQresultStatus(res);
            if (st == PGRES_PIPELINE_SYNC) {
                PQclear(res);
                break;
            }
            if (st == PGRES_PIPELINE_ABORTED) {
                PQclear(res);
                continue;
            }
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
                if (failure.empty()) {
                    const char* s = PQresultErrorField(res, PG_DIAG_SQLSTATE);
                    state = s ? s : "";
                    failure = trim(PQresultErrorMessage(res));
                }
                PQclear(res);
                continue;
            }
            rows = collect(res);  // the last statement's rows are kept
        }
        if (PQexitPipelineMode(conn_) != 1) {
            PQreset(conn_);  // answers were left unread: start the session again
            prepared_.clear();
        }
        lastState_ = state;
        if (!failure.empty()) {
            throw StoreError(StoreError::Kind::Backend, "tree store (postgres): " + failure);
        }
        return rows;
    }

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
    std::vector<Queued> queue_;
};

}  // namespace

std::unique_ptr<Connection> openPostgresConnection(const std::string& url) {
    return std::make_unique<PgConnection>(url);
}

}  // namespace treestore
