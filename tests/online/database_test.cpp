// The database as the game reaches it: references, ordered reads with a
// limit, the order of values, bad keys, and a run with no database at all.

#include <gtest/gtest.h>

#include "platform/database.h"
#include "support/fake_services.h"
#include "support/headless.h"

namespace sc::test {
namespace {

// Gives the engine an in-memory database that the tests fill directly with put and then read
// through Database::root(), so ordering, limits and key checks are seen as the game would see
// them. The service has to be set before a reference is made, because a reference keeps the one it
// was made on.
class DatabaseTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        engine->services().database = db;
    }

    // Takes a result without running a frame, which also checks that the operation finished at
    // once. The check is an EXPECT because a fatal assertion cannot be used in a function that
    // returns a value.
    template <class T>
    T now(const Completion<T>& c) {
        EXPECT_TRUE(c.ready());
        return c.get();
    }

    // Keeps the snapshot's own order and does not sort, since that order is what the tests
    // compare.
    std::vector<std::string> keys(const Database::DataSnapshot& s) {
        std::vector<std::string> out;
        for (const auto& c : s.children()) {
            out.push_back(c.key());
        }
        return out;
    }

    std::shared_ptr<FakeDatabase> db = std::make_shared<FakeDatabase>();
};

TEST_F(DatabaseTest, ChildrenComeInTheOrderOfTheirValuesThenKeys) {
    // One child of every kind, given in a scrambled order; the expected
    // order is written out by hand from the rule: no value, false, true,
    // numbers ascending, texts by bytes, maps; equal values by key.
    db->put("p_map/s", Json{{"x", 1}});
    db->put("p_text_b/s", "b");
    db->put("p_num_10/s", 10);
    db->put("p_true/s", true);
    db->put("p_missing/name", "no score");
    db->put("p_num_neg/s", -3);
    db->put("p_text_A/s", "A");
    db->put("p_false/s", false);
    // With -3 and 10 this tells numeric order from text order, in which "10" would come before
    // "2.5".
    db->put("p_num_2_5/s", 2.5);
    // Ties with p_num_10, so the key decides and the a comes first. In the same way feedback and
    // p_missing both lack an s and are ordered by key.
    db->put("a_num_10/s", 10);
    db->put("feedback/0b7c", "hello");

    const auto snap = now(Database::root().orderByChild("s").getValue());
    ASSERT_TRUE(snap.isOk()) << snap.error();
    const std::vector<std::string> expected = {"feedback",  "p_missing", "p_false",  "p_true",
                                               "p_num_neg", "p_num_2_5", "a_num_10", "p_num_10",
                                               "p_text_A",  "p_text_b",  "p_map"};
    EXPECT_EQ(keys(snap.value()), expected);
}

