#pragma once
// The program's own small HTML (the tips of snippet and signature buttons,
// the menu hints, the About box's lines) and the texts from elsewhere that
// go into it. The texts may be translated: a translation carries the same
// tags, and whatever else it holds is shown as typed.

#include <cstddef>
#include <string>
#include <string_view>

namespace cvk {

// A text from elsewhere (a device, a profile, a signature) inside the
// program's HTML: '&', '<', '>' and '"' become character references, so
// that it shows as it is.
std::string htmlEscaped(std::string_view text);
// The same, with each line break (CR LF, CR or LF) as "<br>".
std::string htmlEscapedLines(std::string_view text);

// How much of a text shownHtml keeps, in characters as shown.
inline constexpr std::size_t kMaxShownHtmlChars = 2000;

// The one filter between the program's HTML and the renderer. It keeps the
// tags the program's texts use (b, i, br, font, hr and their end tags), on
// font and hr only a colour attribute ("#rgb", "#rrggbb" or a name), and
// character references ("&lt;", "&#60;"), so that escaped text stays text.
// A known tag that lost its '>' ("</font<br>") is closed. Everything else
// is escaped and shows as typed: other tags and their attributes (nothing
// that could load a file or open a link), a '&' that starts no reference,
// a lone '<' or '>'. Runs of spaces keep their width. Past maxChars shown
// characters the text ends in an ellipsis.
std::string shownHtml(std::string_view html, std::size_t maxChars = kMaxShownHtmlChars);

}  // namespace cvk
