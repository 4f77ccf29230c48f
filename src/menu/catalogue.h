#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"

namespace sc {

// Reads the "items" array of a shop catalogue. `read` is given each entry,
// already known to be an object, with where it stands ("<source>: items[3]")
// for its own errors; the first error it returns ends the reading.
Status readCatalogueItems(std::string_view text, std::string_view source,
                          const std::function<Status(const Json& item, const std::string& at)>& read);

}  // namespace sc
