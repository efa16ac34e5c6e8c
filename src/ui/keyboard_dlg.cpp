/*
 * A dialog that draws a keyboard and lets the user build a key combination by clicking keys,
 * pressing real keys, or moving a focus with the arrow keys and toggling it with Space. The
 * selection lives in model_, and OK is enabled whenever model_.okEnabled() allows it. A
 * mouse-transparent CKeyboardPicture child covers the drawn keys. It takes the focus and the key
 * events, hands them to keyPressed and keyReleased, and paints only the focus frame; the dialog
 * paints the keys themselves. Screen readers see the picture as a group of per-key check boxes
 * that are created on demand. Labels come from the layout and are rebuilt when the layout changes.
 */
#include "ui/keyboard_dlg.h"

#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/keyboard_layout.h"
#include "texts/text_ids.h"
#include "texts/texts.h"
#include "ui/shown_text.h"

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }

QRect toQRect(const cvk::KeyRect& r)
{
    // KeyRect's right and bottom edges lie outside the key. For example, left 10 and right 40 give
    // width 30, so the QRect's right() is 39.
    return QRect(QPoint(r.left, r.top), QSize(r.right - r.left, r.bottom - r.top));
}

// Fill behind the keys, and the one-pixel frame colour of a key face.
const QColor kBackground(34, 93, 223);
const QColor kOutline(35, 95, 215);

// The fill of a key face, plus the colours of its top/left and bottom/right edges, which give the
// raised look.
struct KeyColours {
    QColor face;
    QColor topLeft;
    QColor bottomRight;
};

// Negative codes and the listed codes get the darker key colours.
bool isGreyKey(int code)
{
    return code < 0 || code == 0x28 || (code >= 0x46 && code <= 0x58) || code == 0x65 || code == 0x39 ||
           code == 0x2B || code == 0x2A;
}

KeyColours keyColours(int code, bool selected)
{
    // A selection overrides the grey colours, so a selected grey key looks the same as any other
    // selected key.
    if (selected)
        return {QColor(176, 24, 47), QColor(149, 13, 23), QColor(251, 102, 122)};
    if (isGreyKey(code))
        return {QColor(24, 80, 189), QColor(28, 86, 194), QColor(15, 61, 159)};
    return {QColor(57, 128, 244), QColor(65, 158, 255), QColor(50, 110, 244)};
}

// Uses the 9-pixel font for these codes and for negative codes; every other key uses the 15-pixel
// one. This is not the same set as isGreyKey: for example, 0x4F to 0x52 are grey but use the large
// font.
bool usesSmallFont(int code)
{
    switch (code) {
    case 0x2A:
    case 0x28:
    case 0x2B:
    case 0x39:
    case 0x46:
    case 0x47:
    case 0x48:
    case 0x49:
    case 0x4A:
    case 0x4B:
    case 0x4C:
    case 0x4D:
    case 0x4E:
    case 0x53:
    case 0x58: return true;
    default: return code < 0;
    }
}

// ------------------------------------------------------------ glyphs

// The symbols drawn on keys, each inside a 32 x 16 box.
enum class Glyph { Tab, Shift, Backspace, Enter, Right, Left, Down, Up, Menu, Windows };

// A triangle whose point is at `tip` and whose base is `length` back along `direction`, 2 ×
// halfWidth wide; `direction` must be a unit vector. Example: tip (24, 4.5), direction (1, 0),
// length 4.5, half width 3.5 give corners (19.5, 1) and (19.5, 8).
QPainterPath arrowHead(QPointF tip, QPointF direction, double length, double halfWidth)
{
    const QPointF back = tip - direction * length;
    const QPointF side(-direction.y() * halfWidth, direction.x() * halfWidth);
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(back + side);
    path.lineTo(back - side);
    path.closeSubpath();
    return path;
}

