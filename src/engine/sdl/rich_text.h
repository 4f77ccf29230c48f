#pragma once
// The rich text of a Text: lines of runs, each run at its own size. The one
// tag is <size=N>...</size> (canvas pixels; nests); anything else that looks
// like a tag is shown as written.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sc::detail {

struct TextRun {
    std::string text;  // UTF-8
    int size = 0;      // canvas pixels
    bool operator==(const TextRun&) const = default;
};

using TextLine = std::vector<TextRun>;

// Splits on '\n'; an empty line keeps one empty run so it still has a height.
std::vector<TextLine> parseRichText(std::string_view text, int baseSize);

// Breaks lines between words (at spaces) so that each fits the width, as far
// as a single word allows: a word wider than the width stands on its own
// line, unless `breakWords` breaks it between its characters (typed text:
// a long word, or Hangul typed without spaces). `measure` gives the width of
// a run's text at its size, in the units of the width. The spaces at a
// break are dropped.
std::vector<TextLine> wrapLines(const std::vector<TextLine>& lines, float width,
                                const std::function<float(const std::string&, int size)>& measure);
std::vector<TextLine> wrapLines(const std::vector<TextLine>& lines, float width, bool breakWords,
                                const std::function<float(const std::string&, int size)>& measure);

}  // namespace sc::detail
