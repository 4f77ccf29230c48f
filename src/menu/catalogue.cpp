/*
 * Walks a catalogue's entries in order and hands each object to the caller's reader, so the
 * returned status speaks for the list and not for its entries.
 */
#include "menu/catalogue.h"

namespace sc {

Status readCatalogueItems(std::string_view text, std::string_view source,
                          const std::function<Status(const Json& item, const std::string& at)>& read,
                          std::vector<std::string>& skipped) {
    auto json = parseJson(text, source);
    if (!json) {
        return Status::error(json.error());
    }
    const Json& j = json.value();
    const std::string where(source);
    if (!j.is_object() || !j.contains("items") || !j["items"].is_array()) {
        return Status::error(where + ": no \"items\" array");
    }
    for (std::size_t i = 0; i < j["items"].size(); ++i) {
        const Json& e = j["items"][i];
        const std::string at = where + ": items[" + std::to_string(i) + "]";
        if (!e.is_object()) {
            skipped.push_back(at + " is not an object");
            continue;
        }
        // A refusal is added to whatever `skipped` already holds and the loop goes on; entries
        // accepted before it stay with the caller.
        if (Status s = read(e, at); !s) {
            skipped.push_back(s.message());
        }
    }
    return Status::ok();
}

}  // namespace sc
