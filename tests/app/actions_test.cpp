// A script of menu actions runs with the services the game in a window has,
// so the ranking, the contact and the name reach the local profile, the
// leaderboard in the data folder and the review dialog.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/actions.h"
#include "platform/files.h"
#include "platform/localization.h"
#include "save/save_data.h"
#include "support/headless.h"

namespace sc {
namespace {

// A player who has seen the intro and answered the age gate.
std::filesystem::path returningPlayer() {
    const auto dir = test::freshTempDir("data");
    SaveData save;
    save.showCartoon = false;
    save.birthYear = 1990;
    save.birthMonth = 3;
    save.birthDay = 4;
    EXPECT_TRUE(Files::writeTextAtomic(dir / "mirou.json", save.toJsonText()));
    return dir;
}

ActionResult run(const std::string& script, const std::filesystem::path& dir) {
    auto actions = parseActions(script, "script");
    EXPECT_TRUE(actions.isOk()) << actions.error();
    ActionOptions options;
    options.dataDir = dir;
    return runActions(actions.value(), options);
}

TEST(ActionsTest, TheContactButtonOpensTheReviewDialogAndTheStarsAreThanked) {
    const auto dir = returningPlayer();
    const ActionResult r = run("tap SettingButton\ntap ContactButton\nwait 0.5\ntap Star4\nwait 0.1\n", dir);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.toasts.size(), 1u);
    EXPECT_EQ(r.toasts[0], Localization::format("rating_thanks", {"4"}));
    EXPECT_EQ(r.openPanel, std::optional<std::string>("Setting"));
}

TEST(ActionsTest, TheRankingShowsTheLocalProfileAndItsLeaderboard) {
    const auto dir = returningPlayer();
    const ActionResult r = run("tap RankingButton\nwait 0.5\n", dir);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.openPanel, std::optional<std::string>("Ranking"));
    // Signed in to the profile kept in the data folder, with its board beside it.
    EXPECT_TRUE(std::filesystem::exists(dir / "profile.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / "leaderboard.db"));
}

}  // namespace
}  // namespace sc
