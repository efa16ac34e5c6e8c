/*
 * Builds the About box's texts from plain values: monitor rectangles are marked primary and then
 * turned into resolution lines, device strings are HTML-escaped and joined, and the compiler's
 * date is rewritten as year-month-day. aboutDisplayLines takes markPrimary's output, so callers
 * run markPrimary first. The translated words come from text() when each function is called, so
 * the active text table must be set before then.
 */
#include "app/about_texts.h"

#include <array>
#include <cctype>

#include <fmt/format.h>

#include "texts/text_ids.h"
#include "texts/texts.h"

namespace cvk {

namespace {

// Equality field by field, on all four edges.
bool sameRect(const MonitorRect& a, const MonitorRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

std::vector<AboutMonitor> markPrimary(const std::vector<MonitorRect>& monitors, const MonitorRect& primary)
{
    std::vector<AboutMonitor> result;
    // Once set, later equal rectangles stay unmarked, so at most one entry is primary.
    bool marked = false;
    for (const MonitorRect& rect : monitors) {
        // Two mirrored monitors share a rectangle; only the first is primary.
        const bool isPrimary = !marked && sameRect(rect, primary);
        marked = marked || isPrimary;
        result.push_back({rect, isPrimary});
    }
    return result;
}

std::string aboutDeviceLines(const std::string& hardwareVersion, const std::string& firmwareText,
                             const std::string& serialText)
{
    return htmlEscaped(hardwareVersion) + "<br>" + htmlEscaped(firmwareText) + "<br>" +
           htmlEscaped(serialText);
}

std::string aboutDisplayLines(const std::vector<AboutMonitor>& monitors)
{
    if (monitors.empty())
        return {};
    const std::string resolution = text(kTxtDisplayResolution);
    // Sizes are edge differences: left 0 and right 1920 give a width of 1920.
    const auto width = [](const MonitorRect& r) { return r.right - r.left; };
    const auto height = [](const MonitorRect& r) { return r.bottom - r.top; };
    // A lone monitor gets one unnumbered line that starts with its own <br>, so it follows
    // whatever text comes before it.
    if (monitors.size() == 1)
        return fmt::format("<br>{}: {} X {}", resolution, width(monitors[0].rect), height(monitors[0].rect));
    std::string out = "<b>" + resolution + ":</b>";
    const std::string monitor = text(kTxtMonitor);
    // Monitors are numbered from 1 in input order.
    int number = 1;
    for (const AboutMonitor& m : monitors) {
        // The trailing spaces separate the resolution from the primary marker appended below.
        out += fmt::format("<br>{} {}: {} X {}     ", monitor, number++, width(m.rect), height(m.rect));
        if (m.primary)
            out += "<" + text(kTxtPrimary) + ">";
    }
    return out;
}

std::string aboutVersionText(std::string_view version, std::string_view compilerDate)
{
    static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string date(compilerDate);
    // Reads `count` characters from `from` as a decimal number, or returns -1 on any non-digit.
    // Only the first character may be a space, so a day written as a space and then 7 reads as 7.
    const auto digits = [&](size_t from, size_t count) {
        int value = 0;
        for (size_t i = from; i < from + count; ++i) {
            const char c = compilerDate[i];
            if (c == ' ' && i == from)
                continue;  // __DATE__ pads a one-digit day with a space
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    // Only the exact 11-character shape, with spaces after the month and after the day, is
    // rewritten; any other text stays in `date` unchanged.
    if (compilerDate.size() == 11 && compilerDate[3] == ' ' && compilerDate[6] == ' ') {
        for (size_t m = 0; m < kMonths.size(); ++m) {
            const int day = digits(4, 2);
            const int year = digits(7, 4);
            // Day and year are read on every pass, but only the pass whose month name matches
            // writes. A day outside 1..31 or an unreadable year leaves the raw text.
            if (compilerDate.substr(0, 3) == kMonths[m] && day >= 1 && day <= 31 && year >= 0)
                date = fmt::format("{:04}-{:02}-{:02}", year, m + 1, day);
        }
    }
    return fmt::format("CV Keys Version {}\nBuild {}", version, date);
}

std::string aboutCopyrightLine() { return "Copyright \u00a9 Lumrick. All rights reserved."; }

std::string aboutLegalNotice()
{
    return "Disclaimer\n"
           "\n"
           "CV Keys and the Corvane devices are provided \"as is\", without warranty of any kind, express or "
           "implied, including but not limited to the warranties of merchantability, fitness for a "
           "particular "
           "purpose and non-infringement. In no event shall Lumrick be liable for any claim, damages or "
           "other "
           "liability, whether in an action of contract, tort or otherwise, arising from, out of or in "
           "connection with the program or its use.\n"
           "\n"
           "Terms of use\n"
           "\n"
           "You may install and use CV Keys on any computer to configure Corvane devices that you own or are "
           "permitted to use. You may not sell the program or distribute modified copies of it under the "
           "Corvane or CV Keys name. The configuration a device stores is yours; the program keeps its "
           "profiles only in your own user settings and sends nothing anywhere.\n"
           "\n"
           "Corvane and CV Keys are trademarks of Lumrick.\n"
           "\n"
           "Lumrick\n" +
           std::string(kMakerPostalAddress) + "\n";
}

}  // namespace cvk
