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

}  // namespace
}  // namespace sc::detail
