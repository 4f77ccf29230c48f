#pragma once
// The per-user data folder and whole-file text reading and writing.

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace sc::Files {

// $XDG_DATA_HOME/shelfcats, else ~/.local/share/shelfcats, unless the engine
// was started with another folder (--data-dir). Created on first use.
std::filesystem::path dataFolder();

// What a file is to the game: the most it may hold, and whether it must be
// the game's own. A file in the data folder is the game's own: it is never
// read through a link, so a link planted there cannot make the game read
// (or set aside, or write over) a file elsewhere.
struct FileKind {
    const char* what;      // "a settings file": for messages
    std::size_t maxBytes;  // a larger file is refused
    bool mustBeOurs;       // refuse a symbolic link in its place
};
inline constexpr std::size_t MIB = std::size_t{1} << 20;
inline constexpr FileKind SETTINGS_FILE{"a settings file", 1 * MIB, true};
inline constexpr FileKind SAVE_FILE{"a saved game", 16 * MIB, true};
// The leaderboard copies and the outbox: a few hundred entries of a few bytes.
inline constexpr FileKind RECORD_FILE{"a record of the leaderboard", 16 * MIB, true};
inline constexpr FileKind ASSET_FILE{"a packaged asset", 64 * MIB, false};
inline constexpr FileKind SCRIPT_FILE{"a script", 1 * MIB, false};
inline constexpr FileKind MIDI_FILE{"a MIDI file", 16 * MIB, false};

// The whole of a regular file, as bytes. Anything else is refused with a
// message naming the path and what is wrong: a folder, a FIFO (which would
// wait for a writer for ever), a device (/dev/zero never ends), a socket, a
// file larger than the kind's bound, and for a file of the game's own a link.
// Never blocks on what the path names.
Result<std::string> readText(const std::filesystem::path& path, const FileKind& kind);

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
