#pragma once
// The debug log: stderr and a log file in the data folder.

#include <spdlog/spdlog.h>

namespace sc::Log {

template <class... A>
void debug(spdlog::format_string_t<A...> f, A&&... a) {
    spdlog::debug(f, std::forward<A>(a)...);
}
template <class... A>
void info(spdlog::format_string_t<A...> f, A&&... a) {
    spdlog::info(f, std::forward<A>(a)...);
}
template <class... A>
void warn(spdlog::format_string_t<A...> f, A&&... a) {
    spdlog::warn(f, std::forward<A>(a)...);
}
template <class... A>
void error(spdlog::format_string_t<A...> f, A&&... a) {
    spdlog::error(f, std::forward<A>(a)...);
}

}  // namespace sc::Log
