/*
 * Reads overrides for the advert identifiers from a JSON file, starting from the built-in values
 * and replacing a field just when the file holds a string of the right form. The load without
 * arguments picks the file in the data folder and hands it to the other one, whose take helper
 * checks each value with the matching validator. The three fields are independent, so one bad
 * value leaves the others usable. A missing, unreadable or malformed file yields the defaults.
 */
#include "online/ad_settings.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"

namespace sc {

bool AdSettings::isAdUnitId(const std::string& s) {
    return s.size() == AD_UNIT_LENGTH && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool AdSettings::isSdkKey(const std::string& s) {
    return s.size() == SDK_KEY_LENGTH && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
           });
}

bool AdSettings::isUserId(const std::string& s) {
    // Bytes from 128 up fail on either kind of char: negative when signed, not below 127 when
    // unsigned.
    return !s.empty() && s.size() <= USER_ID_MAX &&
           std::all_of(s.begin(), s.end(), [](char c) { return c > ' ' && c < 127; });
}

AdSettings AdSettings::load() { return load(Files::dataFolder() / FILE_NAME); }

AdSettings AdSettings::load(const std::filesystem::path& file) {
    AdSettings s;
    std::error_code ec;
    // The error code form does not throw; a lookup that fails counts as a missing file.
    if (!std::filesystem::exists(file, ec)) {
        return s;
    }
    auto text = Files::readText(file, Files::SETTINGS_FILE);
    if (!text) {
        Log::error("advert settings: {}", text.error());
        return s;
    }
    const Result<Json> parsed = parseJson(text.value(), file.string());
    if (!parsed || !parsed.value().is_object()) {
        Log::error("advert settings: {}; the built-in settings stay",
                   parsed ? file.string() + ": not a JSON object" : parsed.error());
        return s;
    }
    const Json& j = parsed.value();
    auto take = [&](const char* key, std::string& out, bool (*valid)(const std::string&), const char* form) {
        if (!j.contains(key)) {
            return;
        }
        // The type test must come first, because reading a non-string as std::string would throw.
        if (!j[key].is_string() || !valid(j[key].get<std::string>())) {
            // The value itself is never written out: it may be a secret.
            Log::error("advert settings: {}: \"{}\" must be {}; the built-in one stays", file.string(), key,
                       form);
            return;
        }
        out = j[key].get<std::string>();
    };
    take("rewardedAdUnitId", s.rewardedAdId, isAdUnitId, "16 lower-case hexadecimal digits");
    take("sdkKey", s.sdkKey, isSdkKey, "86 letters, digits, '-' or '_'");
    take("userId", s.userId, isUserId, "1 to 64 printable characters without spaces");
    return s;
}

}  // namespace sc
