#pragma once
// The advert settings: the rewarded ad unit, the mediation service's SDK key
// and the fixed user id passed to it. Their defaults are built in; a player
// or a test may override them in "ads.json" in the data folder (the same file
// that tunes the simulated network), under "rewardedAdUnitId", "sdkKey" and
// "userId". A value of the wrong form is named in the log, never shown, and
// the default is kept. None of them is ever logged.

#include <filesystem>
#include <string>

namespace sc {

struct AdSettings {
    static constexpr const char* FILE_NAME = "ads.json";
    static constexpr std::size_t AD_UNIT_LENGTH = 16;  // lower-case hexadecimal digits
    static constexpr std::size_t SDK_KEY_LENGTH = 86;  // letters, digits, '-' and '_'
    static constexpr std::size_t USER_ID_MAX = 64;     // printable ASCII

    std::string rewardedAdId = "5c1e8a3f09d7b264";
    std::string sdkKey =
        "Xq3vLm8Rt1Kp9wZs4Yb7NcJd2Hf6Ga0Ue5Ti-Ro_Wk3Lx8Vn1Mq7Pz4Sy9Bj2Dh6Fg0Ca5Er3Tu8Io1Pl7Ak4Z";
    std::string userId = "shelfcats-player";

    // The settings of a file (missing file: the defaults).
    static AdSettings load(const std::filesystem::path& file);
    // The settings of the data folder's file.
    static AdSettings load();

    static bool isAdUnitId(const std::string& s);
    static bool isSdkKey(const std::string& s);
    static bool isUserId(const std::string& s);
};

}  // namespace sc
