#pragma once
// Packaged assets, loaded by path without extension from the assets folder
// ("data/data_song" is assets/data/data_song.json). A missing asset is an
// error naming the path.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/json.h"
#include "platform/result.h"

namespace sc::Assets {

std::filesystem::path root();

// Finds the file of an asset path among the given extensions, in order.
// Paths are matched without regard to case where the exact spelling is not
// there ("Skin/Thrower/t_x" finds skin/thrower/t_x), so the game reads the
// same assets on a file system that ignores case and on one that does not.
Result<std::filesystem::path> resolve(std::string_view path,
                                      std::initializer_list<std::string_view> extensions);
// Finds the folder of an asset path, matched as above.
Result<std::filesystem::path> resolveFolder(std::string_view path);

// A text asset: .json, .txt or .bytes.
Result<std::string> loadText(std::string_view path);

// A JSON text asset, parsed; a parse error names the file.
Result<Json> loadJson(std::string_view path);

bool exists(std::string_view path);

}  // namespace sc::Assets
