#pragma once
// The realtime JSON database of the leaderboard and feedback: values by
// slash-separated path. Writes complete later, on the main thread's terms
// (await the Completion in a routine).

#include <string>

#include "platform/json.h"
#include "platform/result.h"
#include "platform/routine.h"

namespace sc::Database {

Completion<Status> setValue(const std::string& path, Json value);
Completion<Result<Json>> getValue(const std::string& path);

}  // namespace sc::Database
