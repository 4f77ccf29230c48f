// Events, the random generator, files and assets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/headless.h"

namespace sc {
namespace {

// Exercises the engine's support services through their public calls and checks both results and
// leftovers. The event and random tests need no engine and use plain tests, while the file and
// asset tests run on the headless fixture, which supplies a data folder. The random generator is
// one shared state, so each test that draws from it sets the seed first. The file calls return
// results that are tested for success before their value or error is read.
TEST(EventTest, AddInvokeAndClear) {
    Event<int> e;
    std::vector<int> seen;
    e += [&](int v) { seen.push_back(v); };
    const auto id = e.add([&](int v) { seen.push_back(v * 10); });
    e.invoke(2);
    // Handlers run in the order they were added, whichever way that was done: 2 from the first,
    // then 20 from the second.
    EXPECT_EQ(seen, (std::vector<int>{2, 20}));
    e.remove(id);
    e.invoke(3);
    EXPECT_EQ(seen.back(), 3);
    e = nullptr;
    EXPECT_TRUE(e.empty());
    e.invoke(4);
    // Two entries from the first call and one from the second; the cleared event added none.
    EXPECT_EQ(seen.size(), 3u);
}

TEST(EventTest, AHandlerMayClearTheEventWhileItRuns) {
    Event<> e;
    int calls = 0;
    e += [&] {
        ++calls;
        // Drops the handler that is running along with the one after it, so invoke() must keep
        // both alive until its call is over.
        e = nullptr;
    };
    e += [&] { ++calls; };
    e.invoke();
    EXPECT_EQ(calls, 2) << "the handlers of this call still run";
    e.invoke();
    EXPECT_EQ(calls, 2);
}

TEST(RandomTest, IntegerRangeExcludesItsTopAndRealRangeIncludesBothEnds) {
    Random::setSeed(7);
    std::set<int> ints;
    for (int i = 0; i < 2000; ++i) {
        // Integer arguments choose the range without its top. With 2000 draws over three values, a
        // missing one is practically impossible, so the exact set can be compared.
        ints.insert(Random::range(1, 4));
    }
    EXPECT_EQ(ints, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(Random::range(5, 5), 5);
    // Each starts at the opposite end of the range, so the draws themselves have to pull them
    // apart.
    float lo = 1;
    float hi = 0;
    for (int i = 0; i < 200000; ++i) {
        const float v = Random::range(0.0f, 1.0f);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // For even draws, about 200 of the 200000 fall within 0.001 of each end.
    EXPECT_LT(lo, 1e-3);
    EXPECT_GT(hi, 1 - 1e-3);
}

TEST(RandomTest, TheSameSeedGivesTheSameDraws) {
    Random::setSeed(99);
    std::vector<int> a;
    for (int i = 0; i < 10; ++i) a.push_back(Random::range(0, 1000));
    Random::setSeed(99);
    // The ranges and their order must match the first loop, since every draw moves the generator
    // on.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Random::range(0, 1000), a[i]);
}

class FilesTest : public test::HeadlessTest {};

TEST_F(FilesTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporary) {
    const auto path = Files::dataFolder() / "save.json";
    ASSERT_TRUE(Files::writeTextAtomic(path, "first"));
    ASSERT_TRUE(Files::writeTextAtomic(path, "second"));
    EXPECT_EQ(Files::readText(path, Files::SAVE_FILE).value(), "second");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST_F(FilesTest, KeepAsideNeverOverwritesAnEarlierCopy) {
    const auto path = Files::dataFolder() / "save.json";
    ASSERT_TRUE(Files::writeTextAtomic(path, "broken 1"));
    auto first = Files::keepAside(path, ".broken");
    ASSERT_TRUE(first);
    ASSERT_TRUE(Files::writeTextAtomic(path, "broken 2"));
    // The first copy still holds the plain name for this suffix, so a different one has to be
    // found.
    auto second = Files::keepAside(path, ".broken");
    ASSERT_TRUE(second);
    EXPECT_NE(first.value(), second.value());
    EXPECT_EQ(Files::readText(first.value(), Files::SAVE_FILE).value(), "broken 1");
    EXPECT_EQ(Files::readText(second.value(), Files::SAVE_FILE).value(), "broken 2");
    // The file is moved, not copied, which leaves the path free for a new save.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FilesTest, TheDataFolderIsTheOneGiven) {
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(Files::dataFolder().filename().string().rfind("data_", 0), 0u);
}

TEST_F(FilesTest, AssetsLoadByPathWithoutExtensionAndMissingOnesNameThePath) {
    const auto root = test::freshTempDir("assets");
    std::filesystem::create_directories(root / "data");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // engine starts.
    std::ofstream(root / "data" / "greeting.txt") << "hello";
    std::ofstream(root / "data" / "broken.json") << "{\"a\": [1, 2";
    EngineConfig config;
    config.assetDir = root;
    startEngine(config);
    EXPECT_EQ(Assets::loadText("data/greeting").value(), "hello");
    auto missing = Assets::loadText("data/nothing");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("data/nothing"), std::string::npos);
    auto broken = Assets::loadJson("data/broken");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("broken.json"), std::string::npos);
    EXPECT_FALSE(Assets::loadText("../secret")) << "no path leaves the assets folder";
}

}  // namespace
}  // namespace sc
