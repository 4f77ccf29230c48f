#include "services/tree_database.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"
#include "treestore/tree_store.h"

namespace sc::services {

namespace {

std::string joined(const Database::Path& path) {
    std::string out;
    for (const auto& k : path) {
        if (!out.empty()) {
            out += '/';
        }
        out += k;
    }
    return out;
}

using Opener = std::function<std::unique_ptr<treestore::Store>()>;

// The store is opened by the first operation, on the worker: a game that
// never shows a leaderboard never creates the file, and on a full disk the
// saved game is written before the database takes any room. An opening that
// fails is the error of every operation, never the save's.
class TreeDatabase final : public Database::Service {
public:
    TreeDatabase(Opener open, std::string what, Answering answering)
        : open_(std::move(open)), what_(std::move(what)) {
        if (answering == Answering::OnAWorker) {
            worker_ = std::thread([this] { work(); });
        }
    }

    ~TreeDatabase() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_one();
        if (worker_.joinable()) {
            worker_.join();  // runs what was queued first, so no write is dropped
        }
    }

    Completion<Status> setValue(const Database::Path& path, Json value) override {
        Completion<Status> done;
        if (path.empty()) {
            done.set(Status::error("database: the root is not written as a whole"));
            return done;
        }
        post([this, done, path, value = std::move(value)] {
            done.set(attempt([&] { store_->set(joined(path), value); }, path));
        });
        return done;
    }

    Completion<Result<Database::DataSnapshot>> read(const Database::Path& path,
                                                    const Database::QueryOrder& query) override {
        Completion<Result<Database::DataSnapshot>> done;
        post([this, done, path, query] {
            Database::DataSnapshot snap;
            Status s = attempt([&] { snap = readNow(path, query); }, path);
            done.set(s ? Result<Database::DataSnapshot>(std::move(snap))
                       : Result<Database::DataSnapshot>(Error{s.message()}));
        });
        return done;
    }

    Completion<Result<std::int64_t>> countAfter(const Database::Path& path, const Database::QueryOrder& query,
                                                const std::string& key) override {
        Completion<Result<std::int64_t>> done;
        post([this, done, path, query, key] {
            std::int64_t n = 0;
            Status s = attempt([&] { n = store_->countAfter(joined(path), query.orderByChild, key); }, path);
            done.set(s ? Result<std::int64_t>(n) : Result<std::int64_t>(Error{s.message()}));
        });
        return done;
    }

private:
    Database::DataSnapshot readNow(const Database::Path& path, const Database::QueryOrder& query) {
        const std::string key = path.empty() ? std::string() : path.back();
        if (query.orderByChild.empty() && query.limitToLast <= 0) {
            return Database::DataSnapshot(key, store_->get(joined(path)));
        }
        auto children = store_->lastN(joined(path), query.orderByChild,
                                      static_cast<std::size_t>(std::max(0, query.limitToLast)));
        if (children.empty()) {
            return Database::DataSnapshot(key, Json());
        }
        std::vector<Database::DataSnapshot> snaps;
        snaps.reserve(children.size());
        for (auto& c : children) {
            snaps.emplace_back(std::move(c.key), std::move(c.value));
        }
        return Database::DataSnapshot(key, std::move(snaps));
    }

    template <class Fn>
    Status attempt(Fn&& fn, const Database::Path& path) {
        if (open_) {
            const Opener open = std::move(open_);
            open_ = nullptr;
            try {
                store_ = open();
            } catch (const std::exception& e) {
                openError_ = "database: cannot open " + what_ + ": " + e.what();
                Log::error("{}", openError_);
            }
        }
        if (!store_) {
            return Status::error(openError_);
        }
        try {
            fn();
            return Status::ok();
        } catch (const std::exception& e) {
            return Status::error("database: /" + joined(path) + ": " + e.what());
        }
    }

    void post(std::function<void()> job) {
        if (!worker_.joinable()) {
            job();  // answered at once
            return;
        }
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }

    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    Opener open_;  // until the first operation
    std::string what_;
    std::unique_ptr<treestore::Store> store_;
    std::string openError_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;  // last: starts when everything above is ready
};

// Opens the file, setting aside what stands in its place and cannot be a
// database: a folder, a FIFO (SQLite would wait on it for ever), a device, a
// link (the data folder's files are the game's own), or a file that SQLite
// says is no database. A file that fails for any other reason (a full disk,
// a locked file) stays where it is: it may hold the leaderboard.
std::unique_ptr<treestore::Store> openTreeFile(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    auto setAside = [&](const std::string& why) {
        auto kept = Files::keepAside(file, ".broken");
        Log::error(
            "database: {}: {}; {}", validUtf8(file.string()), why,
            kept ? "kept as " + validUtf8(kept.value().string()) + ", starting a new one" : kept.error());
    };
    const auto status = std::filesystem::symlink_status(file, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        setAside("not a regular file");
    }
    try {
        return treestore::Store::openSqlite(file.string(), 1);
    } catch (const std::exception& e) {
        if (std::string_view(e.what()).find("not a database") == std::string_view::npos) {
            throw;
        }
        setAside("not a database");
    }
    return treestore::Store::openSqlite(file.string(), 1);
}

}  // namespace

std::shared_ptr<Database::Service> makeTreeDatabase(const std::filesystem::path& file, Answering answering) {
    return std::make_shared<TreeDatabase>([file] { return openTreeFile(file); }, validUtf8(file.string()),
                                          answering);
}

std::shared_ptr<Database::Service> makePostgresTreeDatabase(const std::string& url) {
    return std::make_shared<TreeDatabase>([url] { return treestore::Store::openPostgres(url, 1); },
                                          "the PostgreSQL database", Answering::OnAWorker);
}

}  // namespace sc::services
