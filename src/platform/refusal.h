#pragma once
// A write the database refused for good (the request itself was refused,
// not the way to the database) carries this mark at the start of its
// message: sending it again cannot change the answer, so the outbox drops
// it instead of letting it hold up the writes behind it.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace sc {

constexpr std::string_view REFUSED_FOR_GOOD = "refused for good: ";

inline Status refusedForGood(const std::string& message) {
    return Status::error(std::string(REFUSED_FOR_GOOD) + message);
}
inline bool isRefusedForGood(const Status& s) {
    return !s.isOk() && s.message().compare(0, REFUSED_FOR_GOOD.size(), REFUSED_FOR_GOOD) == 0;
}

}  // namespace sc
