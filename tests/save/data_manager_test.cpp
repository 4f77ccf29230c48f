// The save file and its one owner: the exact text written, what is read back
// from odd files, the first start against later starts, the stage events of
// a save, and files that cannot be read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "menu/setting_manager.h"
#include "save/data_manager.h"
#include "save/save_notice.h"
#include "scenes/scenes.h"
#include "stage/stage.h"
#include "support/headless.h"
#include "support/log_capture.h"

namespace sc {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using Pairs = std::vector<std::pair<std::string, int>>;

// Runs the data manager against real files: a test plants a save, creates a manager with
// startManager, then compares what Load returns and the bytes on disk. Creation already does much
// of the work: it reads the file, sets a bad one aside, shows the cartoon and writes a save on a
// first start, and copies the switches to the settings. The file therefore has to be in place
// before startManager is called. restart() gives a loop a new engine on the same folder for each
// case. Later tests add threads, a lock on the folder, a second process and the menu scene.
constexpr const char* kFirstStartText =
    R"({"coin":0,"isHapticAvailable":true,"isSoundAvailable":true,"isMusicAvailable":true,)"
    R"("curSong":"s_happy_family","curThrower":["t_default_1","t_default_2"],"curCatcher":"c_default",)"
    R"("adCount":{"ids":[],"counts":[]},"hiScore":{"ids":[],"counts":[]},"showCartoon":false,)"
    R"("birthYear":0,"birthMonth":0,"birthDay":0,)"
    R"("items":["s_happy_family","c_default","t_default_1","t_default_2"]})";

// A later start: the cartoon has been seen.
constexpr const char* kSeen = R"({"showCartoon":false})";

class DataManagerTest : public test::HeadlessTest {
protected:
    void SetUp() override { HeadlessTest::SetUp(); }

    // Starts the app again on the same data folder, as a player would.
    void restart() {
        EngineConfig config;
        config.dataDir = engine->config().dataDir;
        startEngine(config);
    }
    // Restarts on an empty data folder: a new player.
    void restartFresh() {
        restart();
        // This also clears kept .broken copies, so the next case finds those names free again.
        for (const auto& entry : fs::directory_iterator(Files::dataFolder())) {
            fs::remove_all(entry.path());
        }
    }

    // The menu scene's data manager with its cartoon, created now.
    DataManager& startManager() {
        // Hidden at first, so a cartoon found active afterwards was shown by the manager.
        GameObject& c = scene->createObject("cartoon");
        c.setActive(false);
        cartoon = &c;
        DataManager* made = nullptr;
        // The start-up steps run after this builder and before instantiate returns, so they see
        // the cartoon set here. Tests can check their outcome with no frame in between.
        scene->instantiate(
            [&](GameObject& root) {
                made = &root.addComponent<DataManager>();
                made->cartoon = cartoon;
            },
            "data");
        return *made;
    }

