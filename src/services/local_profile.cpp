/*
 * Keeps one player's id and display name in a JSON file and answers sign-in from it. Both start
 * empty; signIn() and setPlayerName() call load() when they need them, and it takes the stored
 * pair or makes a new one and writes it through store(). Names from the file, the system or the
 * player all pass through cleanName(). A failed write is reported, but the new id and name stay in
 * memory.
 */
#include "services/local_profile.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/utf8.h"

namespace sc::services {

namespace {

// Checks the shape only: 36 characters, dashes at 8, 13, 18 and 23, lowercase hex digits
// elsewhere. An uppercase digit fails, and load() then sets the profile aside.
bool looksLikeUuid(const std::string& s) {
    if (s.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = s[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

LocalProfile::LocalProfile(std::filesystem::path folder) : path_(std::move(folder) / FILENAME) {}

std::string LocalProfile::cleanName(const std::string& name) {
    const std::string valid = utf8::dropInvalid(name);
    std::string out;
    // Steps by whole characters, so one of several bytes is copied or dropped as a unit. For
    // example, C2 85 (U+0085) is dropped, while C2 A0 (U+00A0) is kept.
    for (std::size_t i = 0; i < valid.size();) {
        const std::size_t n = utf8::characterBytes(valid, i);
        const auto u = static_cast<unsigned char>(valid[i]);
        // C0 controls, DEL and the C1 controls (U+0080 to U+009F) are dropped.
        const bool control = n == 1
                                 ? (u < 0x20 || u == 0x7f)
                                 : (n == 2 && u == 0xc2 && static_cast<unsigned char>(valid[i + 1]) < 0xa0);
        if (!control) {
            out.append(valid, i, n);
        }
        i += n;
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    // Trimmed before the cut, so leading spaces do not use up the character limit.
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    out = utf8::prefix(out, MAX_NAME_CHARACTERS);
    // A cut can leave spaces at the end.
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

std::string LocalProfile::systemUserName() {
    std::string name;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) {
        name = pw->pw_name;
    }
    // The environment is asked only when the password database gives no name.
    if (name.empty()) {
        if (const char* user = std::getenv("USER")) {
            name = user;
        }
    }
    name = cleanName(name);
    return name.empty() ? std::string("Player") : name;
}

Status LocalProfile::load() {
    std::error_code ec;
    if (std::filesystem::exists(path_, ec)) {
        Result<std::string> text = Files::readText(path_, Files::SETTINGS_FILE);
        std::string why = text ? path_.string() + ": no player id" : text.error();
        if (text) {
            Result<Json> parsed = parseJson(text.value(), path_.string());
            // A failed parse becomes null, which fails the object test below and leads to a new
            // profile.
            const Json json = parsed ? parsed.value() : Json();
            if (!parsed) {
                why = parsed.error();
            }
            if (json.is_object() && json.contains("playerId") && json["playerId"].is_string() &&
                looksLikeUuid(json["playerId"].get<std::string>())) {
                id_ = json["playerId"].get<std::string>();
                const Json n = json.contains("name") ? json["name"] : Json();
                // Only the id is essential: a missing, non-text or blank name is replaced while
                // the id stays. The replacement is not written back here.
                name_ = n.is_string() ? cleanName(n.get<std::string>()) : std::string();
                if (name_.empty()) {
                    name_ = systemUserName();
                }
                return Status::ok();
            }
        }
        // A profile that cannot be read is kept aside; a new one starts.
        Log::error("profile: {} cannot be read ({}); keeping it aside and starting a new profile",
                   path_.string(), validUtf8(why));
        (void)Files::keepAside(path_, ".bad");
    }
    // Reached with no file or an unusable one. The id is set before the write, so signIn() can
    // still succeed when store() fails.
    id_ = Random::newUuid();
    name_ = systemUserName();
    return store();
}

Status LocalProfile::store() const {
    const Json j = {{"playerId", id_}, {"name", name_}};
    std::string text;
    // dump() throws on text that is not UTF-8; callers get a Status instead.
    try {
        text = j.dump();
    } catch (const Json::exception& e) {
        return Status::error("profile: " + path_.string() + " cannot be written: " + e.what());
    }
    return Files::writeTextAtomic(path_, text);
}

Completion<bool> LocalProfile::signIn() {
    Completion<bool> done;
    if (!signedIn_) {
        if (Status s = load(); !s) {
            Log::error("profile: {}", s.message());
        }
        signedIn_ = !id_.empty();
    }
    done.set(signedIn_);
    return done;
}

Status LocalProfile::setPlayerName(const std::string& name) {
    if (!utf8::isValid(name)) {
        return Status::error("profile: a display name must be UTF-8 text; this one has a broken character");
    }
    const std::string clean = cleanName(name);
    if (clean.empty()) {
        return Status::error("profile: a display name needs at least one visible character");
    }
    // store() writes id and name together, so the id must be there first. Loading after the
    // assignment below would overwrite the new name.
    if (id_.empty()) {
        if (Status s = load(); !s) {
            return s;
        }
    }
    name_ = clean;
    return store();
}

}  // namespace sc::services
