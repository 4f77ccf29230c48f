// Any text as the save file: it reads (with its bad fields dropped) or is
// refused, and what the game writes back reads again to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "save/save_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    auto first = sc::SaveData::fromJsonText(text, "fuzz.json", &problems);
    if (!first) {
        return 0;
    }
    const std::string written = first.value().toJsonText();
    std::vector<std::string> again;
    auto second = sc::SaveData::fromJsonText(written, "written", &again);
    if (!second || !again.empty()) {
        __builtin_trap();  // the game wrote a save it cannot read cleanly
    }
    if (second.value().toJsonText() != written) {
        __builtin_trap();  // read, write, read must give the same text
    }
    return 0;
}
