// Whatever stands in the data folder in place of a file the game reads or
// writes (a FIFO, a folder, a link to /dev/zero, a link to a file outside
// the folder), the game starts, plays, saves and ends, says which file it
// could not use, and never reads or writes through the link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/json.h"
#include "support/headless.h"

namespace sc {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class StandIn { Fifo, Folder, DevZero, LinkOut };

const char* nameOf(StandIn s) {
    switch (s) {
        case StandIn::Fifo: return "a FIFO";
        case StandIn::Folder: return "a folder";
        case StandIn::DevZero: return "a link to /dev/zero";
        case StandIn::LinkOut: return "a link out of the folder";
    }
    return "?";
}

struct DataFile {
    const char* name;
    bool namedInTheLog;  // read in a headless play, so its trouble is told
    const char* online;  // online.json to start with, when the file is read only then
};

// Every file of the data folder. The offline ranking copy is read only when
// its panel opens, which a headless play never does; the analytics file is
// written only when something is obtained.
const DataFile kFiles[] = {
    {"mirou.json", true, nullptr},
    {"profile.json", true, nullptr},
    {"leaderboard_outbox.json", true, nullptr},
    {"ads.json", true, nullptr},
    {"language", true, nullptr},
    {"online.json", true, nullptr},
    {"server-account.json", true, R"({"server":"http://127.0.0.1:22998"})"},
    {"audio_offset.json", false, nullptr},
    {"ranking_offline.json", false, nullptr},
    {"analytics.jsonl", false, nullptr},
    {"shelfcats.log", true, nullptr},
    {"leaderboard.db", false, nullptr},
};

class StandInFileTest : public ::testing::TestWithParam<DataFile> {};

TEST_P(StandInFileTest, TheGameStartsPlaysAndSavesWhateverStandsInTheFilesPlace) {
    const DataFile& file = GetParam();
    for (StandIn standIn : {StandIn::Fifo, StandIn::Folder, StandIn::DevZero, StandIn::LinkOut}) {
        SCOPED_TRACE(std::string(file.name) + " is " + nameOf(standIn));
        const fs::path root = test::freshTempDir(std::string("stand-in-") + file.name);
        const fs::path data = root / "data";
        const fs::path outside = root / "outside" / file.name;
        fs::create_directories(data);
        fs::create_directories(outside.parent_path());
        if (file.online) {
            std::ofstream(data / "online.json") << file.online;
        }
        const fs::path at = data / file.name;
        const std::string outsideText = R"({"coin":777,"playerId":"4b1c2d3e-0000-4000-8000-000000000000"})";
        switch (standIn) {
            case StandIn::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); break;
            case StandIn::Folder: fs::create_directories(at / "inside"); break;
            case StandIn::DevZero: fs::create_symlink("/dev/zero", at); break;
            case StandIn::LinkOut:
                std::ofstream(outside) << outsideText;
                fs::create_symlink(outside, at);
                break;
        }
        // A hang is a failure, not a stuck suite: the run is killed at the bound.
        const fs::path out = root / "out.txt";
        const fs::path err = root / "err.txt";
        const std::string command = "timeout -s KILL 120 " + std::string(SHELFCATS_BIN) +
                                    " --headless --json --loops 1 --autoplay none --data-dir '" +
                                    data.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        const std::string said = readAll(err);
        ASSERT_TRUE(WIFEXITED(status)) << said;
        ASSERT_EQ(WEXITSTATUS(status), 0) << "137 is a run killed at the bound\n" << said;
        const Result<Json> result = parseJson(readAll(out), "the printed result");
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(result.value().contains("song")) << readAll(out);
        if (file.namedInTheLog) {
            EXPECT_NE(said.find((data / file.name).string()), std::string::npos) << said;
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "mirou.json"))) << "the game saved";
        if (standIn == StandIn::LinkOut) {
            EXPECT_EQ(readAll(outside), outsideText) << "nothing was written through the link";
            EXPECT_EQ(said.find("777"), std::string::npos) << "nothing was read through the link";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDataFile, StandInFileTest, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<DataFile>& param) {
                             std::string name = param.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace sc
