// The tree store on each backend: values by path, the ordered query with its
// ordering rules and limits, ranks, create-only writes, bad input, restarts
// and concurrent writers. Expected orders are written out by hand or
// computed here by sorting a plain model, never through the store.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <tuple>

#include "support/scratch_store.h"

namespace {

using treestore::Store;
using treestore::StoreError;
using treestore::Value;

class TreeStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgres" && sc::test::postgresUrl().empty()) {
            GTEST_SKIP() << "SHELFCATS_TEST_POSTGRES is not set";
        }
        scratch_ = sc::test::ScratchStore::make(GetParam());
    }

    Store& store() { return *scratch_.store; }
    void set(const std::string& path, const Value& v) { store().set(path, v); }
    Value get(const std::string& path) { return store().get(path); }

    std::vector<std::string> keysOf(const std::string& path, const std::string& by, std::size_t n) {
        std::vector<std::string> keys;
        for (auto& c : store().lastN(path, by, n)) {
            keys.push_back(c.key);
        }
        return keys;
    }

    sc::test::ScratchStore scratch_;
};

TEST_P(TreeStoreTest, SetAndGetScalarsAndMaps) {
    set("p1/name", "Mia");
    set("p1/s_a", 12);
    // Reading the player gives the whole map, not null.
    EXPECT_EQ(get("p1"), Value({{"name", "Mia"}, {"s_a", 12}}));
    EXPECT_EQ(get("p1/s_a"), 12);
    EXPECT_EQ(get("p2"), Value());

    // Each kind of scalar comes back as it went in.
    const Value scalars[] = {
        false, true, 0, -7, 2.5, 2147483647, "", "text with ünïcode", "a/b is fine as a value"};
    for (const Value& v : scalars) {
        SCOPED_TRACE(v.dump());
        set("k/v", v);
        EXPECT_EQ(get("k/v"), v);
    }

    // A map replaces a scalar and a scalar a map; null deletes and empty maps
    // above the deleted node go with it.
    set("p1/s_a", Value({{"deep", {{"er", 1}}}}));
    EXPECT_EQ(get("p1/s_a/deep/er"), 1);
    set("p1", 5);
    EXPECT_EQ(get("p1"), 5);
    EXPECT_EQ(get("p1/name"), Value());
    set("p1/x/y", "z");  // the scalar in the way becomes a map
    EXPECT_EQ(get("p1"), Value({{"x", {{"y", "z"}}}}));
    set("p1/x/y", nullptr);
    EXPECT_EQ(get("p1"), Value());
    EXPECT_EQ(get("p1/x"), Value());
    set("p3", 4);
    set("p3/name", nullptr);  // removing below a scalar leaves the scalar
    EXPECT_EQ(get("p3"), 4);
    set("p3", nullptr);
    set("p2", Value::object());
    EXPECT_EQ(get("p2"), Value());

    // The root is a map of everything.
    set("a", 1);
    EXPECT_EQ(get(""), Value({{"a", 1}, {"k", {{"v", "a/b is fine as a value"}}}}));
}

// The order of the query: without the value, false, true, numbers ascending,
// texts, maps; equal values by key. Keys are written in scrambled order.
TEST_P(TreeStoreTest, OrderingTable) {
    const std::pair<const char*, Value> children[] = {
        {"m2", Value({{"v", {{"x", 1}}}})},
        {"t_b", Value({{"v", "b"}})},
        {"n10", Value({{"v", 10}})},
        {"none2", Value({{"other", 1}})},
        {"f", Value({{"v", false}})},
        {"t_a2", Value({{"v", "a"}})},
        {"nneg", Value({{"v", -3}})},
        {"tr", Value({{"v", true}})},
        {"n2_5", Value({{"v", 2.5}})},
        {"t_a1", Value({{"v", "a"}})},
        {"m1", Value({{"v", {{"y", 2}}}})},
        {"scalar", Value(7)},  // a child that is not a map has no value under "v"
        {"n0", Value({{"v", 0}})},
        {"nb", Value({{"v", 10}})},
        {"t_empty", Value({{"v", ""}})},
        {"none1", Value({{"w", "x"}})},
    };
    for (const auto& [key, v] : children) {
        set(std::string("board/") + key, v);
    }
    const std::vector<std::string> expected = {
        "none1",   "none2", "scalar",               // without the value, by key
        "f",       "tr",                            // false, true
        "nneg",    "n0",    "n2_5",   "n10", "nb",  // numbers; 10 twice: by key
        "t_empty", "t_a1",  "t_a2",   "t_b",        // texts by bytes, ties by key
        "m1",      "m2",                            // maps, by key
    };
    EXPECT_EQ(keysOf("board", "v", 100), expected);

    // Each child comes with its whole value.
    auto all = store().lastN("board", "v", 100);
    ASSERT_EQ(all.size(), expected.size());
    EXPECT_EQ(all[2].value, 7);
    EXPECT_EQ(all[0].value, Value({{"w", "x"}}));
    EXPECT_EQ(all[15].value, Value({{"v", {{"x", 1}}}}));
}

