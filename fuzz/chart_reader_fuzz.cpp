// Any text as a song's chart: a chart that reads is one the game can play.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "charts/chart.h"
#include "charts/chart_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tab = sc::Tab::parse(text, "fuzz.json");
    if (!tab) {
        if (tab.error().rfind("fuzz.json", 0) != 0) __builtin_trap();  // every error names its source
        return 0;
    }
    if (tab->tracks.empty() || tab->tracks[0].notes.empty()) __builtin_trap();
    if (!(tab->bpm >= sc::ChartCheck::MIN_BPM) || !(tab->bpm_base <= sc::ChartCheck::MAX_BPM))
        __builtin_trap();
    float previous = 0.0f;
    for (const sc::Note& n : tab->tracks[0].notes) {
        if (!std::isfinite(n.time) || n.time < previous ||
            !(n.duration <= sc::ChartCheck::MAX_NOTE_DURATION)) {
            __builtin_trap();
        }
        previous = n.time;
    }
    return 0;
}