    static fs::path path() { return DataManager::savePath(); }
    // A failed read becomes a marker text rather than a failure here, so the comparison in the
    // test reports it.
    static std::string fileText() {
        auto text = Files::readText(path(), Files::SAVE_FILE);
        return text ? text.value() : "<no file>";
    }
    static void writeFile(const fs::path& p, const std::string& text) {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the next line of a test runs.
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string readFile(const fs::path& p) {
        auto text = Files::readText(p, Files::SAVE_FILE);
        return text ? text.value() : "<no file>";
    }

    Ref<GameObject> cartoon;
};

TEST_F(DataManagerTest, SavePathIsTheDataFolderWithTheFileName) {
    EXPECT_EQ(path(), Files::dataFolder() / "mirou.json");
}

TEST_F(DataManagerTest, FirstStartShowsTheCartoonAndWritesTheFile) {
    ASSERT_FALSE(fs::exists(path()));
    DataManager& manager = startManager();

    EXPECT_EQ(DataManager::Instance(), &manager);
    EXPECT_EQ(manager.gameCount, 0);
    EXPECT_TRUE(cartoon->activeSelf());
    // The record is written with showCartoon already false, which is what makes the next start a
    // later one.
    EXPECT_EQ(fileText(), kFirstStartText);
}

TEST_F(DataManagerTest, LaterStartLeavesTheCartoonAndTheFileAlone) {
    startManager();
    restart();
    DataManager& manager = startManager();

    EXPECT_EQ(manager.gameCount, 2);
    EXPECT_FALSE(cartoon->activeSelf());
    EXPECT_EQ(fileText(), kFirstStartText);
}

TEST_F(DataManagerTest, ConstructedRecordIsWrittenExactly) {
    // The seen save keeps creation from writing a file of its own first. In a newly constructed
    // record showCartoon is true, the one difference from the first-start text.
    writeFile(path(), kSeen);
    DataManager& manager = startManager();
    manager.Save(SaveData{});
    EXPECT_EQ(
        fileText(),
        R"({"coin":0,"isHapticAvailable":true,"isSoundAvailable":true,"isMusicAvailable":true,)"
        R"("curSong":"s_happy_family","curThrower":["t_default_1","t_default_2"],"curCatcher":"c_default",)"
        R"("adCount":{"ids":[],"counts":[]},"hiScore":{"ids":[],"counts":[]},"showCartoon":true,)"
        R"("birthYear":0,"birthMonth":0,"birthDay":0,)"
        R"("items":["s_happy_family","c_default","t_default_1","t_default_2"]})");
}

TEST_F(DataManagerTest, MapOfThreeEntriesIsWrittenAsTwoMatchingListsAndReadBack) {
    writeFile(path(), kSeen);
    DataManager& manager = startManager();
    SaveData data = manager.Load();
    data.hiScore.set("s_happy_family", 12);
    data.hiScore.set("s_teacup_waltz", 3);
    data.hiScore.set("s_moonlit_nap", 40);
    data.hiScore.set("s_happy_family", 15);  // changed in place, keeps its position
    data.adCount.set("c_tabby", 2);
    manager.Save(data);

    const std::string text = fileText();
    EXPECT_NE(text.find(R"("adCount":{"ids":["c_tabby"],"counts":[2]})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("hiScore":{"ids":["s_happy_family","s_teacup_waltz","s_moonlit_nap"],)"
                        R"("counts":[15,3,40]})"),
              std::string::npos)
        << text;
    // The lists match by position: 15 at index 0 belongs to s_happy_family. Entries come back in
    // the order they were first set.
    EXPECT_EQ(manager.Load().hiScore.target,
              (Pairs{{"s_happy_family", 15}, {"s_teacup_waltz", 3}, {"s_moonlit_nap", 40}}));
}

// hiScore is pasted raw into a save text; read is what Load must make of it and rewritten what the
// next Save must produce.
struct DictCase {
    const char* name;
    const char* hiScore;  // the stored object
    Pairs read;
    const char* rewritten;
};

// Pairs are formed up to the end of the shorter list, so three ids and two counts give two pairs.
// For a repeated id the later count is dropped: a keeps 1, not 3.
const DictCase kDictCases[] = {
    {"more ids than counts",
     R"({"ids":["a","b","c"],"counts":[1,2]})",
     {{"a", 1}, {"b", 2}},
     R"({"ids":["a","b"],"counts":[1,2]})"},
    {"more counts than ids",
     R"({"ids":["a"],"counts":[1,2,3]})",
     {{"a", 1}},
     R"({"ids":["a"],"counts":[1]})"},
    {"no ids", R"({"ids":[],"counts":[5]})", {}, R"({"ids":[],"counts":[]})"},
    {"an id listed twice keeps its first pair",
     R"({"ids":["a","b","a"],"counts":[1,2,3]})",
     {{"a", 1}, {"b", 2}},
     R"({"ids":["a","b"],"counts":[1,2]})"},
};

TEST_F(DataManagerTest, OddMapsReadAsTheirFirstUsablePairsAndAreWrittenEven) {
    for (const DictCase& c : kDictCases) {
        SCOPED_TRACE(c.name);
        restart();
        // showCartoon is false so that creation does not save by itself and even out the map
        // before the test has loaded it.
        writeFile(path(), std::string(R"({"showCartoon":false,"coin":7,"hiScore":)") + c.hiScore + "}");
        DataManager& manager = startManager();

        SaveData data = manager.Load();
        EXPECT_EQ(data.hiScore.target, c.read);
        EXPECT_EQ(data.coin, 7) << "the rest of the save is read as well";

        manager.Save(data);
        const std::string text = fileText();
        EXPECT_NE(text.find(std::string(R"("hiScore":)") + c.rewritten), std::string::npos) << text;
    }
}

TEST_F(DataManagerTest, MissingKeysKeepTheirConstructionValues) {
    writeFile(path(), R"({"coin":42,"curSong":"s_moonlit_nap","showCartoon":false})");
    DataManager& manager = startManager();

    SaveData expected;
    expected.coin = 42;
    expected.curSong = "s_moonlit_nap";
    expected.showCartoon = false;
    EXPECT_EQ(manager.Load().toJsonText(), expected.toJsonText());
}

struct SwitchCase {
    const char* saved;
    bool haptic, music, sfx;
};

// One switch is off in each row and the other two on, so a swapped field or a value left over from
// the row before fails the test.
const SwitchCase kSwitchCases[] = {
    {R"({"showCartoon":false,"isHapticAvailable":false})", false, true, true},
    {R"({"showCartoon":false,"isMusicAvailable":false})", true, false, true},
    {R"({"showCartoon":false,"isSoundAvailable":false})", true, true, false},
};

TEST_F(DataManagerTest, CreationCopiesTheSavedSwitchesToTheSettings) {
    for (const SwitchCase& c : kSwitchCases) {
        SCOPED_TRACE(c.saved);
        restart();
        writeFile(path(), c.saved);
        startManager();
        EXPECT_EQ(DataManager::switches().haptics, c.haptic);
        EXPECT_EQ(DataManager::switches().music, c.music);
        EXPECT_EQ(DataManager::switches().sfx, c.sfx);
    }
}

TEST_F(DataManagerTest, FirstManagerStaysTheOneAndALaterCopyRemovesItself) {
    writeFile(path(), kSeen);
    DataManager& first = startManager();
    // A mark set by hand: still 1 after the copy has come and gone, it shows that the copy left
    // the first manager alone.
    first.gameCount = 1;
    writeFile(path(), R"({"coin":9})");  // a copy that ran its steps would show the cartoon

    DataManager& copy = startManager();
    EXPECT_EQ(DataManager::Instance(), &first);
    EXPECT_FALSE(cartoon->activeSelf());
    EXPECT_EQ(fileText(), R"({"coin":9})");
    // Taken now, because the reference copy dangles once the frame removes the object; the Ref
    // then reads as empty.
    Ref<GameObject> copyObject(&copy.gameObject());
    frames(1);
    EXPECT_FALSE(copyObject) << "the copy's object is gone at the end of the frame";
    EXPECT_EQ(DataManager::Instance(), &first);
    EXPECT_EQ(first.gameCount, 1);

    first.gameObject().destroy();
    frames(1);
    EXPECT_EQ(DataManager::Instance(), nullptr);
}

TEST_F(DataManagerTest, LoadsAreSeparateRecordsAndTheLastSaveWins) {
    writeFile(path(), kSeen);
    DataManager& manager = startManager();
    SaveData a = manager.Load();
    SaveData b = manager.Load();
    a.coin = 500;
    manager.Save(a);
    EXPECT_EQ(b.coin, 0);
    EXPECT_EQ(manager.Load().coin, 500);
    b.items.push_back("s_moonlit_nap");
    manager.Save(b);
    const SaveData now = manager.Load();
    // Save writes the whole record, so b, loaded before a was saved, puts coin back from 500 to 0.
    // Code that changes one field has to load right before it saves.
    EXPECT_EQ(now.coin, 0);
    EXPECT_TRUE(now.owns("s_moonlit_nap"));
}

struct StageEventCase {
    const char* name;
    std::optional<bool> shouldUpdateStage;  // none: the one-argument save
    int updates, renews;
};

const StageEventCase kStageEventCases[] = {
    {"update flag true", true, 1, 0},
    {"update flag false", false, 0, 1},
    {"one-argument save", std::nullopt, 0, 0},
};

TEST_F(DataManagerTest, SaveWithTheStageFlagRaisesUpdateOrRenew) {
    writeFile(path(), kSeen);
    DataManager& manager = startManager();
    for (const StageEventCase& c : kStageEventCases) {
        SCOPED_TRACE(c.name);
        std::vector<int> updated, renewed;  // the coins of the records carried
        // Saving with a flag raises saved, with true for an update of the stage and false for a
        // renewal; the one-argument save raises nothing.
        const auto handler = manager.saved.add([&](const SaveData& d, bool rebuild) {
            if (!rebuild) {
                renewed.push_back(d.coin);
                return;
            }
            updated.push_back(d.coin);
            EXPECT_EQ(manager.Load().coin, d.coin) << "the file is written before the event";
        });

        SaveData data = manager.Load();
        // Ten more each time, 10, 20 and 30, so a record from an earlier case cannot pass for this
        // one.
        data.coin += 10;
        if (c.shouldUpdateStage) {
            manager.Save(data, *c.shouldUpdateStage);
        } else {
            manager.Save(data);
        }
        // The vector holds as many copies of the coin total as events are expected: {10} for one,
        // empty for none.
        EXPECT_EQ(updated, std::vector<int>(c.updates, data.coin));
        EXPECT_EQ(renewed, std::vector<int>(c.renews, data.coin));
        // The handler refers to the two vectors of this iteration and must not outlive it.
        manager.saved.remove(handler);
    }
}

TEST_F(DataManagerTest, SaveWithTheStageFlagAndNoStageStillWrites) {
    writeFile(path(), kSeen);
    DataManager& manager = startManager();
    SaveData data = manager.Load();
    data.curSong = "s_teacup_waltz";
    manager.Save(data, true);
    EXPECT_EQ(manager.Load().curSong, "s_teacup_waltz");
}

const char* const kBrokenTexts[] = {
    R"({"coin":1200,"items":["s_happy_family")",  // cut short
    R"([1200])",                                  // not an object
    R"({"coin":"1200"})",                         // a field of the wrong type
};

TEST_F(DataManagerTest, BrokenFileIsKeptAsideAndTheGameStartsAfresh) {
    for (const char* broken : kBrokenTexts) {
        SCOPED_TRACE(broken);
        restartFresh();
        writeFile(path(), broken);
        // Set up before the manager, since the file is read and the error logged during creation.
        LogCapture log;
        DataManager& manager = startManager();

        const fs::path kept = path().string() + ".broken";
        EXPECT_EQ(readFile(kept), broken) << "the player's file is kept byte for byte";
        EXPECT_NE(log.errors().find(path().string()), std::string::npos) << log.errors();
        EXPECT_EQ(manager.gameCount, 0) << "construction values: a first start";
        EXPECT_EQ(fileText(), kFirstStartText);

        SaveData data = manager.Load();
        data.coin = 40;
        manager.Save(data);
        EXPECT_EQ(manager.Load().coin, 40);
        EXPECT_EQ(readFile(kept), broken) << "saving again leaves the kept copy alone";
    }
}

TEST_F(DataManagerTest, SecondBrokenFileDoesNotReplaceTheFirstKeptCopy) {
    writeFile(path(), "first {");
    DataManager& manager = startManager();
    // Creation has moved the first text to .broken and written a new save. This one is read by
    // Load alone, which finds .broken taken, moves the file to .broken.1 and leaves nothing in its
    // place.
    writeFile(path(), "second {");
    manager.Load();

    EXPECT_EQ(readFile(path().string() + ".broken"), "first {");
    EXPECT_EQ(readFile(path().string() + ".broken.1"), "second {");
    EXPECT_FALSE(fs::exists(path())) << "nothing is written by a load";
}

TEST_F(DataManagerTest, LoadWritesTheTextItReadToTheDebugLog) {
    const std::string saved = R"({"coin":77,"showCartoon":false})";
    writeFile(path(), saved);
    DataManager& manager = startManager();
    LogCapture log;
    const auto level = spdlog::default_logger()->level();
    // The level is changed only around the load and then put back, as the default logger is shared
    // by the whole process.
    spdlog::default_logger()->set_level(spdlog::level::debug);
    manager.Load();
    spdlog::default_logger()->set_level(level);
    EXPECT_NE(log.all().find(saved), std::string::npos) << log.all();
}

TEST_F(DataManagerTest, SaveLeavesNoTemporaryFileBehind) {
    DataManager& manager = startManager();
    manager.Save(SaveData{});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Files::dataFolder())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"mirou.json"});
}