TEST_P(TreeStoreTest, LastNLimits) {
    // Five scored players and three without a score on the song.
    const std::pair<const char*, int> scores[] = {{"pa", 30}, {"pb", 10}, {"pc", 50}, {"pd", 20}, {"pe", 40}};
    for (const auto& [p, s] : scores) {
        set(std::string(p) + "/s_x", s);
        set(std::string(p) + "/name", p);
    }
    for (const char* p : {"qa", "qb", "qc"}) {
        set(std::string(p) + "/name", p);
    }
    struct Case {
        std::size_t n;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {0, {"qa", "qb", "qc", "pb", "pd", "pa", "pe", "pc"}},  // no limit: every child
        {1, {"pc"}},
        {3, {"pa", "pe", "pc"}},
        {5, {"pb", "pd", "pa", "pe", "pc"}},
        {6, {"qc", "pb", "pd", "pa", "pe", "pc"}},  // the unscored with the highest key
        {8, {"qa", "qb", "qc", "pb", "pd", "pa", "pe", "pc"}},
        {100, {"qa", "qb", "qc", "pb", "pd", "pa", "pe", "pc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(keysOf("", "s_x", c.n), c.keys);
    }
    // A node with no children, and a missing one, give nothing.
    EXPECT_TRUE(store().lastN("nothing/here", "s_x", 10).empty());
}

TEST_P(TreeStoreTest, TiesByKeyAndTheFeedbackNode) {
    set("p3/s_x", 5);
    set("p1/s_x", 5);
    set("p2/s_x", 5);
    set("p0/s_x", 9);
    set("p1/name", "one");
    set("feedback/0b0c1f4e-2d3a-4e5f-8a9b-0c1d2e3f4a5b", "more songs please");
    set("feedback/7f1c2d3e-4a5b-4c6d-9e8f-0a1b2c3d4e5f", "");

    auto rows = store().lastN("", "s_x", 100);
    std::vector<std::string> keys;
    for (auto& r : rows) {
        keys.push_back(r.key);
    }
    // The feedback node has no song value: it comes first, before the ties.
    EXPECT_EQ(keys, (std::vector<std::string>{"feedback", "p1", "p2", "p3", "p0"}));
    EXPECT_EQ(rows[0].value.size(), 2u);
    EXPECT_EQ(rows[1].value, Value({{"name", "one"}, {"s_x", 5}}));

    // With the limit at the scored players, the feedback node is not read.
    EXPECT_EQ(keysOf("", "s_x", 4), (std::vector<std::string>{"p1", "p2", "p3", "p0"}));

    // Ranks count from the top; ties rank the later key first.
    const std::pair<const char*, std::int64_t> ranks[] = {{"p0", 1}, {"p3", 2}, {"p2", 3}, {"p1", 4}};
    for (const auto& [p, r] : ranks) {
        SCOPED_TRACE(p);
        auto rk = store().rank("", "s_x", p);
        ASSERT_TRUE(rk.has_value());
        EXPECT_EQ(rk->position, r);
        EXPECT_EQ(rk->of, 4);
    }
    EXPECT_FALSE(store().rank("", "s_x", "feedback").has_value());
    EXPECT_FALSE(store().rank("", "s_x", "nobody").has_value());
}

TEST_P(TreeStoreTest, CreateOnlyNeverOverwrites) {
    EXPECT_TRUE(store().create("feedback/a1", "first"));
    EXPECT_FALSE(store().create("feedback/a1", "second"));
    EXPECT_EQ(get("feedback/a1"), "first");
    EXPECT_TRUE(store().create("feedback/a2", ""));
    EXPECT_EQ(get("feedback"), Value({{"a1", "first"}, {"a2", ""}}));
}

TEST_P(TreeStoreTest, BadPathsAndValuesAreRefusedAndChangeNothing) {
    set("p1/s_x", 3);
    const char* paths[] = {"a//b",   "/a",  "a/", "a/../b", "a/./b", "a/b\x01",
                           "a/\x7f", "a#b", "a$", "a[0]",   "a\nb"};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        try {
            set(p, 1);
            ADD_FAILURE() << "accepted";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.kind(), StoreError::Kind::BadPath);
            EXPECT_NE(std::string(e.what()).find("segment"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(set(std::string(800, 'k'), 1), StoreError);
    EXPECT_THROW(set(std::string(600, 'k') + "/" + std::string(600, 'k'), 1), StoreError);
    EXPECT_THROW(set("p1/list", Value::array({1, 2})), StoreError);
    EXPECT_THROW(set("p1", Value({{"ok", 1}, {"bad.key", 2}})), StoreError);
    EXPECT_EQ(get(""), Value({{"p1", {{"s_x", 3}}}}));
}

TEST_P(TreeStoreTest, SurvivesReopening) {
    set("p1/s_x", 42);
    set("p1/name", "Mia");
    scratch_.store.reset();
    scratch_.store = scratch_.reopen();
    EXPECT_EQ(get("p1"), Value({{"name", "Mia"}, {"s_x", 42}}));
    EXPECT_EQ(store().rank("", "s_x", "p1")->position, 1);
}

// Random writes against a plain model of the scores: the query and every
// rank agree with the model after each round (this is what keeps the rank
// counts honest through updates, deletes and replaced players).
TEST_P(TreeStoreTest, RanksAndQueriesFollowAModel) {
    std::mt19937 rng(7);
    // Children of the root: a score when scored, none for a child without one
    // (a map with a name only, or a scalar).
    std::map<std::string, std::optional<int>> model;
    auto player = [&](int i) { return "p" + std::to_string(i); };
    for (int round = 0; round < 12; ++round) {
        for (int op = 0; op < 15; ++op) {
            std::string p = player(static_cast<int>(rng() % 20));
            switch (rng() % 6) {
                case 0:
                    set(p, nullptr);
                    model.erase(p);
                    break;
                case 1: {
                    int s = static_cast<int>(rng() % 6);
                    set(p, Value({{"name", p}, {"s_x", s}}));
                    model[p] = s;
                    break;
                }
                case 2:
                    set(p, "not a map");
                    model[p] = std::nullopt;
                    break;
                case 3:
                    set(p + "/name", p);  // keeps a score, drops a scalar
                    if (!model.count(p)) model[p] = std::nullopt;
                    break;
                default: {
                    int s = static_cast<int>(rng() % 6);  // few values: many ties
                    set(p + "/s_x", s);
                    model[p] = s;
                }
            }
        }
        // The whole order, from first principles: unscored by key, then by
        // score, ties by key.
        std::vector<std::tuple<int, int, std::string>> order;
        std::int64_t scored = 0;
        for (auto& [p, s] : model) {
            order.emplace_back(s ? 1 : 0, s.value_or(0), p);
            scored += s ? 1 : 0;
        }
        std::sort(order.begin(), order.end());
        std::vector<std::string> all;
        for (auto& o : order) {
            all.push_back(std::get<2>(o));
        }
        SCOPED_TRACE(round);
        EXPECT_EQ(keysOf("", "s_x", 0), all);
        std::vector<std::string> top(all.size() > 5 ? all.end() - 5 : all.begin(), all.end());
        EXPECT_EQ(keysOf("", "s_x", 5), top);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::string& p = std::get<2>(order[i]);
            const auto after = static_cast<std::int64_t>(order.size() - 1 - i);
            EXPECT_EQ(store().countAfter("", "s_x", p), after) << p;
            auto rk = store().rank("", "s_x", p);
            ASSERT_EQ(rk.has_value(), std::get<0>(order[i]) == 1) << p;
            if (rk) {
                EXPECT_EQ(rk->position, after + 1) << p;
                EXPECT_EQ(rk->of, scored);
            }
        }
        // A child that is not there ranks among the unscored, by key.
        std::int64_t afterMissing = scored;
        for (auto& [p, s] : model) {
            afterMissing += (!s && p > "p15x") ? 1 : 0;
        }
        EXPECT_EQ(store().countAfter("", "s_x", "p15x"), afterMissing);
        // By key alone.
        std::vector<std::string> byKey;
        for (auto& [p, s] : model) {
            byKey.push_back(p);
        }
        EXPECT_EQ(keysOf("", "", 0), byKey);
        if (!byKey.empty()) {
            EXPECT_EQ(store().countAfter("", "", byKey.front()), static_cast<std::int64_t>(byKey.size() - 1));
        }
    }
}

// Scores far apart, negative, fractional and huge, replaced at random: every
// rank agrees with a sorted model, also after the store is opened on a
// database that has only the per-score counts (as one written by an earlier
// version of the game has).
TEST_P(TreeStoreTest, RanksOfScoresFarApartFollowAModel) {
    const double scores[] = {-1000.5, -256, -255.5, -1,  0,    0.25, 1,   255,  255.75,
                             256,     257,  511,    512, 1000, 4097, 1e6, 3e15, 1e300};
    std::mt19937 rng(11);
    std::map<std::string, double> model;
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        std::vector<std::pair<double, std::string>> order;
        for (auto& [p, s] : model) {
            order.emplace_back(s, p);
        }
        std::sort(order.rbegin(), order.rend());  // highest first, ties by the later key
        for (std::size_t i = 0; i < order.size(); ++i) {
            auto rk = store().rank("", "s_x", order[i].second);
            ASSERT_TRUE(rk.has_value()) << order[i].second;
            EXPECT_EQ(rk->position, static_cast<std::int64_t>(i + 1))
                << order[i].second << " " << order[i].first;
            EXPECT_EQ(rk->of, static_cast<std::int64_t>(order.size()));
        }
    };
    for (int op = 0; op < 150; ++op) {
        // Players whose keys end in many different characters, some not ASCII.
        const std::string p = "p" + std::to_string(rng() % 40) + (op % 3 == 0 ? "é" : "");
        if (rng() % 8 == 0) {
            set(p, nullptr);
            model.erase(p);
        } else {
            const double s = scores[rng() % std::size(scores)];
            set(p + "/s_x", s);
            model[p] = s;
        }
    }
    check("written");
    store().withConnection([](treestore::Connection& c) {
        c.run("DELETE FROM tree_count WHERE key <> ?", {std::string("s_x")});
    });
    scratch_.store.reset();
    scratch_.store = scratch_.reopen();
    check("reopened on per-score counts only");
    set("p_new/s_x", 300);
    model["p_new"] = 300;
    check("written after reopening");
}

TEST_P(TreeStoreTest, ConcurrentWritersKeepCountsRight) {
    constexpr int THREADS = 6;
    constexpr int WRITES = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < WRITES; ++i) {
                // Every thread writes the same few players: the writes race.
                std::string p = "p" + std::to_string(i % 5);
                store().set(p + "/s_x", t * 1000 + i);
                store().set(p + "/name", "n" + std::to_string(t));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::vector<std::pair<int, std::string>> sorted;
    for (int i = 0; i < 5; ++i) {
        std::string p = "p" + std::to_string(i);
        sorted.emplace_back(get(p + "/s_x").get<int>(), p);
    }
    std::sort(sorted.rbegin(), sorted.rend());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        auto rk = store().rank("", "s_x", sorted[i].second);
        ASSERT_TRUE(rk.has_value());
        EXPECT_EQ(rk->position, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(rk->of, 5);
    }
}

// The count rows say what the rows hold: per number, per bucket and in all,
// recounted here from the rows themselves; and no row outlives its parent.
void expectCountsMatchRows(Store& store, const std::string& song) {
    store.withConnection([&](treestore::Connection& c) {
        std::map<double, std::int64_t> fromRows, exact;
        for (const auto& r :
             c.run("SELECT num, COUNT(*) FROM tree_node WHERE gparent = '' AND key = ? AND cls = 3"
                   " GROUP BY num",
                   {song})) {
            fromRows[treestore::asDouble(r[0])] = treestore::asInt(r[1]);
        }
        std::int64_t total = 0;
        for (const auto& r : c.run("SELECT num, n FROM tree_count WHERE gparent = '' AND key = ?", {song})) {
            if (treestore::asInt(r[1]) != 0) exact[treestore::asDouble(r[0])] = treestore::asInt(r[1]);
        }
        for (const auto& [num, n] : fromRows) total += n;
        EXPECT_EQ(exact, fromRows);
        auto sumOf = [&](const std::string& from, const std::string& to) {
            return treestore::asInt(
                c.run(
                     "SELECT COALESCE(SUM(n), 0) FROM tree_count WHERE gparent = '' AND key >= ? AND key < ?",
                     {from, to})
                    .at(0)[0]);
        };
        EXPECT_EQ(sumOf(song + "#", song + "$"), total) << "buckets";
        EXPECT_EQ(sumOf(song + "$", song + "%"), total) << "totals";
        const auto orphans = c.run(
            "SELECT c.parent, c.key FROM tree_node c WHERE c.parent <> '' AND NOT EXISTS"
            " (SELECT 1 FROM tree_node p WHERE p.parent = COALESCE(c.gparent, '') AND p.key = c.pkey AND "
            "p.cls = 5)",
            {});
        EXPECT_TRUE(orphans.empty()) << treestore::asText(orphans.at(0)[0]) << "/"
                                     << treestore::asText(orphans.at(0)[1]);
    });
}

// Writers race on the same few players with every kind of write a score can
// meet: a new best, a rename, the player removed, a scalar or a map in the
// way. Whatever order they land in, the counts follow the rows and each
// rank matches a model sorted here from the tree.
TEST_P(TreeStoreTest, CountsFollowRowsUnderEveryKindOfRacingWrite) {
    constexpr int THREADS = 6;
    constexpr int WRITES = 60;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([this, t] {
            std::mt19937 rng(static_cast<unsigned>(t) + 11);
            for (int i = 0; i < WRITES; ++i) {
                const std::string p = "p" + std::to_string(rng() % 4);
                switch (rng() % 8) {
                    case 0: store().set(p, nullptr); break;
                    case 1: store().set(p, 7); break;  // a scalar where the player's map was
                    case 2: store().set(p + "/s_x", Value({{"deep", 1}})); break;
                    case 3: store().set(p + "/name", "n" + std::to_string(t)); break;
                    default: store().set(p + "/s_x", static_cast<int>(rng() % 600)); break;  // buckets apart
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    expectCountsMatchRows(store(), "s_x");
    // The model: the players with a value under s_x, highest first (a map
    // above every number), ties by key descending.
    std::vector<std::tuple<bool, double, std::string>> scored;
    const Value all = get("");
    if (all.is_object()) {
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it->is_object() && it->contains("s_x")) {
                const Value& v = (*it)["s_x"];
                scored.emplace_back(v.is_object(), v.is_number() ? v.get<double>() : 0, it.key());
            }
        }
    }
    std::sort(scored.rbegin(), scored.rend());
    for (std::size_t i = 0; i < scored.size(); ++i) {
        const std::string& key = std::get<2>(scored[i]);
        auto rk = store().rank("", "s_x", key);
        ASSERT_TRUE(rk.has_value()) << key;
        EXPECT_EQ(rk->position, static_cast<std::int64_t>(i + 1)) << key;
        EXPECT_EQ(rk->of, static_cast<std::int64_t>(scored.size()));
    }
}

// One write after another, each kind of place a scalar can land: the value
// reads back and the counts follow.
TEST_P(TreeStoreTest, ScalarWritesInEveryPlaceKeepCounts) {
    struct Step {
        const char* path;
        Value value;
        const char* readPath;
        Value expected;
    };
    const Step steps[] = {
        {"pa/s_x", 10, "pa", Value({{"s_x", 10}})},                        // a new player
        {"pa/s_x", 10, "pa/s_x", 10},                                      // the same score again
        {"pa/s_x", 300, "pa/s_x", 300},                                    // into another bucket
        {"pa/name", "Mia", "pa", Value({{"name", "Mia"}, {"s_x", 300}})},  // a text beside it
        {"pb", 5, "pb", 5},                                                // a scalar player
        {"pb/s_x", 3, "pb", Value({{"s_x", 3}})},                          // the scalar in the way goes
        {"pa/s_x", Value({{"m", 1}}), "pa/s_x", Value({{"m", 1}})},        // a map where the score was
        {"pa/s_x", 42, "pa/s_x", 42},                                      // a score where the map was
        {"pa/s_x", true, "pa/s_x", true},                                  // not a number any more
        {"pc/deep/s_x", 9, "pc/deep/s_x", 9},                              // missing maps above
        {"pc/deep/s_x", 8, "pc/deep", Value({{"s_x", 8}})},
        {"pa/s_x", 2.5, "pa/s_x", 2.5},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.path) + " = " + st.value.dump());
        set(st.path, st.value);
        EXPECT_EQ(get(st.readPath), st.expected);
        expectCountsMatchRows(store(), "s_x");
    }
    auto rk = store().rank("", "s_x", "pa");
    ASSERT_TRUE(rk.has_value());
    EXPECT_EQ(rk->position, 2);  // pb's 3 is above pa's 2.5
    EXPECT_EQ(rk->of, 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, TreeStoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
