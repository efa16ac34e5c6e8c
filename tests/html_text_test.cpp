// The one filter between the program's small HTML and the renderer, fed
// what a language file, a profile or a device could hold: only the
// program's tags pass, with nothing that loads a file or makes a link, and
// texts put into the program's HTML show as typed.

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <regex>
#include <string>

#include "cli_run.h"
#include "config/descriptions.h"
#include "texts/html_text.h"
#include "texts/text_table.h"
#include "texts/texts.h"

namespace cvk {
namespace {

struct FilterCase {
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class HtmlFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(HtmlFilter, KeepsOnlyTheProgramsTags) { EXPECT_EQ(shownHtml(GetParam().in), GetParam().out); }

// clang-format off
const FilterCase kFilterCases[] = {
    // The program's own texts pass as they are.
    {"tip heading", "<font color=#4C4C4C><b>Signature</b></font><br><hr color=#C3C3C3>x<br><br>",
                    "<font color=#4C4C4C><b>Signature</b></font><br><hr color=#C3C3C3>x<br><br>"},
    {"grey note", "<i>Anslut</i><br><hr color=#C3C3C3><font color=#8F8F8F>x</font<br><br>",
                  "<i>Anslut</i><br><hr color=#C3C3C3><font color=#8F8F8F>x</font><br><br>"},
    {"quoted colour", "<font color=\"#abc\">x</font>", "<font color=#abc>x</font>"},
    {"named colour", "<FONT COLOR='red'>x</FONT>", "<FONT color=red>x</FONT>"},
    // Attributes that load or reach anything are dropped, the tag kept.
    {"style url", "<font style=\"background-image:url(/any/file)\">x</font>", "<font>x</font>"},
    {"style beside colour", "<font color=#111111 style=background:url(/f)>x</font>", "<font color=#111111>x</font>"},
    {"colour that is a url", "<font color=\"url(/f)\">x</font>", "<font>x</font>"},
    {"hr with a src", "<hr src=/dev/zero color=#C3C3C3>", "<hr color=#C3C3C3>"},
    {"b with a handler", "<b onclick=x style='x'>y</b>", "<b>y</b>"},
    {"end tag with attributes", "<b>x</b style=url(/f)>", "<b>x</b>"},
    {"open quote", "<font color=\"#fff>x", "<font>x"},
    {"quote hiding a tag end", "<font color=\"a>b\">", "<font>b\"&gt;"},
    // Every other tag is text.
    {"image", "<img src=\"/dev/zero\">", "&lt;img src=\"/dev/zero\"&gt;"},
    {"link", "<a href=\"file:///tmp/x.desktop\">open</a>", "&lt;a href=\"file:///tmp/x.desktop\"&gt;open&lt;/a&gt;"},
    {"paragraph style", "<p style=\"background:url(/f)\">x</p>", "&lt;p style=\"background:url(/f)\"&gt;x&lt;/p&gt;"},
    {"table background", "<table background=/f><tr><td>x", "&lt;table background=/f&gt;&lt;tr&gt;&lt;td&gt;x"},
    {"qt root", "<qt>x</qt>", "&lt;qt&gt;x&lt;/qt&gt;"},
    {"comment", "<!-- x -->", "&lt;!-- x --&gt;"},
    {"doctype", "<!DOCTYPE html>", "&lt;!DOCTYPE html&gt;"},
    // References pass; a '&' that starts none is escaped.
    {"numeric references", "&#60;&#x3C;&#X3c;", "&#60;&#x3C;&#X3c;"},
    {"named reference", "AT&amp;T &copy;", "AT&amp;T &copy;"},
    {"bare ampersand", "AT&T & &#; &#x; &12;", "AT&amp;T &amp; &amp;#; &amp;#x; &amp;12;"},
    // Control characters and bytes that are not UTF-8 stay where they are,
    // one character each.
    {"control characters", "a\x01\x1b[31m\x7f" "b", "a\x01\x1b[31m\x7f" "b"},
    {"not UTF-8", "\xff\xfe<b>\xc3</b>", "\xff\xfe<b>\xc3</b>"},
};
// clang-format on

std::string caseName(const ::testing::TestParamInfo<FilterCase>& param)
{
    std::string name;
    for (char ch : std::string(param.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Html, HtmlFilter, ::testing::ValuesIn(kFilterCases), caseName);

// A long text is cut at the bound of shown characters, tags not counted, a
// line break counted once; a character is never split.
TEST(HtmlFilterBound, LongTextsEndInAnEllipsis)
{
    EXPECT_EQ(shownHtml("abcdef", 4), "abcd\u2026");
    EXPECT_EQ(shownHtml("abcd", 4), "abcd");
    EXPECT_EQ(shownHtml("<b>ab</b><i>cd</i>", 4), "<b>ab</b><i>cd</i>");
    EXPECT_EQ(shownHtml("ab<br>cd", 4), "ab<br>c\u2026");
    EXPECT_EQ(shownHtml("&lt;&lt;&lt;", 2), "&lt;&lt;\u2026");
    EXPECT_EQ(shownHtml("\u00e5\u00e4\u00f6", 2), "\u00e5\u00e4\u2026");
    const std::string line(64 * 1024, 'W');
    const std::string shown = shownHtml(line);
    EXPECT_EQ(shown, std::string(kMaxShownHtmlChars, 'W') + "\u2026");
}

// Whatever goes in, what comes out holds only the program's tags (with a
// colour at most), character references and text; and it passes the
// filter again unchanged. Inputs are random strings of the pieces tags,
// attributes and references are made of.
TEST(HtmlFilterProperty, OnlyTheProgramsTagsComeOut)
{
    static const char* const kPieces[] = {"<",
                                          ">",
                                          "/",
                                          "&",
                                          ";",
                                          "=",
                                          "\"",
                                          "'",
                                          " ",
                                          "\n",
                                          "b",
                                          "i",
                                          "br",
                                          "BR",
                                          "font",
                                          "hr",
                                          "img",
                                          "a",
                                          "p",
                                          "color",
                                          "style",
                                          "src",
                                          "href",
                                          "#",
                                          "#4C4C4C",
                                          "#fff",
                                          "red",
                                          "url(",
                                          ")",
                                          "lt",
                                          "#60",
                                          "#x3C",
                                          "x",
                                          "\xc3",
                                          "\xa5",
                                          "\x01",
                                          "\xff",
                                          "</font<br>",
                                          "<font color=#8F8F8F>",
                                          "<hr color=#C3C3C3>"};
    const std::regex tag("^</?(b|i|br|font|hr)( color=(#[0-9a-fA-F]{3}|#[0-9a-fA-F]{6}|[A-Za-z]{1,20}))?/?>",
                         std::regex::icase);
    const std::regex reference("^&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{0,30});");
    std::mt19937 random(20261213);
    for (int n = 0; n < 20000; ++n) {
        std::string in;
        const int count = static_cast<int>(random() % 24);
        for (int k = 0; k < count; ++k)
            in += kPieces[random() % std::size(kPieces)];
        const std::string out = shownHtml(in, 40);
        for (size_t i = 0; i < out.size(); ++i) {
            const std::string rest = out.substr(i);
            std::smatch m;
            if (out[i] == '<') {
                ASSERT_TRUE(std::regex_search(rest, m, tag)) << "in: " << in << "\nout: " << out;
                i += static_cast<size_t>(m.length(0)) - 1;
            } else if (out[i] == '&') {
                ASSERT_TRUE(std::regex_search(rest, m, reference)) << "in: " << in << "\nout: " << out;
                i += static_cast<size_t>(m.length(0)) - 1;
            } else {
                ASSERT_NE(out[i], '>') << "in: " << in << "\nout: " << out;
            }
        }
        ASSERT_EQ(shownHtml(out, 40), out) << "in: " << in;
    }
}

TEST(HtmlEscaping, TextFromElsewhereShowsAsTyped)
{
    EXPECT_EQ(htmlEscaped("<b>\"x\" & y</b>"), "&lt;b&gt;&quot;x&quot; &amp; y&lt;/b&gt;");
    EXPECT_EQ(htmlEscapedLines("a\r\nb\nc\rd<br>"), "a<br>b<br>c<br>d&lt;br&gt;");
    // Escaped, then filtered: the same characters come out of the renderer.
    const std::string hostile = "<img src=\"/dev/zero\"><a href=x>y</a> &lt; <font style=url(/f)>";
    EXPECT_EQ(shownHtml(htmlEscaped(hostile)), htmlEscaped(hostile));
}

// A signature or snippet in a button's tip shows as typed, its lines kept;
// the tip's own tags stay.
TEST(HtmlTips, SignatureTextIsEscapedInTheTip)
{
    const std::optional<std::string> tip =
        textTooltip(kFnSignature, TipModel{true, true}, u"", u"<img src=\"/dev/zero\">\r\n<b>&</b>");
    ASSERT_TRUE(tip);
    EXPECT_EQ(*tip,
              "<font color=#4C4C4C><b>Signature</b></font><br><hr color=#C3C3C3>"
              "&lt;img src=&quot;/dev/zero&quot;&gt;<br>&lt;b&gt;&amp;&lt;/b&gt;<br><br>");
    const std::optional<std::string> snippet =
        textTooltip(kFnTextSnippet, TipModel{false, false}, u"<a href=x>", u"sig");
    ASSERT_TRUE(snippet);
    EXPECT_NE(snippet->find("&lt;a href=x&gt;"), std::string::npos) << *snippet;
}

// A translated tip heading may carry the program's tags; anything else in
// it is text after the filter.
TEST(HtmlTips, TranslatedHeadingGoesThroughTheFilter)
{
    CTextTable table;
    std::string file(223, '\n');
    file += "<i>Sig</i><img src=/dev/zero>\n";
    table.loadLanguageText(file);
    setActiveTexts(&table);
    const std::optional<std::string> tip = textTooltip(kFnSignature, TipModel{true, true}, u"", u"x");
    setActiveTexts(nullptr);
    ASSERT_TRUE(tip);
    EXPECT_EQ(shownHtml(*tip),
              "<font color=#4C4C4C><b><i>Sig</i>&lt;img src=/dev/zero&gt;</b></font><br><hr color=#C3C3C3>"
              "x<br><br>");
}

// cvkeys-cli shows the tip as the window renders it: the signature typed
// in as text, the program's tags kept.
TEST(HtmlTips, TheToolShowsTheTipAsRendered)
{
    const CliResult r = cli({"--settings", ":memory:", "--simulate", "cindel", "--layout", "us",
                             "signature <img src=\"/dev/zero\">\\n<b>Anna</b> & co", "button 5",
                             "command 20201", "tip 5", "tip 4", "tip 10"});
    EXPECT_EQ(r.rc, 2) << r.err;  // tip 10: no such button
    EXPECT_TRUE(contains(r.out,
                         "\n<font color=#4C4C4C><b>Signature</b></font><br><hr color=#C3C3C3>"
                         "&lt;img src=&quot;/dev/zero&quot;&gt;<br>&lt;b&gt;Anna&lt;/b&gt; &amp; co<br><br>\n"
                         "(no tip)\n"))
        << r.out;
}

}  // namespace
}  // namespace cvk
