// Any text as an SVG image: its size is read as two positive whole numbers,
// or it is refused.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/sprites.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto svg = sc::Sprite::svgSizeOf(text, "fuzz.svg");
    if (svg && (svg.value().first <= 0 || svg.value().second <= 0)) {
        __builtin_trap();
    }
    auto png = sc::Sprite::pngSizeOf(text, "fuzz.png");
    if (png && (png.value().first <= 0 || png.value().second <= 0)) {
        __builtin_trap();
    }
    return 0;
}
