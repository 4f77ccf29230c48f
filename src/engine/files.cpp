/*
 * Finds the folders for saved data and packaged assets, writes files so that a crash leaves the
 * old or the new text, and looks up assets by name. Both folders can be overridden, then fall back
 * to the environment and a default. One process holds the data folder through a lock, and taking
 * it clears away temporary files of interrupted writes. Asset loading goes through one lookup that
 * tries exact names before ignoring case.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>

#include "engine/files_internal.h"
#include "platform/assets.h"
#include "platform/files.h"
#include "platform/log.h"

#ifndef SHELFCATS_ASSET_DIR
#define SHELFCATS_ASSET_DIR "assets"
#endif

namespace fs = std::filesystem;

namespace sc {

namespace {
fs::path g_dataOverride;
fs::path g_assetRoot;
}  // namespace

void detail::setAssetRoot(const fs::path& root) { g_assetRoot = root; }
void detail::setDataFolder(const fs::path& folder) { g_dataOverride = folder; }

// The override wins, then XDG_DATA_HOME, then HOME, then the working directory; a variable set to
// nothing counts as unset. A failure to create the folder is not reported here and shows when the
// caller opens something in it.
fs::path Files::dataFolder() {
    fs::path folder = g_dataOverride;
    if (folder.empty()) {
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
            folder = fs::path(xdg) / "shelfcats";
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            folder = fs::path(home) / ".local" / "share" / "shelfcats";
        } else {
            folder = fs::current_path() / "shelfcats-data";
        }
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

namespace {

std::string errnoText() { return std::strerror(errno); }

// Writes all of the bytes, through short writes and interruptions.
bool writeAll(int fd, const char* data, std::size_t size) {
    // A write may take part of the data: if 4 of 10 bytes go out, the next round starts at the
    // fifth with 6 left. An interrupted call is simply repeated.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A name beside the file that no other writer uses: the process, a count and
// a random part, so two copies of the game never share a temporary file.
fs::path uniqueTempName(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    static const std::uint64_t salt = std::random_device{}();
    // save.json could become save.json.tmp.4242.0.1234567. isTemporaryName() recognises this
    // shape, so the two have to change together.
    fs::path tmp = path;
    tmp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++) + "." +
           std::to_string(salt % 1000000007u);
    return tmp;
}

}  // namespace

// The text goes to a temporary file in the same folder, is flushed, and then renamed over the
// target. Up to the rename an error leaves the old file as it was; an error in flushing the folder
// comes after it, when the new text already stands under the name.
Status Files::writeTextAtomic(const fs::path& path, const std::string& text) {
    std::error_code ec;
    // A bare file name has no parent, but the folder is opened by name later, so the current one
    // is named explicitly.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    fs::create_directories(folder, ec);
    // Created exclusively and never through a link planted at its name.
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        tmp = uniqueTempName(path);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name already taken is worth another try with a fresh one; other errors would come
        // back the same.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        return Status::error(validUtf8(tmp.string()) + ": cannot be created: " + errnoText());
    }
    // The message is built before close() and unlink(), which may change errno. fd is -1 once
    // closed, so it is not closed twice.
    auto fail = [&](const std::string& what) {
        const std::string message = validUtf8(tmp.string()) + ": " + what + ": " + errnoText();
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return Status::error(message);
    };
    if (!writeAll(fd, text.data(), text.size())) {
        return fail("write failed");
    }
    // The data has to be on disk before the rename; otherwise a power cut could leave the final
    // name on an incomplete file.
    if (::fsync(fd) != 0) {
        return fail("cannot be flushed to disk");
    }
    const int closed = ::close(fd);
    fd = -1;
    // Some file systems report a failed write only on closing, so this result counts too.
    if (closed != 0) {
        return fail("close failed");
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string message = validUtf8(path.string()) + ": cannot be replaced: " + errnoText();
        ::unlink(tmp.c_str());
        return Status::error(message);
    }
    // The rename itself reaches the disk only with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return Status::error(validUtf8(folder.string()) + ": cannot be opened to flush: " + errnoText());
    }
    const int syncError = ::fsync(dir) == 0 ? 0 : errno;
    ::close(dir);
    if (syncError != 0 && syncError != EINVAL) {  // EINVAL: a folder that cannot be synced
        return Status::error(validUtf8(folder.string()) + ": cannot be flushed: " + std::strerror(syncError));
    }
    return Status::ok();
}

namespace {
// The descriptor whose lock holds the data folder, -1 when none is held. The lock lasts as long as
// the descriptor stays open, so it also goes when the process dies.
int g_folderLock = -1;
fs::path g_lockedFolder;

// "<name>.tmp.<process>.<count>.<salt>", as uniqueTempName makes them.
bool isTemporaryName(const std::string& name) {
    std::size_t at = name.rfind(".tmp.");
    if (at == std::string::npos || at == 0) return false;
    int numbers = 0;
    // Runs one past the last character so that the end closes a number just as a dot does.
    // a.json.tmp.12.0.7 has three numbers and matches; a.json.tmp.12..7 fails on the empty one and
    // a.json.tmp.12.x.7 on the letter.
    for (std::size_t i = at + 5; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '.') {
            if (i == at + 5 || name[i - 1] == '.') return false;
            ++numbers;
        } else if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return numbers == 3;
}

// A run killed in the middle of a write leaves its temporary file behind.
// Only the copy of the game that holds the folder writes there, so once it
// is held, every such file is a leftover.
void removeLeftoverTemporaries(const fs::path& folder) {
    std::error_code ec;
    int removed = 0;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // is_regular_file() follows links, so links are ruled out separately.
        if (isTemporaryName(name) && entry.is_regular_file(ec) && !entry.is_symlink(ec) &&
            fs::remove(entry.path(), ec)) {
            ++removed;
        }
    }
    if (removed > 0) {
        Log::info("data folder: removed {} temporary file(s) left by an interrupted run", removed);
    }
}
}  // namespace

// Asking again for the folder already held succeeds at once; if the data folder has changed, the
// old lock is dropped before the new one is tried. heldByAnother separates a folder in use from
// other failures.
Status Files::holdDataFolder(bool* heldByAnother) {
    if (heldByAnother) *heldByAnother = false;
    const fs::path folder = dataFolder();
    if (g_folderLock >= 0) {
        if (g_lockedFolder == folder) return Status::ok();
        releaseDataFolder();
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Status::error(validUtf8(folder.string()) + ": cannot be opened: " + errnoText());
    }
    // LOCK_NB makes a taken lock fail immediately with EWOULDBLOCK instead of waiting for the
    // other copy to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            if (heldByAnother) *heldByAnother = true;
            return Status::error(validUtf8(folder.string()) +
                                 ": another copy of the game is using this data folder");
        }
        return Status::error(validUtf8(folder.string()) + ": cannot be locked: " + std::strerror(err));
    }
    g_folderLock = fd;
    g_lockedFolder = folder;
    removeLeftoverTemporaries(folder);
    return Status::ok();
}

void Files::releaseDataFolder() {
    if (g_folderLock >= 0) {
        ::close(g_folderLock);  // drops the lock
        g_folderLock = -1;
        g_lockedFolder.clear();
    }
}

// Picks the first free name, so earlier copies are kept: with suffix .bad, save.json goes to
// save.json.bad, then save.json.bad.1, then save.json.bad.2.
Result<fs::path> Files::keepAside(const fs::path& path, const std::string& suffix) {
    fs::path target = path;
    target += suffix;
    std::error_code ec;
    for (int n = 1; fs::exists(target, ec); ++n) {
        target = path;
        target += suffix + "." + std::to_string(n);
    }
    fs::rename(path, target, ec);
    if (ec) {
        return Error{path.string() + ": cannot be kept aside: " + ec.message()};
    }
    return target;
}

// --- assets -----------------------------------------------------------------------

fs::path Assets::root() {
    // Set by the engine's config first, then by the environment, then the folder fixed at build
    // time.
    if (!g_assetRoot.empty()) {
        return g_assetRoot;
    }
    if (const char* env = std::getenv("SHELFCATS_ASSETS"); env && *env) {
        return env;
    }
    return SHELFCATS_ASSET_DIR;
}

namespace {

bool unsafeAssetPath(std::string_view path) {
    // Two dots are refused anywhere, even inside a name such as a..b, so a path cannot name its
    // way up out of the root.
    return path.empty() || path.find("..") != std::string_view::npos || path.front() == '/';
}

std::string lowered(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// The entry of a folder whose name matches without regard to case; the exact
// name first.
std::optional<fs::path> entryIgnoringCase(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    // The exact name settles the choice when several entries differ only in case; among the
    // others, whichever the folder lists first is taken.
    if (fs::exists(folder / name, ec)) {
        return folder / name;
    }
    const std::string want = lowered(name);
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (lowered(e.path().filename().string()) == want && fs::exists(e.path(), ec)) {
            return e.path();
        }
    }
    return std::nullopt;
}

// The asset path's file or folder under the root, each part matched without
// regard to case; `last` is appended to the final part (an extension).
std::optional<fs::path> findIgnoringCase(std::string_view path, std::string_view last) {
    fs::path at = Assets::root();
    std::string rest(path);
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = rest.find('/', start);
        const bool final = slash == std::string::npos;
        std::string part = rest.substr(start, final ? std::string::npos : slash - start);
        if (final) {
            part += std::string(last);
        }
        // Empty parts, as in a//b, are skipped.
        if (!part.empty()) {
            auto next = entryIgnoringCase(at, part);
            if (!next) {
                return std::nullopt;
            }
            at = *next;
        }
        if (final) {
            return at;
        }
        start = slash + 1;
    }
}

}  // namespace

// Exact spelling is tried with all the extensions before case is ignored, so an exact .wav beats a
// differently spelled .ogg. Within a pass the order of the list decides.
Result<fs::path> Assets::resolve(std::string_view path, std::initializer_list<std::string_view> extensions) {
    if (unsafeAssetPath(path)) {
        return Error{"asset \"" + std::string(path) + "\": not a packaged asset path"};
    }
    const fs::path base = root() / fs::path(std::string(path));
    std::error_code ec;
    for (std::string_view ext : extensions) {
        fs::path candidate = base;
        // The extension is added, not swapped: song.v2 becomes song.v2.ogg, and a path that
        // already ends in .json is looked up as .json.json.
        candidate += std::string(ext);
        if (fs::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    for (std::string_view ext : extensions) {
        if (auto found = findIgnoringCase(path, ext); found && fs::is_regular_file(*found, ec)) {
            return *found;
        }
    }
    return Error{"asset \"" + std::string(path) + "\" not found under " + root().string()};
}

Result<fs::path> Assets::resolveFolder(std::string_view path) {
    if (unsafeAssetPath(path)) {
        return Error{"asset \"" + std::string(path) + "\": not a packaged asset path"};
    }
    std::error_code ec;
    const fs::path exact = root() / fs::path(std::string(path));
    if (fs::is_directory(exact, ec)) {
        return exact;
    }
    if (auto found = findIgnoringCase(path, ""); found && fs::is_directory(*found, ec)) {
        return *found;
    }
    return Error{"asset folder \"" + std::string(path) + "\" not found under " + root().string()};
}

Result<std::string> Assets::loadText(std::string_view path) {
    auto file = resolve(path, {".json", ".txt", ".bytes"});
    if (!file) {
        return Error{file.error()};
    }
    return Files::readText(file.value(), Files::ASSET_FILE);
}

Result<Json> Assets::loadJson(std::string_view path) {
    auto file = resolve(path, {".json"});
    if (!file) {
        return Error{file.error()};
    }
    auto text = Files::readText(file.value(), Files::ASSET_FILE);
    if (!text) {
        return Error{text.error()};
    }
    return parseJson(text.value(), file.value().string());
}

// True means that a regular file has one of these endings, not that its contents can be read or
// decoded.
bool Assets::exists(std::string_view path) {
    return resolve(path, {".json", ".txt", ".bytes", ".png", ".svg", ".ogg", ".wav"}).isOk();
}

}  // namespace sc
