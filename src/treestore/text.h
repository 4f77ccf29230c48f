#pragma once
// Text as the leaderboard takes it: UTF-8 checked once, where it comes in,
// and the characters a shown name may not hold. Shared by the store, the
// server and the game's client, so all three agree on what a name is.

#include <cstdint>
#include <string>
#include <string_view>

namespace treestore {

// Decodes the code point at s[i] and moves i past it; -1 (i unchanged) when
// the bytes there are not UTF-8 (overlong forms, surrogates, past U+10FFFF,
// cut short).
long nextCodePoint(std::string_view s, std::size_t& i);
bool validUtf8(std::string_view s);
// The number of code points, or -1 when the text is not UTF-8.
long utf8Length(std::string_view s);

// Characters that would let a name disguise itself or break the lines it is
// shown in: controls (Cc), line and paragraph separators (Zl, Zp) and the
// bidirectional controls that reorder the text around them.
bool forbiddenInName(std::uint32_t cp);
// Characters that show nothing by themselves: format characters (Cf),
// default-ignorable code points and spaces. A name of only these is blank.
bool invisible(std::uint32_t cp);

enum class NameCheck { Ok, NotUtf8, Forbidden, Blank };
NameCheck checkName(std::string_view name);

// The text with every character a name may not hold left out (and any
// broken UTF-8 with it).
std::string withoutForbidden(std::string_view name);

}  // namespace treestore
