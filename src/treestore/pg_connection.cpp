// The tree store's PostgreSQL connection through libpq. Statements are
// prepared once per connection and run with parameters in text form; results
// come back as text and are turned into numbers by their column type.
//
// BEGIN and the statements whose rows are not needed (runLater) wait in a
// queue and go out in one pipeline with the next statement or the COMMIT, so
// a write transaction is two round trips to the server instead of five (a
// score write is one statement of its own: single_write.cpp).
//
// Nothing here waits without a deadline: the connection is made with
// libpq's non-blocking calls within Deadlines::connectMs, and every answer
// is awaited on the socket within Deadlines::statementMs. A server that does
// not answer in time (stopped, cut off, overloaded) fails the call, and the
// connection is closed, since what it was doing is unknown; the next call
// connects anew. TCP keepalives find a peer that went away while idle.

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <charconv>
#include <chrono>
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

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineIn(int ms) {
    return ms > 0 ? Clock::now() + std::chrono::milliseconds(ms) : Clock::time_point::max();
}

// Waits until the socket is ready for `events`; false when the deadline passed.
bool awaitSocket(int socket, short events, Clock::time_point deadline) {
    for (;;) {
        int waitMs = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            waitMs = static_cast<int>(std::min<std::int64_t>(left.count() + 1, 60000));
        }
        pollfd p{socket, events, 0};
        const int r = ::poll(&p, 1, waitMs);
        if (r > 0) {
            return true;
        }
        if (r < 0 && errno != EINTR) {
            return true;  // let libpq report what is wrong with the socket
        }
    }
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// Opens a connection within the connect deadline; the URL's own settings win
// over the keepalive defaults given here.
PGconn* connectWithin(const std::string& url, const Deadlines& d) {
    const std::string connectSeconds =
        std::to_string(d.connectMs > 0 ? std::max(2, (d.connectMs + 999) / 1000) : 0);
    const std::string userTimeout = std::to_string(d.statementMs > 0 ? std::max(d.statementMs, 1000) : 0);
    const char* keywords[] = {
        "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
        "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    const char* values[] = {connectSeconds.c_str(), "1",         "5",    "2", "3",
                            userTimeout.c_str(),    url.c_str(), nullptr};
    PGconn* conn = PQconnectStartParams(keywords, values, 1);
    if (!conn) {
        throw StoreError(StoreError::Kind::Backend, "tree store (postgres): cannot connect: out of memory");
    }
    const Clock::time_point deadline = deadlineIn(d.connectMs);
    PostgresPollingStatusType st =
        PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
        if (!awaitSocket(PQsocket(conn), st == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
            PQfinish(conn);
            throw StoreError(StoreError::Kind::Backend, "tree store (postgres): cannot connect within " +
                                                            std::to_string(d.connectMs) + " ms");
        }
        st = PQconnectPoll(conn);
    }
    if (st == PGRES_POLLING_FAILED) {
        std::string msg = PQerrorMessage(conn);
        PQfinish(conn);
        // The URL may carry a password: it is not repeated here.
        throw StoreError(StoreError::Kind::Backend, "tree store (postgres): cannot connect: " + trimmed(msg));
    }
    return conn;
}

class PgConnection final : public Connection {
public:
    PgConnection(std::string url, const Deadlines& deadlines) : url_(std::move(url)), deadlines_(deadlines) {
        connect();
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
        if (PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(params.size()), t.values.data(),
                                t.lengths.data(), nullptr, 0) != 1) {
            return collect(nullptr);
        }
        return collect(lastResult());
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
        if (conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            if (PQsendQuery(conn_, "ROLLBACK") == 1) {
                PQclear(lastResult());
            }
        }
    }
    bool retryable() const override {
        return lastState_ == "40001" || lastState_ == "40P01" || lastState_ == "23505";
    }
    bool isPostgres() const override { return true; }

