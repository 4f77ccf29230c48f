// Typed text of any script: whole characters counted and kept, broken bytes
// dropped, a field's cap never cutting a character in two.

#include <gtest/gtest.h>

#include "platform/utf8.h"
#include "support/headless.h"

namespace sc {
namespace {

// Characters written out by their bytes, so the test does not lean on the
// code it checks to know how long they are.
const std::string HANGUL_NYANG = "\xEB\x83\xA5";    // U+B0E5, three bytes
const std::string CAT_FACE = "\xF0\x9F\x90\xB1";    // U+1F431, four bytes
const std::string E_ACUTE_COMBINING = "e\xCC\x81";  // e and U+0301: two characters
const std::string POUND = "\xC2\xA3";               // U+00A3, two bytes
const std::string MIXED = "a" + HANGUL_NYANG + CAT_FACE + E_ACUTE_COMBINING + POUND;  // 6 characters

struct Utf8Case {
    const char* what;
    std::string text;
    bool valid;
    std::size_t characters;
};

TEST(Utf8Test, TellsWellFormedTextAndCountsItsCharacters) {
    const Utf8Case cases[] = {
        {"empty", "", true, 0},
        {"mixed scripts", MIXED, true, 6},
        {"a lead byte cut short", "a" + HANGUL_NYANG.substr(0, 2), false, 3},
        {"a stray continuation byte",
         "\x80"
         "a",
         false, 2},
        {"an overlong slash", "\xC0\xAF", false, 2},
        {"a surrogate", "\xED\xA0\x80", false, 3},
        {"past the last code point", "\xF4\x90\x80\x80", false, 4},
        {"the last code point", "\xF4\x8F\xBF\xBF", true, 1},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8::isValid(c.text), c.valid);
        EXPECT_EQ(utf8::length(c.text), c.characters);
        EXPECT_TRUE(utf8::isValid(utf8::dropInvalid(c.text)));
    }
    EXPECT_EQ(utf8::dropInvalid("a" + HANGUL_NYANG.substr(0, 2) + "b"), "ab");
    EXPECT_EQ(utf8::prefix(MIXED, 3), "a" + HANGUL_NYANG + CAT_FACE);
    EXPECT_EQ(utf8::prefix(MIXED, 4), "a" + HANGUL_NYANG + CAT_FACE + "e");
    EXPECT_EQ(utf8::prefix(MIXED, 99), MIXED);
}

class TextFieldTest : public test::HeadlessTest {
protected:
    InputField& field(std::size_t limit) {
        GameObject& c = scene->createObject("canvas");
        c.addComponent<Canvas>();
        GameObject& f = c.createChild("field");
        f.setSize({300, 60});
        auto& input = f.addComponent<InputField>();
        input.characterLimit = limit;
        input.focused = true;
        frames(1);
        return input;
    }
};

TEST_F(TextFieldTest, TypingUpToAndPastTheCapKeepsWholeCharacters) {
    InputField& input = field(5);
    std::vector<std::string> seen;
    input.onValueChanged += [&](const std::string& t) { seen.push_back(t); };
    // One character a keystroke, as the platform's text input sends them.
    const std::string keys[] = {"a", HANGUL_NYANG, CAT_FACE, "e", "\xCC\x81", POUND, HANGUL_NYANG};
    for (const std::string& k : keys) {
        input.type(k);
        EXPECT_TRUE(utf8::isValid(input.text())) << "after " << k;
    }
    const std::string capped = "a" + HANGUL_NYANG + CAT_FACE + E_ACUTE_COMBINING;
    EXPECT_EQ(input.text(), capped);
    EXPECT_EQ(input.characterCount(), 5u);
    EXPECT_EQ(seen.size(), 5u) << "a keystroke past the cap changes nothing";

    // A paste past the cap keeps what fits.
    input.setText("");
    input.type(CAT_FACE + CAT_FACE + HANGUL_NYANG + HANGUL_NYANG + HANGUL_NYANG + HANGUL_NYANG);
    EXPECT_EQ(input.text(), CAT_FACE + CAT_FACE + HANGUL_NYANG + HANGUL_NYANG + HANGUL_NYANG);

    // Backspace takes one whole character, a combining mark on its own.
    input.setText(capped);
    input.backspace();
    EXPECT_EQ(input.text(), "a" + HANGUL_NYANG + CAT_FACE + "e");
    input.backspace();
    input.backspace();
    EXPECT_EQ(input.text(), "a" + HANGUL_NYANG);
}

TEST_F(TextFieldTest, ABrokenByteNeverReachesTheField) {
    InputField& input = field(0);
    input.setText("Mi" + HANGUL_NYANG.substr(0, 1) + "o\xFF");
    EXPECT_EQ(input.text(), "Mio");
    input.type(CAT_FACE.substr(0, 3));
    EXPECT_EQ(input.text(), "Mio");
}

TEST_F(TextFieldTest, APressElsewhereOrHidingTheFieldEndsTheEditing) {
    InputField& input = field(0);
    int ended = 0;
    input.onEndEdit += [&](const std::string&) { ++ended; };
    engine->controls().pointerPress({20, 20});  // off the field
    frames(1);
    engine->controls().pointerRelease();
    frames(1);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(input.focused);

    input.focused = true;
    input.gameObject().setActive(false);
    EXPECT_EQ(ended, 2);
    EXPECT_FALSE(input.focused);
}

}  // namespace
}  // namespace sc
