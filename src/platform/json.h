#pragma once
// JSON with the key order kept as written, for the save file and the assets.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace sc {

using Json = nlohmann::ordered_json;

// Parses text; a failure names the source (a path) and where the text broke.
Result<Json> parseJson(std::string_view text, std::string_view source);

}  // namespace sc
