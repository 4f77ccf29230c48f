// The embedded database (the tree store on SQLite) behind the game's
// database interface: the same random writes go to it and to the in-memory
// database, and every read and count must agree; what it holds survives a
// restart; an unusable file fails every operation with the reason.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "services/memory_database.h"
#include "services/tree_database.h"
#include "support/scratch_store.h"

namespace sc {
namespace {

using Database::Path;
using Database::QueryOrder;

template <class T>
T wait(const Completion<T>& c) {
    for (int i = 0; i < 10000 && !c.ready(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(c.ready());
    return c.get();
}

// Values compared without regard to the order in which a map's keys were
// written (the snapshot's children carry the order that matters).
nlohmann::json unordered(const Json& v) { return nlohmann::json::parse(v.dump()); }

nlohmann::json snapshotJson(const Database::DataSnapshot& s) {
    nlohmann::json out = {{"key", s.key()}, {"value", unordered(s.value())}};
    for (const auto& c : s.children()) {
        out["children"].push_back(snapshotJson(c));
    }
    return out;
}

TEST(TreeDatabase, AgreesWithTheMemoryDatabase) {
    test::ScratchDir dir;
    auto db = services::makeTreeDatabase(dir.path() / "leaderboard.db");
    services::MemoryDatabase memory;
    std::mt19937 rng(3);
    const std::vector<std::string> songs = {"s_a", "s_b"};
    auto randomValue = [&]() -> Json {
        switch (rng() % 7) {
            case 0: return nullptr;
            case 1: return rng() % 2 == 0;
            case 2: return static_cast<int>(rng() % 4);
            case 3: return 1.5;
            case 4: return std::string(1, static_cast<char>('a' + rng() % 3));
            case 5: return Json{{"x", 1}};
            default: return static_cast<int>(rng() % 100);
        }
    };
    for (int round = 0; round < 8; ++round) {
        for (int op = 0; op < 25; ++op) {
            Path path{"p" + std::to_string(rng() % 12)};
            if (rng() % 4 != 0) {
                path.push_back(rng() % 3 == 0 ? "name" : songs[rng() % 2]);
            }
            Json v = randomValue();
            ASSERT_TRUE(memory.set(path, v));
            ASSERT_TRUE(wait(db->setValue(path, v)).isOk());
        }
        SCOPED_TRACE(round);
        const QueryOrder queries[] = {{"s_a", 100}, {"s_a", 3}, {"s_b", 0}, {"name", 5}, {"", 4}, {"", 0}};
        for (const QueryOrder& q : queries) {
            SCOPED_TRACE(q.orderByChild + " " + std::to_string(q.limitToLast));
            auto got = wait(db->read({}, q));
            ASSERT_TRUE(got.isOk()) << got.error();
            EXPECT_EQ(snapshotJson(got.value()), snapshotJson(memory.get({}, q)));
            for (int i = 0; i < 13; ++i) {
                std::string key = "p" + std::to_string(i);
                auto n = wait(db->countAfter({}, q, key));
                ASSERT_TRUE(n.isOk()) << n.error();
                EXPECT_EQ(n.value(), memory.count({}, q, key)) << key;
            }
        }
        for (int i = 0; i < 12; ++i) {
            Path p{"p" + std::to_string(i)};
            auto got = wait(db->read(p, {}));
            ASSERT_TRUE(got.isOk());
            EXPECT_EQ(unordered(got.value().value()), unordered(memory.get(p).value())) << i;
        }
    }
}

TEST(TreeDatabase, KeepsTheLeaderboardAcrossRestarts) {
    test::ScratchDir dir;
    {
        auto db = services::makeTreeDatabase(dir.path() / "leaderboard.db");
        // Not awaited: closing the database still finishes queued writes.
        db->setValue({"p1", "s_a"}, 40);
        db->setValue({"p1", "name"}, "Mia");
    }
    auto db = services::makeTreeDatabase(dir.path() / "leaderboard.db");
    auto got = wait(db->read({}, {"s_a", 100}));
    ASSERT_TRUE(got.isOk());
    ASSERT_EQ(got.value().children().size(), 1u);
    EXPECT_EQ(got.value().children()[0].value(), (Json{{"name", "Mia"}, {"s_a", 40}}));
}

TEST(TreeDatabase, AnUnusableFileFailsEveryOperationWithTheReason) {
    test::ScratchDir dir;
    // A file where its folder should be: nothing can be made there.
    std::ofstream(dir.path() / "data") << "not a folder";
    auto db = services::makeTreeDatabase(dir.path() / "data" / "leaderboard.db");
    Status s = wait(db->setValue({"p1", "s_a"}, 1));
    EXPECT_FALSE(s.isOk());
    EXPECT_NE(s.message().find("leaderboard.db"), std::string::npos) << s.message();
    EXPECT_FALSE(wait(db->read({}, {"s_a", 10})).isOk());
}

// What stands in the file's place and cannot be a database is set aside
// (kept, never deleted) and a new database is made; the file is created only
// by the first operation, so a game that never uses it takes no room for it.
TEST(TreeDatabase, WhatCannotBeADatabaseIsSetAsideAndANewOneMade) {
    for (const char* kind : {"a folder", "a FIFO", "a link to /dev/zero", "a file of garbage"}) {
        SCOPED_TRACE(kind);
        test::ScratchDir dir;
        const auto file = dir.path() / "leaderboard.db";
        const std::string k = kind;
        if (k == "a folder") {
            std::filesystem::create_directories(file / "inside");
        } else if (k == "a FIFO") {
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
        } else if (k == "a link to /dev/zero") {
            std::filesystem::create_symlink("/dev/zero", file);
        } else {
            std::ofstream(file) << std::string(4096, 'x');
        }
        for (int answering = 0; answering < 2; ++answering) {
            auto db = services::makeTreeDatabase(
                file, answering ? services::Answering::AtOnce : services::Answering::OnAWorker);
            ASSERT_TRUE(wait(db->setValue({"p1", "s_a"}, 7)).isOk());
            auto got = wait(db->read({"p1", "s_a"}, {}));
            ASSERT_TRUE(got.isOk()) << got.error();
            EXPECT_EQ(got.value().value(), 7);
        }
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file.string() + ".broken")));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    }
    test::ScratchDir unused;
    { auto db = services::makeTreeDatabase(unused.path() / "leaderboard.db"); }
    EXPECT_FALSE(std::filesystem::exists(unused.path() / "leaderboard.db")) << "opened only when used";
}

}  // namespace
}  // namespace sc
