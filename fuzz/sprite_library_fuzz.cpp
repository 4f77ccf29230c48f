// Any text as a sprite library: it loads with every entry a sprite path, or
// is refused.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/json.h"
#include "platform/sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto json = sc::parseJson(text, "fuzz.json");
    if (!json) {
        return 0;
    }
    auto lib = sc::SpriteLibrary::fromJson(json.value(), "fuzz");
    if (lib) {
        (void)lib.value().has("small", "1");
    }
    return 0;
}
