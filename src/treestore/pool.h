#pragma once
// A fixed-size pool of connections shared by the threads of a process. A
// thread borrows one for one operation; connections are made on first need.
// A thread waits for a free connection at most `waitMs` (then StoreError),
// and for SQLite's one writer at most as long.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "treestore/sql.h"
#include "treestore/tree_store.h"

namespace treestore {

class ConnectionPool {
public:
    using Factory = std::function<std::unique_ptr<Connection>()>;

    ConnectionPool(Factory factory, int size, int waitMs = 0)
        : factory_(std::move(factory)), size_(size < 1 ? 1 : size), waitMs_(waitMs) {}

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> conn)
            : pool_(&pool), conn_(std::move(conn)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (conn_) {
                pool_->giveBack(std::move(conn_));
            }
        }
        Connection& operator*() const { return *conn_; }
        Connection* operator->() const { return conn_.get(); }
        // Drops a connection that is in an unknown state instead of reusing it.
        void discard() {
            conn_.reset();
            pool_->forget();
        }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<Connection> conn_;
    };

    // Held around every write transaction when the engine takes one writer
    // at a time (SQLite): writers queue here instead of sleeping in the
    // engine's busy handler.
    std::timed_mutex& writeLock() { return writeLock_; }
    bool serialWrites = false;
    int writeWaitMs = 0;  // how long a writer waits for the one before it (0: no bound)
    int retryForMs = 0;   // how long a write that lost a race is run again (0: no bound)

    Lease acquire() {
        std::unique_lock lock(mutex_);
        const auto free = [&] { return !idle_.empty() || made_ < size_; };
        if (waitMs_ <= 0) {
            cv_.wait(lock, free);
        } else if (!cv_.wait_for(lock, std::chrono::milliseconds(waitMs_), free)) {
            throw StoreError(
                StoreError::Kind::Backend,
                "tree store: no database connection came free within " + std::to_string(waitMs_) + " ms");
        }
        if (!idle_.empty()) {
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(conn));
        }
        ++made_;
        lock.unlock();
        try {
            return Lease(*this, factory_());
        } catch (...) {
            forget();
            throw;
        }
    }

    // Opens every connection of the pool now, so that the first requests
    // after a start do not wait for them.
    void fill() {
        std::vector<Lease> held;  // held, so each acquire opens one more
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (made_ >= size_) {
                    break;
                }
            }
            held.push_back(acquire());
        }
    }

private:
    void giveBack(std::unique_ptr<Connection> conn) {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(conn));
        }
        cv_.notify_one();
    }
    void forget() {
        {
            std::lock_guard lock(mutex_);
            --made_;
        }
        cv_.notify_one();
    }

    std::timed_mutex writeLock_;
    Factory factory_;
    int size_;
    int waitMs_;
    int made_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace treestore
