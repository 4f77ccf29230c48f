#pragma once
// Reading one typed key of a chart or song asset's JSON.

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "platform/json.h"

namespace sc {

namespace chart_json {

// Reads one key of the given JSON type into out; otherwise says what is wrong.
template <class T>
inline bool take(const Json& j, const char* key, T& out, std::string& error, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) {
        error = where + ": missing \"" + key + "\"";
        return false;
    }
    bool ok = false;
    if constexpr (std::is_same_v<T, std::string>) {
        ok = it->is_string();
    } else if constexpr (std::is_same_v<T, int>) {
        ok = it->is_number_integer() &&
             (it->is_number_unsigned()
                  ? it->template get<std::uint64_t>() <= std::numeric_limits<int>::max()
                  : it->template get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                        it->template get<std::int64_t>() <= std::numeric_limits<int>::max());
    } else if constexpr (std::is_same_v<T, float>) {
        ok = it->is_number();
    }
    if (!ok) {
        error = where + ": \"" + key + "\" has the wrong type or is out of range";
        return false;
    }
    out = it->template get<T>();
    return true;
}

}  // namespace chart_json

}  // namespace sc
