#pragma once
// The per-user data folder and whole-file text reading and writing.

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace sc::Files {

// $XDG_DATA_HOME/shelfcats, else ~/.local/share/shelfcats, unless the engine
// was started with another folder (--data-dir). Created on first use.
std::filesystem::path dataFolder();

Result<std::string> readText(const std::filesystem::path& path);

// Writes the whole file through a temporary file beside it and a rename, so an
// interrupted write leaves either the old file or the new one, never half.
// The temporary file has a name of its own, is created exclusively and never
// through a link, and reaches the disk (file and folder) before this returns;
// any failure on the way is the error.
Status writeTextAtomic(const std::filesystem::path& path, const std::string& text);

// Holds the data folder for this copy of the game until released or the
// process ends. An error when another copy holds it (heldByAnother is then
// set) or when the folder cannot be opened.
Status holdDataFolder(bool* heldByAnother = nullptr);
void releaseDataFolder();

// Renames a file that could not be read to "<name><suffix>" (with a number
// added when that name is taken) and returns the new path.
Result<std::filesystem::path> keepAside(const std::filesystem::path& path, const std::string& suffix);

}  // namespace sc::Files
