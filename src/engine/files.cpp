#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "engine/files_internal.h"
#include "platform/assets.h"
#include "platform/files.h"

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

Result<std::string> Files::readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Error{path.string() + ": cannot be opened"};
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        return Error{path.string() + ": read failed"};
    }
    return ss.str();
}

Status Files::writeTextAtomic(const fs::path& path, const std::string& text) {
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
    }
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return Status::error(tmp.string() + ": cannot be written");
        }
        out << text;
        out.flush();
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            return Status::error(tmp.string() + ": write failed");
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return Status::error(path.string() + ": cannot replace: " + ec.message());
    }
    return Status::ok();
}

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

Result<fs::path> Assets::resolve(std::string_view path,
                                 std::initializer_list<std::string_view> extensions) {
    if (unsafeAssetPath(path)) {
        return Error{"asset \"" + std::string(path) + "\": not a packaged asset path"};
    }
    const fs::path base = root() / fs::path(std::string(path));
    std::error_code ec;
    for (std::string_view ext : extensions) {
        fs::path candidate = base;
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
    return Files::readText(file.value());
}

Result<Json> Assets::loadJson(std::string_view path) {
    auto file = resolve(path, {".json"});
    if (!file) {
        return Error{file.error()};
    }
    auto text = Files::readText(file.value());
    if (!text) {
        return Error{text.error()};
    }
    return parseJson(text.value(), file.value().string());
}

bool Assets::exists(std::string_view path) {
    return resolve(path, {".json", ".txt", ".bytes", ".png", ".svg", ".ogg", ".wav"}).isOk();
}

Result<Json> parseJson(std::string_view text, std::string_view source) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        return Error{std::string(source) + ": not valid JSON at byte " + std::to_string(e.byte) +
                     ": " + e.what()};
    }
}

}  // namespace sc
