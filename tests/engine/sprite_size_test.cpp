// The size of an SVG sprite, read from its <svg> element's width and height
// without decoding the image.

#include <gtest/gtest.h>

#include "platform/sprites.h"

namespace sc {
namespace {

TEST(SpriteSizeTest, AnSvgsSizeComesFromItsSvgElement) {
    struct Case {
        const char* text;
        int width, height;  // 0: an error
    };
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"></svg>)", 120, 80},
        {R"(<?xml version="1.0"?><svg height="64" width="32" viewBox="0 0 32 64">)", 32, 64},
        {R"(<svg width = "12.75px"
              height=  "7">)",
         12, 7},
        // A stroke width is not the width; nor is a width outside the tag.
        {R"(<svg stroke-width="3" width="40" height="30">)", 40, 30},
        {R"(<svg viewBox="0 0 9 9"><rect width="9" height="9"/></svg>)", 0, 0},
        {R"(<svg width='40' height='30'>)", 0, 0},  // only double quotes count
        {R"(<svg width="auto" height="30" width="50">)", 50, 30},
        {R"(<svg width="0" height="30">)", 0, 0},
        {R"(<svg width="20000" height="30">)", 0, 0},
        {R"(<rect width="40" height="30"/>)", 0, 0},  // no <svg> element
        {R"(<svg width="40" height="30")", 0, 0},     // the tag never ends
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto size = Sprite::svgSizeOf(c.text, "fixture.svg");
        if (c.width == 0) {
            ASSERT_FALSE(size.isOk());
            EXPECT_NE(size.error().find("fixture.svg"), std::string::npos) << "the error names the file";
        } else {
            ASSERT_TRUE(size.isOk()) << size.error();
            EXPECT_EQ(size.value(), (std::pair{c.width, c.height}));
        }
    }
}

}  // namespace
}  // namespace sc
