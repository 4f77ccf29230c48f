// The one reader of outside files and outside JSON. Everything the game, its
// tools and its server client read from a disk or a peer comes through here,
// so a folder, a FIFO, an endless device, a planted link, a huge file or a
// document nested a hundred thousand deep is one clear error, never a hang,
// an exhausted memory or an overflowed stack.
//
// It needs only the standard library and the JSON header, so the tools
// (midi2chart) and the fuzz targets link it without the engine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/json.h"

namespace sc {

namespace {

const char* notRegular(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISLNK(mode)) return "is a link";
    return "is not a regular file";
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

Result<std::string> Files::readText(const std::filesystem::path& path, const FileKind& kind) {
    const std::string where = validUtf8(path.string());
    auto refused = [&](const std::string& why) {
        return Error{where + ": " + why + "; " + kind.what + " must be a regular file"};
    };
    // Looked at before it is opened: opening a device can itself do things.
    struct stat seen {};
    const int looked = kind.mustBeOurs ? ::lstat(path.c_str(), &seen) : ::stat(path.c_str(), &seen);
    if (looked != 0) {
        return Error{where + ": cannot be opened: " + std::strerror(errno)};
    }
    if (!S_ISREG(seen.st_mode)) {
        return refused(notRegular(seen.st_mode));
    }
    // Non-blocking and never through a link of the game's own file, in case
    // the path was swapped since it was looked at.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (kind.mustBeOurs ? O_NOFOLLOW : 0);
    const Descriptor fd(::open(path.c_str(), flags));
    if (fd.get() < 0) {
        if (errno == ELOOP && kind.mustBeOurs) {
            return refused("is a link");
        }
        return Error{where + ": cannot be opened: " + std::strerror(errno)};
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
        return Error{where + ": cannot be read: " + std::strerror(errno)};
    }
    if (!S_ISREG(opened.st_mode)) {
        return refused(notRegular(opened.st_mode));
    }
    const std::string tooLarge =
        where + ": larger than the " + std::to_string(kind.maxBytes) + " bytes " + kind.what + " may hold";
    if (opened.st_size < 0 || static_cast<unsigned long long>(opened.st_size) > kind.maxBytes) {
        return Error{tooLarge};
    }
    // Read until the end, whatever the size said (a file may grow while it
    // is read), but never past the bound.
    std::string text;
    text.reserve(static_cast<std::size_t>(opened.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{where + ": read failed: " + std::strerror(errno)};
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > kind.maxBytes) {
            return Error{tooLarge};
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

namespace {

// Walks a document without building it and stops at the first container
// nested past the limit. The parser itself keeps no recursion of its own, so
// this costs one pass and no memory whatever the depth of the text.
class DepthCheck {
public:
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return enter(); }
    bool key(Json::string_t&) { return true; }
    bool end_object() { return leave(); }
    bool start_array(std::size_t) { return enter(); }
    bool end_array() { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        brokenText = true;
        return false;
    }

    bool tooDeep = false;
    bool brokenText = false;

private:
    bool enter() {
        if (++depth_ > MAX_JSON_DEPTH) {
            tooDeep = true;
            return false;
        }
        return true;
    }
    bool leave() {
        --depth_;
        return true;
    }
    int depth_ = 0;
};

}  // namespace

Result<Json> parseJson(std::string_view text, std::string_view source) {
    DepthCheck depth;
    try {
        (void)Json::sax_parse(text.begin(), text.end(), &depth);
    } catch (const Json::exception&) {
        // Reported below, with its place, by the parse that builds.
    }
    if (depth.tooDeep) {
        return Error{validUtf8(source) + ": not readable JSON: nested deeper than " +
                     std::to_string(MAX_JSON_DEPTH) + " levels"};
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        return Error{validUtf8(source) + ": not valid JSON at byte " + std::to_string(e.byte) + ": " +
                     validUtf8(e.what())};
    } catch (const Json::exception& e) {
        // A number too large for a double, and the like.
        return Error{validUtf8(source) + ": not readable JSON: " + validUtf8(e.what())};
    }
}

std::string dumpJson(const Json& json, int indent) {
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string validUtf8(std::string_view text) {
    static constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        std::size_t len = 0;
        unsigned lo = 0x80;
        unsigned hi = 0xBF;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // no overlong forms
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        }
        std::size_t good = 0;
        if (len > 0 && i + 1 < n && s[i + 1] >= lo && s[i + 1] <= hi) {
            good = 2;
            while (good < len && i + good < n && s[i + good] >= 0x80 && s[i + good] <= 0xBF) {
                ++good;
            }
        }
        if (len > 0 && good == len) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out += REPLACEMENT;
            i += good == 0 ? 1 : good;  // the lead byte and what it began
        }
    }
    return out;
}

}  // namespace sc
