// The rich text of a Text: runs and their sizes.

#include "engine/sdl/rich_text.h"

#include <gtest/gtest.h>

namespace sc::detail {
namespace {

struct RichCase {
    const char* text;
    std::vector<TextLine> lines;  // at a base size of 30
};

const RichCase RICH[] = {
    {"Ready", {{{"Ready", 30}}}},
    {"<size=80>3</size>", {{{"3", 80}}}},
    {"Go <size=60>!</size> now", {{{"Go ", 30}, {"!", 60}, {" now", 30}}}},
    {"<size=60>a<size=90>b</size>c</size>", {{{"a", 60}, {"b", 90}, {"c", 60}}}},
    {"Level\n<size=50>4</size>", {{{"Level", 30}}, {{"4", 50}}}},
    {"a\n\nb", {{{"a", 30}}, {{"", 30}}, {{"b", 30}}}},
    // Not a size tag: shown as written.
    {"<b>x</b> <size=big>y", {{{"<b>x</b> <size=big>y", 30}}}},
    {"stray </size>", {{{"stray </size>", 30}}}},
    {"<size=\"40\">q", {{{"q", 40}}}},
};

TEST(RichTextTest, SizeTagsSplitTheTextIntoRuns) {
    for (const RichCase& c : RICH) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseRichText(c.text, 30), c.lines);
    }
}

// Every character is half its size wide, so widths are easy to count.
float halfWidth(const std::string& text, int size) { return static_cast<float>(text.size()) * size * 0.5f; }

struct WrapCase {
    const char* text;
    float width;
    std::vector<TextLine> lines;  // at a base size of 20 (10 per character)
};

const WrapCase WRAP[] = {
    {"one two three", 130, {{{"one two three", 20}}}},  // fits exactly
    {"one two three", 129, {{{"one two", 20}}, {{"three", 20}}}},
    {"one two three", 70, {{{"one two", 20}}, {{"three", 20}}}},
    {"one two three", 69, {{{"one", 20}}, {{"two", 20}}, {{"three", 20}}}},
    // A word wider than the box stands alone rather than being lost.
    {"a enormousword b", 50, {{{"a", 20}}, {{"enormousword", 20}}, {{"b", 20}}}},
    // The spaces at a break go; a hard break stays.
    {"ab   cd\nef", 40, {{{"ab", 20}}, {{"cd", 20}}, {{"ef", 20}}}},
    // Runs of another size are measured at their size and keep it.
    {"x <size=40>big</size> y", 90, {{{"x ", 20}, {"big", 40}}, {{"y", 20}}}},
};

TEST(RichTextTest, WrappingBreaksBetweenWordsToFitTheWidth) {
    for (const WrapCase& c : WRAP) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        EXPECT_EQ(wrapLines(parseRichText(c.text, 20), c.width, halfWidth), c.lines);
    }
}

}  // namespace
}  // namespace sc::detail
