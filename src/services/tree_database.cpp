#include "services/tree_database.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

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

class TreeDatabase final : public Database::Service {
public:
    TreeDatabase(std::unique_ptr<treestore::Store> store, std::string openError)
        : store_(std::move(store)), openError_(std::move(openError)), worker_([this] { work(); }) {}

    ~TreeDatabase() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_one();
        worker_.join();  // runs what was queued first, so no write is dropped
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

    std::unique_ptr<treestore::Store> store_;
    std::string openError_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;  // last: starts when everything above is ready
};

}  // namespace

std::shared_ptr<Database::Service> makeTreeDatabase(const std::filesystem::path& file) {
    try {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        return std::make_shared<TreeDatabase>(treestore::Store::openSqlite(file.string(), 1), "");
    } catch (const std::exception& e) {
        std::string msg = "database: cannot open " + file.string() + ": " + e.what();
        Log::error("{}", msg);
        return std::make_shared<TreeDatabase>(nullptr, msg);
    }
}

std::shared_ptr<Database::Service> makePostgresTreeDatabase(const std::string& url) {
    try {
        return std::make_shared<TreeDatabase>(treestore::Store::openPostgres(url, 1), "");
    } catch (const std::exception& e) {
        std::string msg = std::string("database: cannot open the PostgreSQL database: ") + e.what();
        Log::error("{}", msg);
        return std::make_shared<TreeDatabase>(nullptr, msg);
    }
}

}  // namespace sc::services
