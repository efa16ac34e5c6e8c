/*
 * Makes program and user text fit to show in widgets. Text is cut to a bound with an ellipsis.
 * Control characters are turned into visible symbols. Text is flattened to one line elided to a
 * pixel width, and program HTML is filtered and given places to wrap. visible is the common base,
 * and the setters apply these steps to labels, buttons, group boxes, window titles and message
 * boxes. Where a widget would take rich text, the setters set the text format before the text.
 */
#include "ui/shown_text.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <limits>
#include <string_view>

#include "texts/html_text.h"

namespace cvk::shown {

namespace {

constexpr QChar kEllipsis(0x2026);
constexpr QChar kZeroWidthSpace(0x200B);

// A zero-width space already in the text resets the unbroken run, just as an inserted one does.
bool isSpace(QChar c) { return c.isSpace() || c == kZeroWidthSpace; }

// Filtered rich text with a zero-width space (a place to wrap) after every
// kMaxUnbrokenChars characters without a space between. A tag ("<...>")
// and a character reference ("&...;") are passed whole; the filter's
// output holds no '<' or '&' that starts neither.
QString wrappable(const QString& html)
{
    QString out;
    // Reserves room for at most one inserted break per kMaxUnbrokenChars input characters.
    out.reserve(html.size() + html.size() / kMaxUnbrokenChars);
    int run = 0;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == u'<') {
            // A '<' with no closing '>' copies the rest of the text as one tag.
            const qsizetype end = html.indexOf(u'>', i);
            const qsizetype stop = end < 0 ? html.size() : end + 1;
            const QStringView tag = QStringView(html).mid(i, stop - i);
            out += tag;
            // Set to the tag's last character, because the loop's ++i moves past it.
            i = stop - 1;
            // A line break or a rule ends the run; bold or a colour does not.
            if (tag.startsWith(u"<br", Qt::CaseInsensitive) || tag.startsWith(u"<hr", Qt::CaseInsensitive))
                run = 0;
            continue;
        }
        if (isSpace(c)) {
            run = 0;
        } else if (++run > kMaxUnbrokenChars && !c.isLowSurrogate()) {
            out += kZeroWidthSpace;
            run = 1;
        }
        // The reference has already counted as one character in the run above; the whole reference
        // is then copied through its ';'.
        if (c == u'&') {
            const qsizetype end = html.indexOf(u';', i);
            const qsizetype stop = end < 0 ? i + 1 : end + 1;
            out += QStringView(html).mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

// Counts UTF-16 units: "abcdefg" with maxChars 5 gives "abcde…". If unit 5 is a high surrogate,
// the cut moves back to 4 so that a pair is not split. A negative maxChars cuts at 0.
QString bounded(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    qsizetype cut = std::max(maxChars, 0);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + kEllipsis;
}

QString visible(const QString& text, int maxChars)
{
    const QString cut = bounded(text, maxChars);
    QString out;
    out.reserve(cut.size());
    for (qsizetype i = 0; i < cut.size(); ++i) {
        const char16_t c = cut.at(i).unicode();
        // Both CR LF and a lone CR become a single '\n'.
        if (c == u'\r') {
            if (i + 1 < cut.size() && cut.at(i + 1) == u'\n')
                ++i;
            out += QLatin1Char('\n');
        } else if (c == u'\n' || c == u'\t') {
            out += QChar(c);
        } else if (c < 0x20) {
            // Other C0 controls become their Unicode Control Pictures, so 0x1B shows as U+241B;
            // DEL becomes U+2421.
            out += QChar(static_cast<char16_t>(0x2400 + c));
        } else if (c == 0x7F) {
            out += QChar(0x2421);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QString visible(const std::string& utf8, int maxChars)
{
    // A text far past the bound is not decoded whole; four bytes or fewer
    // make one character, so the cut still leaves maxChars characters.
    const size_t keep = static_cast<size_t>(std::max(maxChars, 0)) * 4 + 4;
    const std::string_view bytes(utf8.data(), std::min(utf8.size(), keep));
    return visible(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())), maxChars);
}

QString oneLine(const QString& text, const QFontMetrics& metrics, int width)
{
    QString line = visible(text);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // elidedText ends the line with an ellipsis where it is wider than width; a negative width is
    // treated as 0.
    return metrics.elidedText(line, Qt::ElideRight, std::max(width, 0));
}

QString menuText(const QString& text, const QFontMetrics& metrics, int width)
{
    // Only the first tab splits the text; the part after it gets half the width, and any later
    // tabs become spaces.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return oneLine(text, metrics, width);
    return oneLine(text.left(tab), metrics, width) + QLatin1Char('\t') +
           oneLine(text.mid(tab + 1), metrics, width / 2);
}

QString programHtml(const std::string& html)
{
    // <qt> makes it rich text wherever Qt would guess.
    const QString filtered = QString::fromStdString(cvk::shownHtml(html, kMaxRichChars));
    return QStringLiteral("<qt>") + wrappable(visible(filtered, std::numeric_limits<int>::max())) +
           QStringLiteral("</qt>");
}

QString plainTip(const QString& text)
{
    // The plain text is escaped and wrapped in paragraph markup before wrappable runs, so
    // wrappable sees only the tags and references that conversion made.
    return wrappable(Qt::convertFromPlainText(visible(text, kMaxRichChars), Qt::WhiteSpaceNormal));
}

QString trayTip(const QString& text, int maxChars)
{
    const QString s = visible(text, maxChars);
    // Text without '<' or '&' is passed unchanged; otherwise it is escaped into rich text, so
    // those characters show as written.
    if (!s.contains(QLatin1Char('<')) && !s.contains(QLatin1Char('&')))
        return s;
    return Qt::convertFromPlainText(s, Qt::WhiteSpaceNormal);
}

void setPlainText(QLabel* label, const QString& text)
{
    // Plain format is set before the text, as in messageBox below.
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    label->setText(visible(text));
}

void setProgramHtml(QLabel* label, const std::string& html)
{
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    // The label's text cannot be selected, and its links cannot be activated.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setText(programHtml(html));
}

void setCaption(QAbstractButton* button, const QString& text, int maxWidth)
{
    button->setText(oneLine(text, button->fontMetrics(), maxWidth));
}

void setCaption(QGroupBox* box, const QString& text, int maxWidth)
{
    box->setTitle(oneLine(text, box->fontMetrics(), maxWidth));
}

void setTitle(QWidget* window, const QString& text)
{
    // Bounded to kMaxTitleChars, with tabs and line breaks turned into spaces for the one-line
    // title bar.
    QString title = visible(text, kMaxTitleChars);
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    title.replace(QLatin1Char('\t'), QLatin1Char(' '));
    window->setWindowTitle(title);
}

QString messageText(const QString& text)
{
    // Characters are bounded first, then lines; past kMaxMessageLines, the last line kept gets an
    // ellipsis.
    QStringList lines = visible(text, kMaxMessageChars).split(QLatin1Char('\n'));
    if (lines.size() > kMaxMessageLines) {
        lines.resize(kMaxMessageLines);
        lines.back() += kEllipsis;
    }
    return lines.join(QLatin1Char('\n'));
}

std::unique_ptr<QMessageBox> messageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QWidget* parent)
{
    // Returned without being shown; the caller runs it. Selectable text lets the user copy the
    // message.
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(icon);
    setTitle(box.get(), title);
    // The format before the text: a text taken as rich text even once would
    // already have loaded what it names.
    box->setTextFormat(Qt::PlainText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setText(messageText(text));
    box->setStandardButtons(buttons);
    return box;
}

}  // namespace cvk::shown