// A filled arrow: a shaft from `from` to the head, the head ending at `tip`.
void drawArrow(QPainter& p, QPointF from, QPointF tip, double headLength = 5, double headHalfWidth = 4)
{
    const QPointF d = tip - from;
    const double len = std::hypot(d.x(), d.y());
    // `from` and `tip` must differ, because the direction is divided by their distance.
    const QPointF dir = d / len;
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
    // The flat-capped shaft stops half a pixel past the head's base, so it meets the filled
    // triangle without a gap. For Tab's upper arrow, the shaft ends at x 20 and the base sits at
    // 19.5.
    p.drawLine(from, tip - dir * (headLength - 0.5));
    p.setPen(Qt::NoPen);
    p.drawPath(arrowHead(tip, dir, headLength, headHalfWidth));
}

void drawGlyph(QPainter& p, Glyph glyph, QPoint topLeft)
{
    // Saving and restoring keeps the translation and the NoPen/brush changes from reaching the
    // second-label text that drawKey draws after the glyph.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(topLeft);
    p.setBrush(Qt::white);
    switch (glyph) {
    case Glyph::Tab:
        // Two opposite arrows, each with a bar at its tip.
        drawArrow(p, {4, 4.5}, {24, 4.5}, 4.5, 3.5);
        p.fillRect(QRectF(24.5, 1, 1.5, 7), Qt::white);
        drawArrow(p, {26, 11.5}, {6, 11.5}, 4.5, 3.5);
        p.fillRect(QRectF(4, 8, 1.5, 7), Qt::white);
        break;
    // An outlined upward arrow, stroked but not filled.
    case Glyph::Shift: {
        QPainterPath outline;
        outline.moveTo(14, 1.5);
        outline.lineTo(21.5, 8.5);
        outline.lineTo(17.5, 8.5);
        outline.lineTo(17.5, 14.5);
        outline.lineTo(10.5, 14.5);
        outline.lineTo(10.5, 8.5);
        outline.lineTo(6.5, 8.5);
        outline.closeSubpath();
        p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
        break;
    }
    case Glyph::Backspace: drawArrow(p, {28, 8}, {4, 8}, 6, 4.5); break;
    // A bent stem ends at x 10, one pixel inside the base of the head, which points left. The
    // head's base lies at 5 + 6 = 11.
    case Glyph::Enter: {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath stem;
        stem.moveTo(25, 2);
        stem.lineTo(25, 10);
        stem.lineTo(10, 10);
        p.drawPath(stem);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(arrowHead({5, 10}, {-1, 0}, 6, 4.5));
        break;
    }
    case Glyph::Right: drawArrow(p, {9, 8}, {23, 8}); break;
    case Glyph::Left: drawArrow(p, {23, 8}, {9, 8}); break;
    case Glyph::Down: drawArrow(p, {16, 1}, {16, 15}); break;
    case Glyph::Up: drawArrow(p, {16, 15}, {16, 1}); break;
    // An outlined menu box with three lines, plus a filled pointer on its left.
    case Glyph::Menu:
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(16.5, 2.5, 11, 12));
        for (double y : {5.5, 8.5, 11.5})
            p.drawLine(QPointF(18.5, y), QPointF(25.5, y));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        {
            // A pointer over the menu, as the key's own symbol has.
            QPainterPath pointer;
            pointer.moveTo(11, 5);
            pointer.lineTo(11, 15);
            pointer.lineTo(13.5, 12.5);
            pointer.lineTo(15.5, 16);
            pointer.lineTo(17, 15.2);
            pointer.lineTo(15.2, 11.8);
            pointer.lineTo(18.5, 11.5);
            pointer.closeSubpath();
            p.drawPath(pointer);
        }
        break;
    // Four 5.5-pixel squares laid out on a 6.5-pixel step, which leaves one-pixel gaps.
    case Glyph::Windows:
        p.setPen(Qt::NoPen);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col)
                p.drawRect(QRectF(10 + col * 6.5, 2 + row * 6.5, 5.5, 5.5));
        break;
    }
    p.restore();
}

// Places a glyph relative to the label rectangle from drawKey, so the glyph follows that
// rectangle's vertical centring and its 5-pixel shift for keys past index 14.
struct GlyphPlace {
    int code;
    Glyph glyph;
    int dx;  // from the label rectangle's left edge
    int dy;  // from its top edge
};

