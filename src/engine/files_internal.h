#pragma once
#include <filesystem>

namespace sc::detail {
// Empty paths restore the defaults.
void setAssetRoot(const std::filesystem::path& root);
void setDataFolder(const std::filesystem::path& folder);
}  // namespace sc::detail