private:
    static std::string trim(std::string s) { return trimmed(std::move(s)); }

    void connect() {
        conn_ = connectWithin(url_, deadlines_);
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        // Every statement here is a short index range: parallel workers and
        // JIT only add start-up time (parallel counts cost 10+ ms under load).
        // Engines that do not know these settings just keep their own. The
        // server stops a statement itself at the same deadline as ours.
        const std::string timeout =
            "SET statement_timeout = " + std::to_string(std::max(0, deadlines_.statementMs));
        for (const char* sql :
             {"SET max_parallel_workers_per_gather = 0", "SET jit = off", timeout.c_str()}) {
            if (PQsendQuery(conn_, sql) == 1) {
                PQclear(lastResult());
            }
        }
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            throw StoreError(StoreError::Kind::Backend, "tree store (postgres): the new connection failed");
        }
    }

    // Waits (within the statement deadline) until libpq can hand out a
    // result without blocking. When the server does not answer in time the
    // connection is closed, and the call fails.
    void awaitResult(Clock::time_point deadline) {
        while (conn_ && PQisBusy(conn_)) {
            if (!awaitSocket(PQsocket(conn_), POLLIN, deadline)) {
                PQfinish(conn_);
                conn_ = nullptr;
                queue_.clear();
                prepared_.clear();
                lastState_.clear();
                throw StoreError(StoreError::Kind::Backend, "tree store (postgres): no answer within " +
                                                                std::to_string(deadlines_.statementMs) +
                                                                " ms; the connection is closed");
            }
            if (PQconsumeInput(conn_) != 1) {
                return;  // the connection broke: PQgetResult says so
            }
        }
    }

    // The next result, awaited within the statement deadline (null at the end).
    PGresult* nextResult(Clock::time_point deadline) {
        awaitResult(deadline);
        return PQgetResult(conn_);
    }

    // The last result of a statement just sent (the others cleared).
    PGresult* lastResult() {
        const Clock::time_point deadline = deadlineIn(deadlines_.statementMs);
        PGresult* last = nullptr;
        while (PGresult* res = nextResult(deadline)) {
            if (last) {
                const ExecStatusType st = PQresultStatus(last);
                if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
                    PQclear(res);  // the first failure is the one to tell
                    continue;
                }
                PQclear(last);
            }
            last = res;
        }
        return last;
    }

    const std::string& prepare(const std::string& sql) {
        auto it = prepared_.find(sql);
        if (it != prepared_.end()) {
            return it->second;
        }
        std::string name = "ts" + std::to_string(prepared_.size() + 1);
        if (PQsendPrepare(conn_, name.c_str(), numbered(sql).c_str(), 0, nullptr) != 1) {
            collect(nullptr);
        }
        collect(lastResult());
        return prepared_.emplace(sql, name).first->second;
    }

    struct Queued {
        std::string sql;
        std::vector<Field> params;
        bool prepared;  // a statement of ours, not BEGIN or COMMIT
    };

    // Parameters as the texts libpq sends, with their lengths, so a text
    // holding a NUL byte reaches the server whole (and is refused there,
    // never cut). A null stays a null pointer.
    struct Texts {
        explicit Texts(const std::vector<Field>& params)
            : text(params.size()), values(params.size(), nullptr), lengths(params.size(), 0) {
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
                lengths[i] = static_cast<int>(text[i].size());
            }
        }
        std::vector<std::string> text;
        std::vector<const char*> values;
        std::vector<int> lengths;
    };

    void reconnectIfLost() {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
            return;
        }
        queue_.clear();
        prepared_.clear();
        lastState_.clear();
        PQfinish(conn_);
        conn_ = nullptr;
        try {
            connect();
        } catch (const StoreError& e) {
            PQfinish(conn_);
            conn_ = nullptr;
            throw StoreError(StoreError::Kind::Backend,
                             std::string("tree store (postgres): connection lost; ") + e.what());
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
            sent = batch[i].prepared
                       ? PQsendQueryPrepared(
                             conn_, names[i].c_str(), static_cast<int>(batch[i].params.size()),
                             texts.back().values.data(), texts.back().lengths.data(), nullptr, 0) == 1
                       : PQsendQueryParams(conn_, batch[i].sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                                           0) == 1;
        }
        sent = sent && PQpipelineSync(conn_) == 1;
        std::string failure = sent ? "" : trim(PQerrorMessage(conn_));
        std::string state;
        std::vector<Row> rows;
        // Each statement's result ends with a null; the pipeline ends with its sync.
        std::size_t ends = 0;
        const Clock::time_point deadline = deadlineIn(deadlines_.statementMs);
        for (;;) {
            PGresult* res = nextResult(deadline);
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
            PQfinish(conn_);  // answers were left unread: the next call starts a new session
            conn_ = nullptr;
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

    std::string url_;
    Deadlines deadlines_;
    PGconn* conn_ = nullptr;
    std::string lastState_;
    std::unordered_map<std::string, std::string> prepared_;
    std::vector<Queued> queue_;
};

}  // namespace

std::unique_ptr<Connection> openPostgresConnection(const std::string& url, const Deadlines& deadlines) {
    return std::make_unique<PgConnection>(url, deadlines);
}

}  // namespace treestore