// Codes not listed get no glyph; a code listed twice would get both glyphs.
constexpr GlyphPlace kGlyphPlaces[] = {
    {0x28, Glyph::Enter, -5, 10},
    {0x2A, Glyph::Backspace, -5, 10},
    {0x2B, Glyph::Tab, -5, 10},
    {cvk::kKeyLeftShift, Glyph::Shift, -5, 10},
    {cvk::kKeyRightShift, Glyph::Shift, -5, 10},
    {0x4F, Glyph::Right, 0, -5},
    {0x50, Glyph::Left, 0, -5},
    {0x51, Glyph::Down, 0, -5},
    {0x52, Glyph::Up, 0, -5},
    {0x5E, Glyph::Right, -12, 15},
    {0x5C, Glyph::Left, -12, 15},
    {0x5A, Glyph::Down, -12, 15},
    {0x60, Glyph::Up, -12, 15},
    {0x65, Glyph::Menu, -10, -10},
    {cvk::kKeyWindows, Glyph::Windows, -10, -4},
};

// The keypad keys' second function, under the digit.
struct SecondLabel {
    int code;
    const char* text;
};
// Drawn in the small font, 22 pixels below the top of the digit's label.
constexpr SecondLabel kSecondLabels[] = {{0x5F, "Home"},  {0x61, "Pg Up"}, {0x59, "End"},
                                         {0x5B, "Pg Dn"}, {0x62, "Ins"},   {0x63, "Del"}};

// With mnemonics shown, '&' before a character underlines that character and "&&" shows a single
// ampersand.
constexpr int kLabelFlags = Qt::TextShowMnemonic;
// The widest a button caption may be before setCaption shortens it.
constexpr int kButtonTextWidth = 150;

// A 3-D framed key face, as the keyboard's keys all are.
void drawKeyFace(QPainter& p, const QRect& r, const KeyColours& c)
{
    // The bottom/right strips go last, so they take the top-right and bottom-left corner pixels.
    p.fillRect(r, kOutline);
    p.fillRect(r.adjusted(1, 1, -1, -1), c.face);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c.topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c.topLeft);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c.bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c.bottomRight);
}

}  // namespace

// ------------------------------------------------------------ the picture