TEST_F(DatabaseTest, LimitToLastKeepsTheHighestInAscendingOrder) {
    struct Case {
        int limit;
        std::vector<std::string> expected;
    };
    for (int i = 0; i < 5; ++i) {
        // Scores run 100, 90, 80, 70, 60, so key order and score order are opposite and a result
        // sorted by key would show.
        db->put("p" + std::to_string(i) + "/s", 100 - i * 10);  // p0 highest
    }
    db->put("feedback/x", "text");
    // A limit of 3 keeps 80, 90 and 100, still ascending, so the best comes last. A limit of 6
    // reaches down to feedback, which has no s and sorts below every number; 100 is more than
    // there is and simply returns all.
    const Case cases[] = {
        {1, {"p0"}},
        {3, {"p2", "p1", "p0"}},
        {6, {"feedback", "p4", "p3", "p2", "p1", "p0"}},
        {100, {"feedback", "p4", "p3", "p2", "p1", "p0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const auto snap = now(Database::root().orderByChild("s").limitToLast(c.limit).getValue());
        ASSERT_TRUE(snap.isOk());
        EXPECT_EQ(keys(snap.value()), c.expected);
    }
}

TEST_F(DatabaseTest, ValuesReadBackAsMapsAndReadingAParentSeesItsChildren) {
    const auto me = Database::root().child("p1");
    EXPECT_TRUE(now(me.child("s_a").setValue(42)).isOk());
    EXPECT_TRUE(now(me.child("name").setValue("Mio")).isOk());

    const auto snap = now(me.getValue());
    ASSERT_TRUE(snap.isOk());
    const auto map = snap->valueAsMap();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("s_a"), 42);
    EXPECT_EQ(map.at("name"), "Mio");
    // Without an ordering the children come by key, not in the order they were written.
    EXPECT_EQ(keys(snap.value()), (std::vector<std::string>{"name", "s_a"}));

    // Removing the last value removes the entry with it.
    EXPECT_TRUE(now(me.child("s_a").setValue(nullptr)).isOk());
    EXPECT_TRUE(now(me.child("name").setValue(nullptr)).isOk());
    EXPECT_FALSE(now(me.getValue())->exists());
}

TEST_F(DatabaseTest, CountAfterGivesTheRankBelowTheTop) {
    for (int i = 0; i < 150; ++i) {
        // Starting at 1000 keeps every key at four digits, so the keys sort as text in the same
        // order as their scores.
        db->put("p" + std::to_string(1000 + i) + "/s", i);  // p1149 highest
    }
    // Neither entry has an s, so both sort below every score and must not add to a count of what
    // comes after a player.
    db->put("feedback/x", "text");
    db->put("p_none/name", "no score");
    const auto q = Database::root().orderByChild("s");
    struct Case {
        std::string key;
        std::int64_t after;
    };
    // Scores run from 0 to 149, so p1040, with score 40, has 149 - 40 = 109 entries after it.
    const Case cases[] = {{"p1149", 0}, {"p1000", 149}, {"p1040", 109}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto n = now(q.countAfter(c.key));
        ASSERT_TRUE(n.isOk());
        EXPECT_EQ(n.value(), c.after);
    }
    // Equal scores: the later key comes after, so it ranks higher.
    db->put("p9999/s", 149);
    EXPECT_EQ(now(q.countAfter("p1149")).value(), 1);
    EXPECT_EQ(now(q.countAfter("p9999")).value(), 0);
}

TEST_F(DatabaseTest, BadKeysAndValuesFailWithTheirReason) {
    const char* badKeys[] = {"", "a/b", "a.b", "a#", "$a", "[a", "a]", "tab\there"};
    for (const char* k : badKeys) {
        SCOPED_TRACE(k);
        // The bad key sits in the middle of the path, with a good child and value after it, so the
        // failure has to carry through to the final write.
        const Status s = now(Database::root().child(k).child("x").setValue(1));
        EXPECT_FALSE(s.isOk());
        EXPECT_FALSE(now(Database::root().orderByChild(k).getValue()).isOk());
    }
    EXPECT_FALSE(
        now(Database::root().child(std::string(Database::MAX_KEY_BYTES + 1, 'k')).setValue(1)).isOk());
    // Exactly the maximum length is accepted, while one byte more was refused just above.
    EXPECT_TRUE(now(Database::root().child(std::string(Database::MAX_KEY_BYTES, 'k')).setValue(1)).isOk());
    // The key is good here and the value is at fault: a list cannot be stored, and the message has
    // to name the path.
    const Status list = now(Database::root().child("p").setValue(Json::array({1, 2})));
    EXPECT_FALSE(list.isOk());
    EXPECT_NE(list.message().find("/p"), std::string::npos) << list.message();
    EXPECT_TRUE(db->acknowledged.size() == 1) << "only the good key was written";
}

TEST_F(DatabaseTest, WithoutADatabaseEveryOperationFailsAtOnce) {
    // Drops only the engine's share of the service. The references below are made afterwards, so
    // they have none to work on, and now() checks that each failure is ready without waiting.
    engine->services().database.reset();
    EXPECT_FALSE(now(Database::root().child("p").setValue(1)).isOk());
    EXPECT_FALSE(now(Database::root().orderByChild("s").limitToLast(3).getValue()).isOk());
    EXPECT_FALSE(now(Database::root().orderByChild("s").countAfter("p")).isOk());
}

TEST_F(DatabaseTest, AReferenceKeepsTheServiceItWasMadeOn) {
    // Made before the service is swapped; the write must reach the first database and leave the
    // second untouched.
    const auto ref = Database::root().child("p");
    auto other = std::make_shared<FakeDatabase>();
    engine->services().database = other;
    EXPECT_TRUE(now(ref.setValue(1)).isOk());
    EXPECT_EQ(db->acknowledged.size(), 1u);
    EXPECT_TRUE(other->writes.empty());
}

}  // namespace
}  // namespace sc::test
