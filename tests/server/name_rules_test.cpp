// What a shown name may hold, character by character, as the server and the
// game's client both decide it. The expected class of each character comes
// from the Unicode character database (general category, bidi class,
// Default_Ignorable_Code_Point), written out here by hand.

#include <gtest/gtest.h>

#include "treestore/text.h"
#include "write_rules.h"

namespace {

using treestore::NameCheck;

// The name is a NUL-terminated string, so a row cannot hold a name with a zero byte inside it. The
// text in what only labels a failure.
struct NameCase {
    const char* what;
    const char* name;
    NameCheck expected;
};

// One forbidden character spoils a name whatever stands beside it: "a\tb" has two good letters and
// is still Forbidden. Characters that are merely invisible matter only when nothing visible is
// there, so the zero-width joiner is Ok between two emoji and Blank alone. Bytes that do not
// decode give NotUtf8 even after a good letter.
constexpr NameCase NAME_CASES[] = {
    {"Latin letters", "Mia", NameCheck::Ok},
    {"Hangul", "\xEB\xAF\xB8\xEC\x95\x84", NameCheck::Ok},
    {"a joined emoji (ZWJ inside)", "\xF0\x9F\x90\xB1\xE2\x80\x8D\xF0\x9F\x91\xA4", NameCheck::Ok},
    {"a letter with a combining accent", "e\xCC\x81", NameCheck::Ok},
    {"a word between spaces", "  Bo  ", NameCheck::Ok},
    {"Cc: a tab", "a\tb", NameCheck::Forbidden},
    {"Cc: a C1 control (NEL)", "a\xC2\x85", NameCheck::Forbidden},
    {"Cc: DEL", "a\x7F", NameCheck::Forbidden},
    {"Zl: line separator", "a\xE2\x80\xA8", NameCheck::Forbidden},
    {"Zp: paragraph separator", "a\xE2\x80\xA9", NameCheck::Forbidden},
    {"bidi: right-to-left override", "\xE2\x80\xAEgnp.exe", NameCheck::Forbidden},
    {"bidi: left-to-right embedding", "a\xE2\x80\xAA", NameCheck::Forbidden},
    {"bidi: pop directional formatting", "a\xE2\x80\xAC", NameCheck::Forbidden},
    {"bidi: first strong isolate", "a\xE2\x81\xA8", NameCheck::Forbidden},
    {"bidi: right-to-left mark", "a\xE2\x80\x8F", NameCheck::Forbidden},
    {"bidi: Arabic letter mark", "a\xD8\x9C", NameCheck::Forbidden},
    {"Cf only: zero-width spaces", "\xE2\x80\x8B\xE2\x80\x8B", NameCheck::Blank},
    {"Cf only: zero-width joiner", "\xE2\x80\x8D", NameCheck::Blank},
    {"Cf only: byte order mark", "\xEF\xBB\xBF", NameCheck::Blank},
    {"Cf only: soft hyphen", "\xC2\xAD", NameCheck::Blank},
    {"Cf only: word joiner", "\xE2\x81\xA0", NameCheck::Blank},
    {"Cf only: a tag character", "\xF3\xA0\x80\x81", NameCheck::Blank},
    {"default-ignorable only: Hangul filler", "\xE3\x85\xA4", NameCheck::Blank},
    {"default-ignorable only: halfwidth Hangul filler", "\xEF\xBE\xA0", NameCheck::Blank},
    {"default-ignorable only: variation selector", "\xEF\xB8\x8F", NameCheck::Blank},
    {"default-ignorable only: combining grapheme joiner", "\xCD\x8F", NameCheck::Blank},
    {"Zs only: spaces", "   ", NameCheck::Blank},
    {"Zs only: no-break and ideographic spaces", "\xC2\xA0\xE3\x80\x80", NameCheck::Blank},
    {"not UTF-8: a lone continuation byte", "a\x80", NameCheck::NotUtf8},
    {"not UTF-8: an overlong slash", "\xC0\xAF", NameCheck::NotUtf8},
    {"not UTF-8: a surrogate", "\xED\xA0\x80", NameCheck::NotUtf8},
};

TEST(NameRules, EachCharacterClassIsJudgedAsTheUnicodeDataSays) {
    for (const NameCase& c : NAME_CASES) {
        // Every row fails at the same two lines, so the trace is what tells which row it was.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(treestore::checkName(c.name), c.expected);
        // The server refuses exactly the names that are not Ok.
        const auto verdict = scserver::checkWrite({"u_me", "name"}, c.name, "u_me");
        // The path's owner and the writer are both u_me, so ownership gives checkWrite no reason
        // to refuse and the verdict turns on the name.
        EXPECT_EQ(verdict.ok(), c.expected == NameCheck::Ok) << verdict.error;
    }
}

TEST(NameRules, TheClientLeavesOutWhatANameMayNotHold) {
    // The literal is split because a hex escape takes every hex digit after it: joined up, the
    // letters abc would be read as part of \xAE.
    EXPECT_EQ(treestore::withoutForbidden("\xE2\x80\xAE"
                                          "abc\tdef\xE2\x80\xA8"),
              "abcdef");
    // The byte FF cannot occur in UTF-8. It is dropped alone, and the letters on both sides stay.
    EXPECT_EQ(treestore::withoutForbidden("M\xFFia"), "Mia");
    // A joiner at the end is kept, since it is not a forbidden character and the name has a
    // visible one.
    EXPECT_EQ(treestore::withoutForbidden("\xEB\xAF\xB8\xE2\x80\x8D"), "\xEB\xAF\xB8\xE2\x80\x8D");
}

}  // namespace