// Saves the game cannot use as they stand. A file that is not a readable
// JSON object is set aside whole; a file with wrong fields keeps every field
// that is right. Either way the game starts and its new save is sound.
TEST_F(DataManagerTest, BadSavesAreSetAsideOrRecoveredFieldByField) {
    // wholeFileLost picks the branch at the end of the loop: true expects a first start, false
    // runs check on what was recovered. isFolder comes last with a default, so the rows for files
    // can leave it out.
    struct Case {
        const char* name;
        std::string text;  // empty with isFolder: a folder stands at the save path
        bool wholeFileLost;
        std::function<void(const SaveData&)> check;
        bool isFolder = false;
    };
    const auto none = [](const SaveData&) {};
    // What decides is whether the text can be read as a JSON object at all. 1e999 or an integer
    // beyond 64 bits loses the whole file, while 99999999999 is readable and costs only its own
    // field.
    const Case cases[] = {
        {"a number too large for a double", R"({"coin":1e999,"showCartoon":false})", true, none},
        {"an integer beyond 64 bits", R"({"coin":123456789012345678901234567890})", true, none},
        {"bytes that are not UTF-8", "{\"curSong\":\"s_\xff\xfe\",\"coin\":5}", true, none},
        {"an empty file", "", true, none},
        {"a value nested 100000 deep before another key",
         "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"coin\":5}", true, none},
        {"negative coins and bests",
         R"({"coin":-1,"hiScore":{"ids":["s_happy_family","s_moonlit_nap"],"counts":[-5,238]},)"
         R"("adCount":{"ids":["s_moonlit_nap"],"counts":[-2]},"birthYear":1990})",
         false,
         [](const SaveData& d) {
             // A negative total falls back to 0, and a map entry with a negative count is dropped
             // while its neighbour stays.
             EXPECT_EQ(d.coin, 0);
             EXPECT_EQ(d.hiScore.target, (Pairs{{"s_moonlit_nap", 238}}));
             EXPECT_TRUE(d.adCount.target.empty());
             EXPECT_EQ(d.birthYear, 1990);
         }},
        {"a folder", "", true, none, true},
        {"coins beyond 32 bits",
         R"({"coin":99999999999,"curSong":"s_teacup_waltz","showCartoon":false,"items":["s_happy_family","c_default","t_default_1","t_default_2","s_teacup_waltz"]})",
         false,
         [](const SaveData& d) {
             // A cut to 32 bits would give 99999999999 - 23 * 4294967296 = 1215752191, a positive
             // and believable total.
             EXPECT_EQ(d.coin, 0) << "not wrapped to 1215752191";
             EXPECT_EQ(d.curSong, "s_teacup_waltz");
             EXPECT_TRUE(d.owns("s_teacup_waltz"));
             EXPECT_FALSE(d.showCartoon);
         }},
        {"negative coins beyond 32 bits", R"({"coin":-99999999999,"birthYear":1990})", false,
         [](const SaveData& d) {
             EXPECT_EQ(d.coin, 0);
             EXPECT_EQ(d.birthYear, 1990);
         }},
        {"a float where an integer belongs", R"({"coin":12.5,"birthMonth":3,"isMusicAvailable":false})",
         false,
         [](const SaveData& d) {
             EXPECT_EQ(d.coin, 0);
             EXPECT_EQ(d.birthMonth, 3);
             EXPECT_FALSE(d.isMusicAvailable);
         }},
        {"wrong types here and there",
         R"({"coin":300,"isHapticAvailable":"yes","curCatcher":7,"birthDay":[1],"showCartoon":false})", false,
         [](const SaveData& d) {
             EXPECT_EQ(d.coin, 300);
             EXPECT_TRUE(d.isHapticAvailable);
             EXPECT_EQ(d.curCatcher, SaveData::DEFAULT_CATCHER);
             EXPECT_EQ(d.birthDay, 0);
         }},
        {"bad entries in lists and maps",
         R"({"coin":10,"items":["s_happy_family",3,"c_default","t_default_1","t_default_2","s_moonlit_nap"],)"
         R"("hiScore":{"ids":["s_happy_family","s_moonlit_nap",5],"counts":[40,1e10,7]},)"
         R"("adCount":{"ids":"s_x","counts":[1]}})",
         false,
         [](const SaveData& d) {
             EXPECT_EQ(d.coin, 10);
             EXPECT_EQ(d.items, (std::vector<std::string>{"s_happy_family", "c_default", "t_default_1",
                                                          "t_default_2", "s_moonlit_nap"}));
             // Of three pairs one is left: 1e10 is a float and too big for 32 bits, and the id 5
             // is not a string. The other map is empty because its ids are not a list.
             EXPECT_EQ(d.hiScore.target, (Pairs{{"s_happy_family", 40}}));
             EXPECT_TRUE(d.adCount.target.empty());
         }},
        {"lost defaults come back", R"({"coin":4,"items":[1,2,"s_moonlit_nap"]})", false,
         [](const SaveData& d) {
             // None of the default items is in the stored list; they are added to the one valid
             // entry.
             for (const char* id :
                  {"s_happy_family", "c_default", "t_default_1", "t_default_2", "s_moonlit_nap"}) {
                 EXPECT_TRUE(d.owns(id)) << id;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restartFresh();
        if (c.isFolder) {
            // A folder with something in it, so that moving it aside can be told from making an
            // empty one.
            fs::create_directories(path() / "inside");
        } else {
            writeFile(path(), c.text);
        }
        LogCapture log;
        DataManager& manager = startManager();

        const fs::path kept = path().string() + ".broken";
        if (c.isFolder) {
            EXPECT_TRUE(fs::is_directory(kept / "inside")) << "the folder is moved aside whole";
        } else {
            EXPECT_EQ(readFile(kept), c.text) << "the player's file is kept byte for byte";
        }
        EXPECT_NE(log.errors().find(path().string()), std::string::npos) << log.errors();

        // The save in place is sound: it reads back with no fault at all.
        ASSERT_TRUE(fs::is_regular_file(path()));
        std::vector<std::string> problems;
        // Faults in single fields do not make the parse fail; they are listed in problems. An
        // empty list is therefore what proves that creation wrote a sound file.
        auto reread = SaveData::fromJsonText(fileText(), "reread", &problems);
        ASSERT_TRUE(reread) << reread.error();
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(problems.empty()) << problems.front();
        const SaveData loaded = manager.Load();
        EXPECT_EQ(loaded.toJsonText(), reread.value().toJsonText());
        if (c.wholeFileLost) {
            EXPECT_EQ(manager.gameCount, 0) << "construction values: a first start";
            EXPECT_EQ(fileText(), kFirstStartText);
        } else {
            c.check(loaded);
            // Creation has already replaced the faulty file, so the Load above found nothing to
            // set aside a second time.
            EXPECT_FALSE(fs::exists(path().string() + ".broken.1")) << "the recovered save is read cleanly";
        }
    }
}

TEST_F(DataManagerTest, EachWrongFieldIsNamedInTheLog) {
    writeFile(path(), R"({"coin":99999999999,"birthYear":1.5,"curSong":"s_happy_family"})");
    LogCapture log;
    startManager();
    EXPECT_NE(log.errors().find("\"coin\" is not a 32-bit integer"), std::string::npos) << log.errors();
    EXPECT_NE(log.errors().find("\"birthYear\" is not a 32-bit integer"), std::string::npos) << log.errors();
    EXPECT_EQ(log.errors().find("curSong"), std::string::npos) << log.errors();
}

TEST_F(DataManagerTest, AStringThatIsNotUtf8IsWrittenWithAReplacement) {
    DataManager& manager = startManager();
    SaveData d = manager.Load();
    // 0xFF cannot occur in UTF-8. It is written as U+FFFD, the bytes EF BF BD, so the save stays
    // readable; the raw byte in the file would lose the whole save at the next start.
    d.curCatcher = "c_\xff";
    ASSERT_TRUE(manager.Save(d));
    auto back = SaveData::fromJsonText(fileText(), "back");
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value().curCatcher, "c_\xEF\xBF\xBD");
}

// The old fixed temporary name: a link planted there must lead nowhere.
TEST_F(DataManagerTest, ALinkAtATemporaryNameIsNeverFollowed) {
    DataManager& manager = startManager();
    const fs::path victim = fs::path(Files::dataFolder()).parent_path() / "victim.txt";
    writeFile(victim, "keep me");
    // A save that opened this fixed name for writing would go through the link and overwrite the
    // victim, which lies outside the data folder.
    fs::create_symlink(victim, path().string() + ".tmp");
    SaveData d = manager.Load();
    d.coin = 12;
    ASSERT_TRUE(manager.Save(d));
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_EQ(manager.Load().coin, 12);
    fs::remove(victim);
}

TEST_F(DataManagerTest, ASaveThatFailsIsReportedAndRaised) {
    DataManager& manager = startManager();
    std::vector<std::string> raised;
    manager.saveFailed += [&raised](const std::string& why) { raised.push_back(why); };
    // A file stands where the save should be written: nothing can be made.
    fs::remove(path());
    // A rename cannot put a file in the place of a folder, and the entry inside keeps the folder
    // from being removed as an empty one.
    fs::create_directories(path());
    writeFile(path() / "x", "");
    const Status saved = manager.Save(SaveData{});
    manager.saveFailed = nullptr;
    EXPECT_FALSE(saved);
    EXPECT_NE(saved.message().find(path().string()), std::string::npos) << saved.message();
    // The same message goes three ways: to the caller, to lastSaveError and to the event, which is
    // raised once.
    EXPECT_EQ(DataManager::lastSaveError(), saved.message());
    EXPECT_EQ(raised, std::vector<std::string>{saved.message()});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Files::dataFolder())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"mirou.json"}) << "no temporary file is left";
}

