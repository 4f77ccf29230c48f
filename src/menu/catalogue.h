#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace sc {

// Reads the "items" array of a shop catalogue. `read` is given each entry,
// already known to be an object, with where it stands ("<source>: items[3]")
// for its own errors. An entry that is wrong is left out and the others are
// read on: its error goes to `skipped`. Only text that is no catalogue at
// all (not JSON, no "items" array) is an error of the whole.
Status readCatalogueItems(std::string_view text, std::string_view source,
                          const std::function<Status(const Json& item, const std::string& at)>& read,
                          std::vector<std::string>& skipped);

}  // namespace sc
