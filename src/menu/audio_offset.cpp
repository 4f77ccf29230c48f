/*
 * Keeps the player's audio delay in a small JSON file, applies it to the audio output, and works
 * out a suggested delay from taps against a beat. Loading reports bad content as an error, whereas
 * saving and applying clamp to the allowed range.
 */
#include "menu/audio_offset.h"

#include <algorithm>
#include <cmath>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/json.h"
#include "platform/log.h"

namespace sc {

std::filesystem::path AudioOffset::file() { return Files::dataFolder() / FILE_NAME; }

Result<int> AudioOffset::load() {
    const auto path = file();
    std::error_code ec;
    // A file that does not exist is the normal first run and means no offset, not an error.
    if (!std::filesystem::exists(path, ec)) {
        return 0;
    }
    auto text = Files::readText(path, Files::SETTINGS_FILE);
    if (!text) {
        return Error{text.error()};
    }
    const Result<Json> parsed = parseJson(text.value(), path.string());
    if (!parsed) {
        return Error{parsed.error()};
    }
    const Json& j = parsed.value();
    if (!j.is_object()) {
        return Error{path.string() + ": not a JSON object"};
    }
    auto it = j.find("offsetMs");
    if (it == j.end() || !it->is_number_integer()) {
        return Error{path.string() + ": \"offsetMs\" must be a whole number of milliseconds"};
    }
    // Read as a wide integer so that the range check comes before the narrowing to int.
    const auto ms = it->get<long long>();
    if (ms < MIN_MS || ms > MAX_MS) {
        return Error{path.string() + ": \"offsetMs\" " + std::to_string(ms) + " is outside " +
                     std::to_string(MIN_MS) + ".." + std::to_string(MAX_MS)};
    }
    return static_cast<int>(ms);
}

Status AudioOffset::save(int ms) {
    Json j = {{"offsetMs", std::clamp(ms, MIN_MS, MAX_MS)}};
    return Files::writeTextAtomic(file(), j.dump());
}

void AudioOffset::apply(int ms) { Audio::setListenerDelay(std::clamp(ms, MIN_MS, MAX_MS) / 1000.0); }

int AudioOffset::loadAndApply() {
    auto ms = load();
    if (!ms) {
        Log::error("audio offset: {}; playing without one", ms.error());
        apply(0);
        return 0;
    }
    apply(ms.value());
    return ms.value();
}

namespace {
// Needs at least one value; calibrate returns early when there are none.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}
}  // namespace

// Medians keep a stray tap from pulling the result: errors of 10, 20 and 90 give an offset of 20
// and a spread of 10.
Calibration calibrate(const std::vector<double>& tapErrorsMs) {
    Calibration c;
    c.taps = static_cast<int>(tapErrorsMs.size());
    if (tapErrorsMs.empty()) {
        return c;
    }
    const double m = median(tapErrorsMs);
    std::vector<double> away;
    away.reserve(tapErrorsMs.size());
    for (double e : tapErrorsMs) {
        away.push_back(std::abs(e - m));
    }
    c.offsetMs = std::clamp(static_cast<int>(std::lround(m)), AudioOffset::MIN_MS, AudioOffset::MAX_MS);
    c.spreadMs = median(away);
    return c;
}

// Distance to the nearest beat in milliseconds, negative when early. With beats of 0.5 seconds, a
// tap at 1.45 is beat 2.9 and gives -50.
double tapError(double seconds, double beatSeconds) {
    if (beatSeconds <= 0.0) {
        return 0.0;
    }
    const double beats = seconds / beatSeconds;
    return (beats - std::round(beats)) * beatSeconds * 1000.0;
}

}  // namespace sc