// Two writers at once never leave a mixed or missing file.
TEST_F(DataManagerTest, WritersAtOnceEachLeaveAWholeFile) {
    // Different letters and lengths, so a mix, a short write or a leftover tail equals neither
    // text.
    const std::string a(3000, 'a');
    const std::string b(5000, 'b');
    std::atomic<bool> bad{false};
    std::atomic<int> running{2};
    // Runs on two threads, so it reports through an atomic flag and leaves the check to the main
    // thread. Each thread gets its own copy of the text.
    auto writer = [&](const std::string& text) {
        for (int i = 0; i < 150; ++i) {
            if (!Files::writeTextAtomic(path(), text)) bad = true;
        }
        --running;
    };
    // Written before the threads start, so a read that finds no file counts as a fault from the
    // first pass on.
    ASSERT_TRUE(Files::writeTextAtomic(path(), a));
    std::thread t1(writer, a);
    std::thread t2(writer, b);
    while (running > 0) {
        auto text = Files::readText(path(), Files::SAVE_FILE);
        if (!text || (text.value() != a && text.value() != b)) bad = true;
    }
    t1.join();
    t2.join();
    EXPECT_FALSE(bad);
}

// Another copy of the game holds the folder: this one plays, never writes.
TEST_F(DataManagerTest, ASecondCopyOnTheFolderReadsButNeverWrites) {
    writeFile(path(), R"({"coin":1234,"showCartoon":false})");
    // An flock belongs to an open file, not to a process, so a second open of the folder here
    // shuts the manager out just as another process would. It has to be held before the manager is
    // created.
    const int other = ::open(Files::dataFolder().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    LogCapture log;
    DataManager& manager = startManager();
    EXPECT_TRUE(DataManager::readOnly());
    EXPECT_NE(log.all().find("plays without saving"), std::string::npos) << log.all();
    SaveData d = manager.Load();
    EXPECT_EQ(d.coin, 1234);
    d.coin = 0;
    EXPECT_TRUE(manager.Save(d)) << "not a failure: this copy does not save";
    EXPECT_EQ(fileText(), R"({"coin":1234,"showCartoon":false})");
    ::close(other);
}

TEST_F(DataManagerTest, TheFirstProcessOnAFolderKeepsItsSaveWhileASecondPlays) {
    DataManager& manager = startManager();
    ASSERT_FALSE(DataManager::readOnly());
    SaveData d = manager.Load();
    d.coin = 4321;
    ASSERT_TRUE(manager.Save(d));
    const std::string before = fileText();
    // Beside the data folder, not in it, so the output does not become part of what the second
    // process finds there.
    const fs::path out =
        Files::dataFolder().parent_path() / (Files::dataFolder().filename().string() + ".out");
    // std::system waits for the command to end, so the second game has come and gone while this
    // manager kept the folder. Its errors go into the same file to show up in the failure message.
    const std::string command = std::string(SHELFCATS_BIN) + " --headless --json --loops 1 --data-dir " +
                                Files::dataFolder().string() + " >" + out.string() + " 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    const std::string output = readFile(out);
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("\"coins\":0"), std::string::npos) << "nothing is banked: " << output;
    EXPECT_EQ(fileText(), before) << "the first copy's save is untouched";
    // The second process ending must not take the first one's right to write with it.
    d.coin = 4322;
    ASSERT_TRUE(manager.Save(d));
    EXPECT_EQ(manager.Load().coin, 4322);
    fs::remove(out);
}

// In the game a failed save shows a short notice, then it goes again.
TEST_F(DataManagerTest, AFailedSaveShowsANoticeForAFewSeconds) {
    writeFile(path(), kSeen);
    scenes::registerAll();
    SceneManager::loadScene(scenes::MENU_SCENE);
    frames(3);
    GameObject* notice = GameObject::find("SaveNotice");
    ASSERT_NE(notice, nullptr);
    GameObject* text = notice->findDescendant("Text");
    ASSERT_NE(text, nullptr);
    // The notice object is in the scene from the start; it is its text that is shown and hidden.
    EXPECT_FALSE(text->activeInHierarchy());
    ASSERT_TRUE(DataManager::Instance());
    fs::remove(path());
    fs::create_directories(path() / "in the way");
    EXPECT_FALSE(DataManager::Instance()->Save(SaveData{}));
    frames(1);
    EXPECT_TRUE(text->activeInHierarchy());
    EXPECT_EQ(text->getComponent<Text>()->text(), SaveNotice::TEXT);
    // Half a second past the showing time, so the check does not fall on the frame where the text
    // goes.
    run(SaveNotice::SHOW_SECONDS + 0.5);
    EXPECT_FALSE(text->activeInHierarchy());
}

}  // namespace
}  // namespace sc
