#pragma once
// Text typed by the player is UTF-8 of any script: Hangul, emoji, letters
// with combining marks. Caps on what a field or a name takes count whole
// characters (code points) and never cut one in two, so what is kept is
// always valid UTF-8 that the save, the profile and the database can write.

#include <cstddef>
#include <string>
#include <string_view>

namespace sc::utf8 {

// The length of the well-formed UTF-8 character that starts at `at`, or 0
// when none starts there (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, a character cut short).
std::size_t characterBytes(std::string_view text, std::size_t at);

// True when the whole text is well-formed UTF-8.
bool isValid(std::string_view text);

// Characters in a text; a byte that starts no well-formed character counts
// as one.
std::size_t length(std::string_view text);

// The first `maxCharacters` characters of a text, never a part of one.
std::string prefix(std::string_view text, std::size_t maxCharacters);

// The text with every byte that starts no well-formed character dropped.
std::string dropInvalid(std::string_view text);

// The byte offset where the last character of a text starts (0 when empty).
std::size_t lastCharacterStart(std::string_view text);

}  // namespace sc::utf8
