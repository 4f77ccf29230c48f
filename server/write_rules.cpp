/*
 * Decides whether a player may write a value at a path, and answers with a status, a reason and a
 * create-only mark. checkWrite() takes feedback first, then ownership and depth, then the name or
 * song id with its value. The first rule broken settles the answer, so later steps rely on what
 * earlier ones ruled out. The helpers keep no state.
 */
#include "write_rules.h"

#include <cstdint>
#include <limits>

#include "treestore/text.h"

namespace scserver {

namespace {

Verdict refuse(int status, std::string why) { return Verdict{status, std::move(why), false}; }

}  // namespace

long utf8Length(std::string_view s) { return treestore::utf8Length(s); }

bool printable(std::string_view s) {
    // The loop has no step of its own: nextCodePoint() is given i to move on. A negative result
    // ends it as not printable.
    for (std::size_t i = 0; i < s.size();) {
        long cp = treestore::nextCodePoint(s, i);
        if (cp < 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            return false;
        }
    }
    return true;
}

bool validSongId(std::string_view id) {
    // Both limits count the prefix, so "s_" alone is too short and "s_1" is the shortest id.
    if (id.size() < 3 || id.size() > 64 || id.substr(0, 2) != "s_") {
        return false;
    }
    for (char c : id.substr(2)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

bool validUuid(std::string_view id) {
    if (id.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

Verdict checkWrite(const std::vector<std::string>& segs, const nlohmann::ordered_json& value,
                   const std::string& playerId) {
    const std::string where = [&] {
        std::string p;
        for (const auto& s : segs) p += "/" + s;
        return p.empty() ? std::string("/") : p;
    }();
    // Comes before the ownership check, which would refuse this path because "feedback" is not the
    // player's id.
    if (segs.size() == 2 && segs[0] == "feedback") {
        if (!validUuid(segs[1])) {
            return refuse(400, where + ": feedback goes under a lower-case UUID (8-4-4-4-12 hex digits)");
        }
        if (!value.is_string()) {
            return refuse(400, where + ": feedback is a text");
        }
        long n = utf8Length(value.get_ref<const std::string&>());
        // Must precede the cast below: -1 as a size_t is huge and would be reported as too long.
        if (n < 0) {
            return refuse(400, where + ": feedback is not UTF-8 text");
        }
        if (static_cast<std::size_t>(n) > MAX_FEEDBACK_CHARS) {
            return refuse(400, where + ": feedback is longer than 2000 characters");
        }
        if (value.get_ref<const std::string&>().find('\0') != std::string::npos) {
            return refuse(400, where + ": feedback may not hold U+0000 (a NUL character)");
        }
        return Verdict{200, {}, true};
    }
    // The empty test goes first, since segs[0] does not exist for the root path.
    if (segs.empty() || segs[0] != playerId) {
        return refuse(
            403, where + ": you can write only under your own player id (" + playerId + ") and feedback");
    }
    if (segs.size() != 2) {
        return refuse(403, where + ": only a song's score or \"name\" can be written under a player");
    }
    const std::string& field = segs[1];
    if (field == "name") {
        if (!value.is_string()) {
            return refuse(400, where + ": the name is a text");
        }
        const auto& name = value.get_ref<const std::string&>();
        long n = utf8Length(name);
        // n < 1 catches both an empty name and the -1 for text that is not UTF-8.
        if (n < 1 || static_cast<std::size_t>(n) > MAX_NAME_CHARS || !printable(name)) {
            return refuse(400, where + ": the name must be 1 to 32 printable characters");
        }
        switch (treestore::checkName(name)) {
            case treestore::NameCheck::Forbidden:
                return refuse(
                    400, where + ": the name may not hold control, separator or text-direction characters");
            case treestore::NameCheck::Blank:
                return refuse(400, where + ": the name must show at least one visible character");
            default: break;
        }
        return {};
    }
    if (!validSongId(field)) {
        return refuse(403,
                      where + ": \"" + field + "\" is neither \"name\" nor a song id (s_ and a-z, 0-9, _)");
    }
    // A number parsed from 5.0 is a float to the JSON library and is refused, though its value is
    // whole.
    if (!value.is_number_integer()) {
        return refuse(400, where + ": a score is a whole number");
    }
    const bool negative =
        value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
    // The library keeps parsed non-negative integers as unsigned, but one built from a signed C++
    // integer stays signed, so both forms are checked against the upper limit. 2147483647 passes
    // and 2147483648 is refused either way.
    if (negative ||
        (value.is_number_unsigned() &&
         value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) ||
        (!value.is_number_unsigned() &&
         value.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())) {
        return refuse(400, where + ": a score is between 0 and 2147483647");
    }
    return {};
}

}  // namespace scserver
