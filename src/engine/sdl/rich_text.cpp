/*
 * Turns marked-up text into lines of sized runs and breaks those lines to a width. parseRichText
 * makes one pass with a stack of sizes and yields a TextLine per '\n'; wrapLines takes such lines
 * and fills new ones greedily, asking the caller's measure for widths. Both keep at least one run
 * in each line they return, so a caller can always take a height from it.
 */
#include "engine/sdl/rich_text.h"

#include <charconv>

#include "platform/utf8.h"

namespace sc::detail {

namespace {

// Reads "<size=N>" at the start of s; 0 when it is not one.
int sizeTag(std::string_view s, std::size_t& length) {
    constexpr std::string_view open = "<size=";
    if (!s.starts_with(open)) {
        return 0;
    }
    const std::size_t close = s.find('>');
    if (close == std::string_view::npos) {
        return 0;
    }
    std::string_view number = s.substr(open.size(), close - open.size());
    // The size check keeps a lone quote, which is both front and back, from being stripped twice.
    if (!number.empty() && number.front() == '"' && number.back() == '"' && number.size() >= 2) {
        number = number.substr(1, number.size() - 2);
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole of the number must be digits: "20px" is refused, and so are 0 and negatives, which
    // leaves 0 free to mean "no tag". length is set only on success.
    if (ec != std::errc() || end != number.data() + number.size() || value <= 0) {
        return 0;
    }
    length = close + 1;
    return value;
}

}  // namespace

std::vector<TextLine> parseRichText(std::string_view text, int baseSize) {
    std::vector<TextLine> lines(1);
    // The last entry is the current size; the base size at the bottom is never popped. With base
    // 20, "a<size=30>b</size>c" gives runs of 20, 30 and 20. A size still open at '\n' carries on
    // into the next line.
    std::vector<int> sizes{baseSize};
    std::string run;
    auto flush = [&] {
        if (!run.empty()) {
            lines.back().push_back({run, sizes.back()});
            run.clear();
        }
    };
    constexpr std::string_view closeTag = "</size>";
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        std::size_t length = 0;
        if (const int size = sizeTag(rest, length)) {
            flush();
            sizes.push_back(size);
            i += length;
        } else if (rest.starts_with(closeTag) && sizes.size() > 1) {
            // Flushed before the pop, so the run gets the size it was typed under. A closing tag
            // with nothing open falls through to the last branch and is shown.
            flush();
            sizes.pop_back();
            i += closeTag.size();
        } else if (rest.front() == '\n') {
            flush();
            if (lines.back().empty()) {
                lines.back().push_back({"", sizes.back()});
            }
            lines.emplace_back();
            ++i;
        } else {
            // Going byte by byte leaves UTF-8 whole, as '<' and '\n' never occur inside a longer
            // character.
            run += rest.front();
            ++i;
        }
    }
    flush();
    if (lines.back().empty()) {
        lines.back().push_back({"", sizes.back()});
    }
    return lines;
}

}  // namespace sc::detail

namespace sc::detail {

std::vector<TextLine> wrapLines(const std::vector<TextLine>& lines, float width,
                                const std::function<float(const std::string&, int size)>& measure) {
    return wrapLines(lines, width, false, measure);
}

std::vector<TextLine> wrapLines(const std::vector<TextLine>& lines, float width, bool breakWords,
                                const std::function<float(const std::string&, int size)>& measure) {
    // A run's end also ends a word, so a line can break between two sizes even without a space
    // there.
    std::vector<TextLine> result;
    for (const TextLine& line : lines) {
        TextLine out;
        float x = 0.0f;
        bool any = false;  // a word is on the line being filled
        // Spaces wait here until the next word shows whether they are needed; those at the start
        // or end of a line are therefore dropped.
        std::string space;
        int spaceSize = 0;
        auto append = [&out](const std::string& t, int size) {
            if (!out.empty() && out.back().size == size) {
                out.back().text += t;
            } else {
                out.push_back({t, size});
            }
        };
        for (const TextRun& run : line) {
            std::size_t i = 0;
            while (i < run.text.size()) {
                std::size_t j = i;
                if (run.text[i] == ' ') {
                    while (j < run.text.size() && run.text[j] == ' ') {
                        ++j;
                    }
                    space += run.text.substr(i, j - i);
                    spaceSize = run.size;
                    i = j;
                    continue;
                }
                while (j < run.text.size() && run.text[j] != ' ') {
                    ++j;
                }
                std::string word = run.text.substr(i, j - i);
                if (breakWords && measure(word, run.size) > width) {
                    // As many whole characters as fit the width (one at least);
                    // the rest of the word is read again as a word of its own.
                    std::size_t cut = utf8::characterBytes(word, 0);
                    // A count of 0 is taken as one byte, so the loop always moves on.
                    cut = cut == 0 ? 1 : cut;
                    while (cut < word.size()) {
                        std::size_t n = utf8::characterBytes(word, cut);
                        n = n == 0 ? 1 : n;
                        if (measure(word.substr(0, cut + n), run.size) > width) {
                            break;
                        }
                        cut += n;
                    }
                    if (cut < word.size()) {
                        // With a width of 50 and characters 20 wide, "abcde" is cut to "ab"; "cde"
                        // is read next and gives "cd", then "e".
                        word.resize(cut);
                        j = i + cut;
                    }
                }
                i = j;
                const float ws = space.empty() ? 0.0f : measure(space, spaceSize);
                const float ww = measure(word, run.size);
                // With a width of 100, 60 used, a space of 10 and a word of 40, 110 is too wide:
                // the word starts a new line. A first word never breaks, however wide.
                if (any && x + ws + ww > width) {
                    result.push_back(std::move(out));
                    out.clear();
                    x = 0.0f;
                } else if (any && !space.empty()) {
                    append(space, spaceSize);
                    x += ws;
                }
                space.clear();
                append(word, run.size);
                x += ww;
                any = true;
            }
        }
        // Nothing but spaces, or nothing at all: an empty run keeps the first run's size.
        if (out.empty()) {
            out.push_back({"", line.empty() ? 0 : line.front().size});
        }
        result.push_back(std::move(out));
    }
    return result;
}

}  // namespace sc::detail
