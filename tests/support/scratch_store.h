#pragma once
// Fresh tree stores for tests: an SQLite file in a new temporary folder, or,
// when SHELFCATS_TEST_POSTGRES names a PostgreSQL server, a new schema of its
// own there (so tests running at once never see each other's rows). The
// PostgreSQL variant is skipped when no server is named.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "treestore/sql.h"
#include "treestore/tree_store.h"

namespace sc::test {

inline std::string postgresUrl() {
    const char* url = std::getenv("SHELFCATS_TEST_POSTGRES");
    return url ? url : "";
}

// A folder that is removed with the object.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("shelfcats-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A schema of its own on the PostgreSQL server, dropped with the object.
class ScratchSchema {
public:
    ScratchSchema() {
        std::random_device rd;
        name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 1000000000u);
        auto c = treestore::openPostgresConnection(postgresUrl());
        c->run("CREATE SCHEMA " + name_, {});
        std::string base = postgresUrl();
        url_ = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name_;
    }
    ~ScratchSchema() {
        try {
            auto c = treestore::openPostgresConnection(postgresUrl());
            c->run("DROP SCHEMA " + name_ + " CASCADE", {});
        } catch (...) {
        }
    }
    const std::string& url() const { return url_; }

private:
    std::string name_;
    std::string url_;
};

// One backend's store for one test.
struct ScratchStore {
    std::unique_ptr<ScratchDir> dir;
    std::unique_ptr<ScratchSchema> schema;
    std::unique_ptr<treestore::Store> store;

    static ScratchStore make(const std::string& backend, int connections = 4) {
        ScratchStore s;
        if (backend == "postgres") {
            s.schema = std::make_unique<ScratchSchema>();
            s.store = treestore::Store::openPostgres(s.schema->url(), connections);
        } else {
            s.dir = std::make_unique<ScratchDir>();
            s.store = treestore::Store::openSqlite((s.dir->path() / "tree.db").string(), connections);
        }
        return s;
    }
    // Another store on the same data (a second server, a restart).
    std::unique_ptr<treestore::Store> reopen(int connections = 4) const {
        if (schema) {
            return treestore::Store::openPostgres(schema->url(), connections);
        }
        return treestore::Store::openSqlite((dir->path() / "tree.db").string(), connections);
    }
};

}  // namespace sc::test
