#pragma once
// JSON with the key order kept as written, for the save file and the assets.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace sc {

using Json = nlohmann::ordered_json;

// Deeper than any file the game writes or ships (a chart is four levels).
inline constexpr int MAX_JSON_DEPTH = 64;

// Parses text; a failure names the source (a path) and where the text broke.
// Every error of the reader (broken text, a number out of range, bytes that
// are not UTF-8, arrays and objects nested deeper than MAX_JSON_DEPTH) comes
// back as an error, never as an exception. The depth is checked before any
// value is built: a document of ordered objects copies a nested value when it
// grows, and that copy recurses as deep as the nesting goes.
Result<Json> parseJson(std::string_view text, std::string_view source);

// The JSON text of a value, compact (indent -1) or indented. Strings that are
// not UTF-8 are written with U+FFFD in place of their bad bytes, so writing
// never fails.
std::string dumpJson(const Json& json, int indent = -1);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD: for
// messages that quote outside text.
std::string validUtf8(std::string_view text);

}  // namespace sc
