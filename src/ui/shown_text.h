#pragma once
// How the window shows texts it did not write itself: those of a language
// file, a profile name or file, the signature, the device, a file name.
// They are shown as text, never as markup: labels and message boxes take
// them as plain text, tips and the program's own small HTML escape them.
// The program's HTML (tips, About's lines) is rendered only through the one
// filter, shownHtml. Every text is bounded where it is drawn, so that no
// text can make a window larger than the screen.

#include <QMessageBox>
#include <QString>
#include <memory>
#include <string>

class QAbstractButton;
class QFontMetrics;
class QGroupBox;
class QLabel;
class QWidget;

namespace cvk::shown {

// The most characters any one text is laid out with.
inline constexpr int kMaxChars = 2000;
// A message box's text: at most this many characters and lines, so that
// the box fits a small screen.
inline constexpr int kMaxMessageChars = 800;
inline constexpr int kMaxMessageLines = 12;
// A window title.
inline constexpr int kMaxTitleChars = 160;
// Rich text (tips, About's lines): characters as shown, so that a tip,
// which wraps at a quarter of the screen's width, stays within the screen.
inline constexpr int kMaxRichChars = 700;
// A run of characters without a space is given a place to wrap after this
// many, so that no word is wider than the tip or label.
inline constexpr int kMaxUnbrokenChars = 24;

// At most maxChars characters (a surrogate pair is never split), ending in
// an ellipsis when cut.
QString bounded(const QString& text, int maxChars = kMaxChars);

// The text as it is typed: line breaks as LF, tabs kept, other control
// characters as their pictures (U+2400 to U+2421) so that they are seen
// and act as nothing; bounded to maxChars.
QString visible(const QString& text, int maxChars = kMaxChars);
QString visible(const std::string& utf8, int maxChars = kMaxChars);

// On one line (line breaks and tabs as spaces), elided to `width` pixels.
QString oneLine(const QString& text, const QFontMetrics& metrics, int width);

// A menu item's text: the item and the shortcut after its tab each on one
// line, the item elided to `width` pixels and the shortcut to half of it.
QString menuText(const QString& text, const QFontMetrics& metrics, int width);

// The program's HTML through shownHtml, bounded, marked as rich text, and
// wrappable within any run of characters.
QString programHtml(const std::string& html);
// A tip that shows `text` as it is typed, the same way.
QString plainTip(const QString& text);

// The notification area's tip, bounded to maxChars. Who draws it guesses
// whether it is markup (Qt's own tip on some desktops, the desktop's
// renderer on others): a text with nothing that could be markup goes as it
// is; one with a '<' or '&' goes escaped and marked as rich text, so that a
// renderer of markup shows it as typed and loads nothing (one that draws
// plain text then shows the escapes: safe, if not pretty).
QString trayTip(const QString& text, int maxChars);

// A label holding a text as it is typed, nothing in it clickable.
void setPlainText(QLabel* label, const QString& text);
// A label of the program's HTML, through shownHtml; nothing in it clickable.
void setProgramHtml(QLabel* label, const std::string& html);
// A button's or a group box's caption on one line, elided to maxWidth
// pixels of its font.
void setCaption(QAbstractButton* button, const QString& text, int maxWidth);
void setCaption(QGroupBox* box, const QString& text, int maxWidth);
// A window's title, bounded.
void setTitle(QWidget* window, const QString& text);

// A message box whose title and text show as typed, bounded in length, with
// nothing in it to click but its buttons.
std::unique_ptr<QMessageBox> messageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QWidget* parent);
// A message box's text bounded by characters and lines.
QString messageText(const QString& text);

}  // namespace cvk::shown
