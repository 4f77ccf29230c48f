/*
 * Steps through UTF-8 text one character at a time. characterBytes decides how many bytes the
 * character at a position takes, with 0 for none that is valid, and the other functions move on by
 * its answer. At a 0, isValid fails, length and prefix count the byte as one character, and
 * dropInvalid leaves it out.
 */
#include "platform/utf8.h"

namespace sc::utf8 {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xc0) == 0x80; }

}  // namespace

std::size_t characterBytes(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t bytes = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        bytes = 2;
        value = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
        bytes = 3;
        value = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
        bytes = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // A character cut off by the end of the text is refused before its missing bytes would be
    // read.
    if (at + bytes > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < bytes; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(b)) {
            return 0;
        }
        // Each further byte adds six bits: e2 82 ac goes from 0x2 to 0x82 to 0x20ac.
        value = (value << 6) | (b & 0x3f);
    }
    // The shortest form only, no surrogates, nothing past the last code point.
    constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    // SMALLEST is indexed by the byte count. c0 80 decodes to 0, which is below the 0x80 that two
    // bytes must reach, so it is refused.
    if (value < SMALLEST[bytes] || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff) {
        return 0;
    }
    return bytes;
}

bool isValid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = characterBytes(text, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::size_t length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const std::size_t n = characterBytes(text, i);
        i += n == 0 ? 1 : n;
    }
    return count;
}

std::string prefix(std::string_view text, std::size_t maxCharacters) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < maxCharacters; ++count) {
        const std::size_t n = characterBytes(text, i);
        i += n == 0 ? 1 : n;
    }
    return std::string(text.substr(0, i));
}

std::string dropInvalid(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = characterBytes(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::size_t lastCharacterStart(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    std::size_t at = text.size() - 1;
    // Goes back over at most three continuation bytes, since a character has no more than four
    // bytes. For "a" followed by e2 82 ac, at moves from 3 to 1.
    while (at > 0 && isContinuation(static_cast<unsigned char>(text[at])) && text.size() - at < 4) {
        --at;
    }
    // A run of continuation bytes that starts no character is dropped one byte at a time.
    return characterBytes(text, at) == text.size() - at ? at : text.size() - 1;
}

}  // namespace sc::utf8
