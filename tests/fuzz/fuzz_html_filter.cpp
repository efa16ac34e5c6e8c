// The filter between the program's HTML and the renderer: the input is a
// text as a language file's line or a device could give it. What comes out
// holds only the program's tags (a colour at most), character references
// and text, and passes the filter again unchanged; a text escaped on its
// way in comes out without a tag.

#include <cstdint>
#include <string>
#include <string_view>

#include "texts/html_text.h"

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the tag at s[0] == '<' as the filter writes one, or 0.
size_t tagLength(std::string_view s)
{
    size_t k = 1;
    if (k < s.size() && s[k] == '/')
        ++k;
    const size_t name = k;
    while (k < s.size() && isAlpha(s[k]))
        ++k;
    std::string lower;
    for (size_t i = name; i < k; ++i)
        lower += static_cast<char>(s[i] | 0x20);
    if (lower != "b" && lower != "i" && lower != "br" && lower != "font" && lower != "hr")
        return 0;
    if (s.substr(k, 7) == " color=") {
        k += 7;
        const size_t value = k;
        while (k < s.size() && (isAlpha(s[k]) || (s[k] >= '0' && s[k] <= '9') || s[k] == '#'))
            ++k;
        if (k == value)
            return 0;
    }
    if (k < s.size() && s[k] == '/')
        ++k;
    return k < s.size() && s[k] == '>' ? k + 1 : 0;
}

size_t referenceLength(std::string_view s)
{
    size_t k = 1;
    while (k < s.size() && k < 40 && s[k] != ';' &&
           (isAlpha(s[k]) || (s[k] >= '0' && s[k] <= '9') || s[k] == '#'))
        ++k;
    return k > 1 && k < s.size() && s[k] == ';' ? k + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string out = cvk::shownHtml(in, 64);
    for (size_t i = 0; i < out.size(); ++i) {
        const std::string_view rest = std::string_view(out).substr(i);
        size_t length = 1;
        if (out[i] == '<')
            length = tagLength(rest);
        else if (out[i] == '&')
            length = referenceLength(rest);
        else if (out[i] == '>')
            length = 0;
        if (length == 0)
            __builtin_trap();
        i += length - 1;
    }
    if (cvk::shownHtml(out, 64) != out)
        __builtin_trap();
    // Escaped on its way in, a text holds no tag at all.
    if (cvk::shownHtml(cvk::htmlEscaped(in), SIZE_MAX).find('<') != std::string::npos)
        __builtin_trap();
    return 0;
}