// Lies over the drawn keys: takes the keyboard focus and the key events,
// draws the focus, and is what assistive technology sees of the keyboard.
// Clicks pass through to the dialog, which hit-tests them.
class CKeyboardPicture final : public QWidget {
public:
    // The layout has no left or top margin, so the picture sits at the dialog's origin; dialog key
    // rectangles can therefore be used directly in picture coordinates. Being transparent to the
    // mouse sends clicks to the dialog's mouseReleaseEvent.
    explicit CKeyboardPicture(CKeyBoardDlg* dialog) : QWidget(dialog), dialog_(dialog)
    {
        setObjectName(QStringLiteral("keyboard"));
        setFixedSize(cvk::kKeyboardWidth, cvk::kKeyboardHeight);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(qs(cvk::text(cvk::kTxtKeyboard)));
    }
    // Deletes the key interfaces registered by keyInterface; a zero id means the key was never
    // registered.
    ~CKeyboardPicture() override
    {
        for (QAccessible::Id id : keyIds_)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    CKeyBoardDlg* dialog() const { return dialog_; }
    QAccessibleInterface* keyInterface(int index);

    // Reports the focused key only while the picture holds the focus and an accessibility client
    // is active. The key's interface is created if it does not exist yet.
    void announceFocus()
    {
        if (!hasFocus() || !QAccessible::isActive())
            return;
        if (QAccessibleInterface* key = keyInterface(dialog_->focusKey())) {
            QAccessibleEvent event(key, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // When the dialog does not take the key, the base handler ignores it, so it goes on to the
        // dialog; that is how Return and Escape reach OK and Cancel.
        if (!dialog_->keyPressed(event))
            QWidget::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        if (!dialog_->keyReleased(event))
            QWidget::keyReleaseEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // The whole picture repaints, because the focus frame appears or disappears.
        update();
        announceFocus();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        update();
        QWidget::focusOutEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        // Paints only the dotted frame, inset 3 pixels inside the focused key. The key beneath it
        // is painted by the parent dialog, before this child.
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setPen(QPen(Qt::white, 2, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(dialog_->keyRect(dialog_->focusKey()).adjusted(3, 3, -3, -3));
    }

private:
    CKeyBoardDlg* dialog_;
    // Zero-initialised; entry i stays 0 until keyInterface(i) registers that key.
    std::array<QAccessible::Id, cvk::kKeyCount> keyIds_{};
};

namespace {

// One drawn key for assistive technology: a check box named as the key.
class KeyAccessible final : public QAccessibleInterface {
public:
    // Has no QObject of its own. The QPointer makes isValid false, and the other methods return
    // empty values, once the picture is gone.
    KeyAccessible(CKeyboardPicture* picture, int index) : picture_(picture), index_(index) {}

    bool isValid() const override { return !picture_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return picture_ ? picture_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(picture_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Only the Name text is given. Without a layout it is the table's name, and a null name
    // becomes an empty string.
    QString text(QAccessible::Text t) const override
    {
        if (!picture_ || t != QAccessible::Name)
            return {};
        cvk::IKeyboardLayout* layout = picture_->dialog()->layout();
        if (!layout) {
            const char* name = cvk::kKeyTable[index_].name;
            return qs(name ? name : "");
        }
        return qs(cvk::keyName(index_, *layout));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!picture_)
            return {};
        // The key rectangle is in picture coordinates and is mapped to the screen, as
        // accessibility rectangles must be.
        const QRect r = picture_->dialog()->keyRect(index_);
        return QRect(picture_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    // Checked follows the model's selection; focused holds only for the focus key while the
    // picture has the keyboard focus.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!picture_)
            return s;
        s.checkable = true;
        s.checked = picture_->dialog()->isKeySelected(index_);
        s.focusable = true;
        s.focused = picture_->hasFocus() && picture_->dialog()->focusKey() == index_;
        return s;
    }

private:
    QPointer<CKeyboardPicture> picture_;
    int index_;
};

// The picture as a group of the 104 keys.
class PictureAccessible final : public QAccessibleWidget {
public:
    // Exposes the picture as a grouping whose kKeyCount children are the key interfaces.
    explicit PictureAccessible(CKeyboardPicture* picture)
        : QAccessibleWidget(picture, QAccessible::Grouping), picture_(picture)
    {}
    int childCount() const override { return cvk::kKeyCount; }
    QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < cvk::kKeyCount ? picture_->keyInterface(index) : nullptr;
    }
    // A linear search; calling keyInterface creates the interfaces of every key before the match.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < cvk::kKeyCount; ++i)
            if (picture_->keyInterface(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Maps global coordinates back into the picture; keyAt gives a negative index in the gaps
        // between keys.
        const QPoint at = picture_->mapFromGlobal(QPoint(x, y));
        const int index = cvk::keyAt(at.x(), at.y());
        return index >= 0 ? picture_->keyInterface(index) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        return picture_->hasFocus() ? picture_->keyInterface(picture_->dialog()->focusKey()) : nullptr;
    }

private:
    CKeyboardPicture* picture_;
};

// Asked for each class of the object's chain; the picture has no meta-object
// of its own, so it is asked as a QWidget.
QAccessibleInterface* pictureAccessibleFactory(const QString& className, QObject* object)
{
    // The picture has no Q_OBJECT, so qobject_cast cannot tell it apart and dynamic_cast does.
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    if (auto* picture = dynamic_cast<CKeyboardPicture*>(object))
        return new PictureAccessible(picture);
    return nullptr;
}

}  // namespace

// Registers each key's interface on first request and then returns the same pointer every time,
// which indexOfChild relies on. The registry holds it until the picture's destructor deletes it.
QAccessibleInterface* CKeyboardPicture::keyInterface(int index)
{
    if (index < 0 || index >= cvk::kKeyCount)
        return nullptr;
    if (!keyIds_[index])
        keyIds_[index] = QAccessible::registerAccessibleInterface(new KeyAccessible(this, index));
    return QAccessible::accessibleInterface(keyIds_[index]);
}

// keyWord_ starts as the incoming combination and changes only in accept, so a cancelled dialog
// reports nothing new.
CKeyBoardDlg::CKeyBoardDlg(uint16_t keyWord, cvk::IKeyboardLayout* layout, QWidget* parent)
    : QDialog(parent), layout_(layout), model_(keyWord), keyWord_(keyWord)
{
    cvk::shown::setTitle(this, qs(cvk::text(cvk::kTxtKeyboard)));
    // Windows' cell heights 10 and 17 are these em sizes.
    smallFont_ = QFont(QStringLiteral("Arial"));
    smallFont_.setStyleHint(QFont::SansSerif);
    smallFont_.setPixelSize(9);
    // A bold 9-pixel font for the small labels and a medium 15-pixel font for the rest.
    smallFont_.setWeight(QFont::Bold);
    largeFont_ = QFont(QStringLiteral("Arial"));
    largeFont_.setStyleHint(QFont::SansSerif);
    largeFont_.setPixelSize(15);
    largeFont_.setWeight(QFont::Medium);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 5);
    box->setSpacing(5);
    // The dialog takes its layout's size hint and cannot be resized.
    box->setSizeConstraint(QLayout::SetFixedSize);
    // The comma expression installs the factory once per process, on the first dialog built.
    static const bool factoryInstalled = (QAccessible::installFactory(pictureAccessibleFactory), true);
    (void)factoryInstalled;
    picture_ = new CKeyboardPicture(this);
    box->addWidget(picture_);
    auto* buttons = new QDialogButtonBox(this);
    // Buttons are created without text, so setCaption can fit the translated text to
    // kButtonTextWidth.
    ok_ = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    // Translated captions: a long one ends in an ellipsis, the dialog keeps its size.
    cvk::shown::setCaption(ok_, qs(cvk::text(cvk::kTxtOk)), kButtonTextWidth);
    cvk::shown::setCaption(cancel_, qs(cvk::text(cvk::kTxtCancel)), kButtonTextWidth);
    // The keyboard spans the whole width; only the buttons keep off the edge.
    buttons->setContentsMargins(0, 0, 5, 0);
    // OK is the default button; Return reaches it because keyPressed hands Return back.
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    box->addWidget(buttons);
    ok_->setEnabled(model_.okEnabled());

    // Tracking delivers mouse moves with no button held, so the cursor can change over keys.
    setMouseTracking(true);
    // The focus starts on the combination the dialog opens with.
    for (int i = 0; i < cvk::kKeyCount; ++i)
        if (model_.isSelected(i)) {
            // The focus goes to the lowest selected index. With nothing selected, focusKey_ keeps
            // its default value.
            focusKey_ = i;
            break;
        }
    // Fills labels_ before the first paint.
    layoutChanged();
}

QWidget* CKeyBoardDlg::picture() const { return picture_; }

void CKeyBoardDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Key presses go to the drawing; Return reaches OK, the default button,
    // which is enabled once a key is selected.
    picture_->setFocus(Qt::OtherFocusReason);
}

// `changed` lists the keys whose selection changed. Both parts of each key repaint. The state
// event marks which state changed, `checked`, not its new value; clients read the new value from
// state().
void CKeyBoardDlg::selectionChanged(const std::vector<int>& changed)
{
    for (int index : changed) {
        update(keyRect(index));
        update(keyLowerRect(index));
        if (QAccessible::isActive())
            if (QAccessibleInterface* key = picture_->keyInterface(index)) {
                QAccessible::State state;
                state.checked = true;
                QAccessibleStateChangeEvent event(key, state);
                QAccessible::updateAccessibility(&event);
            }
    }
    ok_->setEnabled(model_.okEnabled());
}

// Repaints the old and new focus frames on the picture and announces the new key; it does nothing
// if the focus does not move.
void CKeyBoardDlg::moveFocus(int index)
{
    if (index == focusKey_)
        return;
    picture_->update(keyRect(focusKey_));
    focusKey_ = index;
    picture_->update(keyRect(focusKey_));
    picture_->announceFocus();
}

bool CKeyBoardDlg::keyPressed(QKeyEvent* event)
{
    // The keypad flag is masked out, so keypad arrows navigate like the others.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // Navigation and Space work only when no key is held. For example, after Ctrl is pressed and
    // held, Left becomes part of the combination instead of moving the focus.
    if (held_.empty() && modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left: moveFocus(cvk::keyInDirection(focusKey_, cvk::KeyDirection::Left)); return true;
        case Qt::Key_Right: moveFocus(cvk::keyInDirection(focusKey_, cvk::KeyDirection::Right)); return true;
        case Qt::Key_Up: moveFocus(cvk::keyInDirection(focusKey_, cvk::KeyDirection::Up)); return true;
        case Qt::Key_Down: moveFocus(cvk::keyInDirection(focusKey_, cvk::KeyDirection::Down)); return true;
        case Qt::Key_Space: selectionChanged(model_.click(focusKey_)); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape: return false;  // OK and Cancel
        default: break;
        }
    }
    // Without a layout the scan code is 0, and the key is found for that code.
    const int scanCode = layout_ ? layout_->scanCodeForNativeKey(event->nativeScanCode()) : 0;
    const int index = cvk::keyIndexForScanCode(scanCode);
    if (index < 0)
        return false;
    // A repeat is consumed but changes nothing. The second argument to press is true only for the
    // first key of a chord.
    if (!event->isAutoRepeat()) {
        selectionChanged(model_.press(index, held_.empty()));
        held_.insert(index);
        moveFocus(index);
    }
    return true;
}

// Consumes a release only if the key's press was recorded in held_. A key that was already down
// when the dialog opened passes on.
bool CKeyBoardDlg::keyReleased(QKeyEvent* event)
{
    if (event->isAutoRepeat() || !layout_)
        return false;
    const int index = cvk::keyIndexForScanCode(layout_->scanCodeForNativeKey(event->nativeScanCode()));
    return held_.erase(index) > 0;
}

QRect CKeyBoardDlg::keyRect(int index) const
{
    // Out-of-range indexes give a null rectangle, which intersects nothing and draws nothing.
    if (index < 0 || index >= cvk::kKeyCount)
        return {};
    return toQRect(cvk::keyMainRect(index));
}

QRect CKeyBoardDlg::keyLowerRect(int index) const
{
    if (index < 0 || index >= cvk::kKeyCount)
        return {};
    // Only keys with a second part, such as the L-shaped ones, have a lower rectangle.
    const auto second = cvk::keySecondRect(index);
    return second ? toQRect(*second) : QRect();
}

void CKeyBoardDlg::layoutChanged()
{
    for (int i = 0; i < cvk::kKeyCount; ++i) {
        if (layout_) {
            // With a layout, each key gets its plain, Shift and Ctrl+Alt labels from it. Without
            // one, only the table's cap is shown, as the plain label.
            labels_[i] = cvk::keyLabels(i, *layout_);
        } else {
            const char* cap = cvk::kKeyTable[i].cap;
            labels_[i] = {cap ? cap : "", "", ""};
        }
    }
    update();
}

void CKeyBoardDlg::refreshLayout()
{
    // Relabels only when refresh reports a change.
    if (layout_ && layout_->refresh())
        layoutChanged();
}

void CKeyBoardDlg::accept()
{
    // Keeps keyWord_ unchanged whenever the model holds no usable combination, whichever path
    // calls accept.
    if (!model_.okEnabled())
        return;
    keyWord_ = model_.keyWord();
    QDialog::accept();
}

void CKeyBoardDlg::changeEvent(QEvent* event)
{
    // A layout change always relabels. Activation relabels only if a refresh finds a change.
    if (event->type() == QEvent::KeyboardLayoutChange) {
        // Whoever told of the change may have taken it in already.
        if (layout_)
            layout_->refresh();
        layoutChanged();
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshLayout();
    QDialog::changeEvent(event);
}

void CKeyBoardDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The pointing hand appears only over a key, not over the gaps between keys.
    if (cvk::keyAt(p.x(), p.y()) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QDialog::mouseMoveEvent(event);
}

void CKeyBoardDlg::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Only a left-button release over a key toggles it and moves the focus there; every other
    // release goes to QDialog.
    const int index = event->button() == Qt::LeftButton ? cvk::keyAt(p.x(), p.y()) : -1;
    if (index < 0) {
        QDialog::mouseReleaseEvent(event);
        return;
    }
    selectionChanged(model_.click(index));
    moveFocus(index);
}

void CKeyBoardDlg::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Clips to the exposed area and repaints only keys whose main or lower part falls in the
    // damaged region.
    p.setClipRect(event->rect());
    p.fillRect(QRect(0, 0, cvk::kKeyboardWidth, cvk::kKeyboardHeight), kBackground);
    for (int i = 0; i < cvk::kKeyCount; ++i) {
        if (event->region().intersects(keyRect(i)) || event->region().intersects(keyLowerRect(i)))
            drawKey(p, i);
    }
}

void CKeyBoardDlg::drawKey(QPainter& p, int index) const
{
    const cvk::KeyRecord& key = cvk::kKeyTable[index];
    const QRect rect = keyRect(index);
    const KeyColours colours = keyColours(key.code, model_.isSelected(index));
    drawKeyFace(p, rect, colours);
    // An L-shaped key gets its lower part framed, then a two-pixel strip of face colour over the
    // seam.
    if (const QRect lower = keyLowerRect(index); !lower.isNull()) {
        drawKeyFace(p, lower, colours);
        // Joins the two parts into one L-shaped key.
        p.fillRect(QRect(QPoint(lower.left(), rect.top() + 1), QPoint(lower.left() + 1, rect.bottom() - 2)),
                   colours.face);
    }

    p.setPen(Qt::white);
    p.setFont(usesSmallFont(key.code) ? smallFont_ : largeFont_);
    const cvk::KeyLabels& labels = labels_[index];
    const QString plain = qs(labels.plain);
    const QString shift = qs(labels.shift);
    const QString ctrlAlt = qs(labels.ctrlAlt);
    // A layout key's main label is its plain label; for a letter that is the
    // Shift label, the plain one being dropped.
    const QString main = plain.isEmpty() ? shift : plain;

    // Measures the main label wrapped to the key's width. The label box moves down by half the
    // spare height, so text drawn AlignTop ends up centred: for example, a key 40 pixels high with
    // text 17 pixels high shifts by 11.
    const int textHeight =
        main.isEmpty() ? 0 : p.fontMetrics().boundingRect(rect, Qt::AlignLeft | kLabelFlags, main).height();
    QRect label = rect.translated(0, (rect.height() - textHeight) / 2);
    // The first fifteen table entries centre their single main label.
    if (index <= 14) {
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop | kLabelFlags, main);
    } else {
        label.translate(5, 0);
        const QRect inset = rect.adjusted(2, 2, -2, -2);
        // With a Shift label, the plain label goes bottom-left and the Shift label top-left inside
        // a 2-pixel inset. Ctrl+Alt always goes bottom-right; an empty string draws nothing.
        if (shift.isEmpty()) {
            p.drawText(label, Qt::AlignLeft | Qt::AlignTop | kLabelFlags, main);
        } else {
            p.drawText(inset, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine | kLabelFlags, plain);
            p.drawText(inset, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | kLabelFlags, shift);
        }
        p.drawText(inset, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine | kLabelFlags, ctrlAlt);
    }

    // Glyphs are placed from the label's top-left, after the centring and the shift.
    for (const GlyphPlace& g : kGlyphPlaces) {
        if (g.code == key.code)
            drawGlyph(p, g.glyph, label.topLeft() + QPoint(g.dx, g.dy));
    }
    for (const SecondLabel& s : kSecondLabels) {
        if (s.code == key.code) {
            p.setFont(smallFont_);
            // Drawn without the mnemonic flag, so these texts appear literally.
            p.drawText(label.translated(0, 22), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       QString::fromLatin1(s.text));
        }
    }
}

// Runs the dialog modally and returns the chosen combination, or nullopt if it was not accepted.
std::optional<uint16_t> askKeyCombinationDialog(QWidget* parent, uint16_t current,
                                                cvk::IKeyboardLayout* layout)
{
    CKeyBoardDlg dialog(current, layout, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.keyWord();
}
