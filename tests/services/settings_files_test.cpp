// The online settings of the data folder: a server URL that is not one, a
// setting of the wrong type or an account that is not an account is one log
// line naming the file and the key, and the game goes on with the default.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/games_service.h"
#include "services/remote_services.h"
#include "support/headless.h"
#include "support/log_capture.h"

namespace sc {
namespace {

namespace fs = std::filesystem;

class OnlineSettingsTest : public test::HeadlessTest {
protected:
    fs::path folder() const { return Files::dataFolder(); }
    void write(const char* name, const std::string& text) {
        ASSERT_TRUE(Files::writeTextAtomic(folder() / name, text));
    }
};

TEST(ServerUrlTest, OnlyHttpOrHttpsWithAHostAndAPortInRangeIsAServer) {
    for (const char* good : {"http://127.0.0.1:22901", "https://scores.example.org", "http://localhost:1/",
                             "http://[::1]:65535", "http://a-b.c_d:8080"}) {
        EXPECT_EQ(services::serverUrlProblem(good), "") << good;
    }
    for (const char* bad :
         {"", "ftp://127.0.0.1:22901", "127.0.0.1:22901", "http://", "https://:8080",
          "http://host:", "http://host:0", "http://host:65536", "http://host:123456", "http://host:-1",
          "http://host:8o", "http://host/path", "http://user@host", "http://host?x=1", "http://[::1",
          "http://[zz]:1", "http://[::1]x", "http://host name", "HTTP://host"}) {
        EXPECT_NE(services::serverUrlProblem(bad), "") << bad;
    }
}

TEST_F(OnlineSettingsTest, AServerSettingThatIsNotAServerIsLoggedAndTheEmbeddedBoardIsUsed) {
    struct Case {
        const char* text;
        const char* logged;  // a part of the line, beside the file's path
    };
    const Case cases[] = {
        {R"({"server":"ftp://127.0.0.1:22901"})", "\"server\""},
        {R"({"server":"http://127.0.0.1:70000"})", "\"server\""},
        {R"({"server":5})", "\"server\""},
        {R"({"server":null})", "\"server\""},
        {R"(["http://127.0.0.1:22901"])", "not a JSON object"},
        {R"({"server":)", "not valid JSON"},
        {"", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write("online.json", c.text);
        test::LogCapture log;
        EXPECT_EQ(services::serverUrl(folder()), "");
        EXPECT_NE(log.errors().find((folder() / "online.json").string()), std::string::npos) << log.errors();
        EXPECT_NE(log.errors().find(c.logged), std::string::npos) << log.errors();
    }
    write("online.json", R"({"server":"http://127.0.0.1:22901"})");
    EXPECT_EQ(services::serverUrl(folder()), "http://127.0.0.1:22901");
    write("online.json", R"({"other":1})");
    test::LogCapture quiet;
    EXPECT_EQ(services::serverUrl(folder()), "") << "no server set";
    EXPECT_EQ(quiet.errors(), "");
}

// The account file is read when the services are made: a broken one means a
// new sign-in, never a crash at the start.
TEST_F(OnlineSettingsTest, AnAccountThatIsNotAnAccountIsLoggedAndTheDeviceSignsInAnew) {
    const std::string url = "http://127.0.0.1:22902";  // nothing listens there
    const std::string good = R"("playerId":"p-1","token":"t-1")";
    const std::string texts[] = {
        R"({"server":5,)" + good + "}",
        R"({"server":[1],)" + good + "}",
        std::string(R"({"server":")") + url + R"(","playerId":7,"token":"t"})",
        std::string("{\"server\":") + std::string(200, '[') + std::string(200, ']') + "}",
        std::string("{"),
        std::string("[]")};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        write(services::SERVER_ACCOUNT_FILE, text);
        test::LogCapture log;
        const services::ServerServices made = services::makeServerServices(url, folder());
        EXPECT_FALSE(made.gamesService->isSignedIn());
        EXPECT_NE(log.errors().find(services::SERVER_ACCOUNT_FILE), std::string::npos) << log.errors();
    }
}

}  // namespace
}  // namespace sc
