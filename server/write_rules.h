#pragma once
// What a signed-in player may write, and nothing else:
//   <own player id>/<song id>  a score: an integer 0 .. 2^31-1, song ids "s_" + [a-z0-9_]
//   <own player id>/name       a text of 1 to 32 printable characters, with at
//                              least one visible one and no text-direction controls
//   feedback/<uuid>            a text of at most 2000 characters without U+0000, created once
// Everything else is refused with the status to answer and a reason.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace scserver {

constexpr std::size_t MAX_NAME_CHARS = 32;
constexpr std::size_t MAX_FEEDBACK_CHARS = 2000;

struct Verdict {
    int status = 200;  // 200 when the write may go ahead
    std::string error;
    bool createOnly = false;  // feedback: refuse when something is there
    bool ok() const { return status == 200; }
};

Verdict checkWrite(const std::vector<std::string>& segs, const nlohmann::ordered_json& value,
                   const std::string& playerId);

// The number of characters of a UTF-8 text, or -1 when it is not UTF-8.
long utf8Length(std::string_view s);
// UTF-8 without control characters (C0, DEL, C1).
bool printable(std::string_view s);
bool validSongId(std::string_view id);
// 8-4-4-4-12 lower-case hexadecimal digits.
bool validUuid(std::string_view id);

}  // namespace scserver
