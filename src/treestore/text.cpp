/*
 * Decodes UTF-8 by hand and judges names one code point at a time. nextCodePoint is the base: the
 * length count, the validity test, the name check and the name cleaner all step through their text
 * with it, directly or through utf8Length. The code points it yields are then looked up in two
 * fixed range tables. Nothing here keeps state between calls.
 */
#include "treestore/text.h"

#include <algorithm>
#include <iterator>

namespace treestore {

namespace {

struct Range {
    std::uint32_t first;
    std::uint32_t last;
};

// Both ends of a range count as inside. The scan is linear, so the tables need no particular order
// and may overlap.
bool within(const Range* begin, const Range* end, std::uint32_t cp) {
    return std::any_of(begin, end, [cp](const Range& r) { return cp >= r.first && cp <= r.last; });
}

// Controls, separators and bidirectional controls.
constexpr Range FORBIDDEN[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F},  // Cc
    {0x061C, 0x061C},                    // Arabic letter mark
    {0x200E, 0x200F},                    // left-to-right and right-to-left marks
    {0x2028, 0x2029},                    // Zl, Zp
    {0x202A, 0x202E},                    // embeddings and overrides
    {0x2066, 0x2069},                    // isolates
};

// Format characters (Cf), default-ignorable code points and spaces (Zs).
constexpr Range INVISIBLE[] = {
    {0x0020, 0x0020},   {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},
    {0x202A, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

}  // namespace

long nextCodePoint(std::string_view s, std::size_t& i) {
    if (i >= s.size()) {
        return -1;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    long cp = 0;
    if (b < 0x80) {
        cp = b;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
        return -1;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size() && extra > 0) {
        return -1;  // cut short
    }
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            return -1;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr long MIN_FOR[] = {0, 0x80, 0x800, 0x10000};
    // extra picks the smallest value that needs that many bytes: C0 80 decodes to 0 with extra =
    // 1, below 0x80, so it is refused.
    if (cp < MIN_FOR[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        return -1;
    }
    // i moves only here, after every check has passed, so a caller can still find the broken byte
    // at i.
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

long utf8Length(std::string_view s) {
    long n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        if (nextCodePoint(s, i) < 0) {
            return -1;
        }
    }
    return n;
}

bool validUtf8(std::string_view s) {
    // Plain ASCII, the common case, needs no decoding.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return true;
    }
    return utf8Length(s) >= 0;
}

bool forbiddenInName(std::uint32_t cp) { return within(std::begin(FORBIDDEN), std::end(FORBIDDEN), cp); }

bool invisible(std::uint32_t cp) { return within(std::begin(INVISIBLE), std::end(INVISIBLE), cp); }

// The first broken or forbidden code point decides the result, even after visible ones; an empty
// name is Blank.
NameCheck checkName(std::string_view name) {
    bool seen = false;
    for (std::size_t i = 0; i < name.size();) {
        const long cp = nextCodePoint(name, i);
        if (cp < 0) {
            return NameCheck::NotUtf8;
        }
        if (forbiddenInName(static_cast<std::uint32_t>(cp))) {
            return NameCheck::Forbidden;
        }
        seen = seen || !invisible(static_cast<std::uint32_t>(cp));
    }
    return seen ? NameCheck::Ok : NameCheck::Blank;
}

// What is left never makes checkName return NotUtf8 or Forbidden, but it can still be Blank.
std::string withoutForbidden(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t at = i;
        const long cp = nextCodePoint(name, i);
        if (cp < 0) {
            // nextCodePoint left i in place, so without this step the loop would never end.
            // Decoding resumes at the next byte: E2 82 41 loses two bytes and keeps "A".
            ++i;  // a broken byte goes
            continue;
        }
        if (!forbiddenInName(static_cast<std::uint32_t>(cp))) {
            out.append(name.substr(at, i - at));
        }
    }
    return out;
}

}  // namespace treestore
