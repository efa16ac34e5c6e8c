#include "ui/picture_view.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolTip>
#include <algorithm>

#include "app/main_controller.h"
#include "config/config_model.h"
#include "config/descriptions.h"
#include "config/pointer_settings.h"
#include "device/model_views.h"
#include "texts/texts.h"
#include "ui/device_picture.h"
#include "ui/picture_symbols.h"
#include "ui/shown_text.h"

namespace {

using cvk::Rect;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The core's Rect has an exclusive right and bottom, while QRect's two-point form is inclusive,
// hence the minus one. For example, left 10 and right 20 give a QRect 10 wide, covering x 10 to
// 19.
QRect qrect(const Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }
QColor qcolour(cvk::Rgb c) { return QColor(c.red, c.green, c.blue); }

// A text of the core as drawn: lines as typed, bounded, so that a long
// text cannot hold the painting.
QString plainLines(const std::string& text)
{
    QString s = cvk::shown::visible(text);
    // Tabs are widened to four spaces before the text reaches the painter.
    s.replace(QLatin1Char('\t'), QStringLiteral("    "));
    return s;
}

// A caption on one line: the parts of a several-line text joined.
QString oneLine(const std::string& text)
{
    // SkipEmptyParts drops blank lines, so no doubled separator appears. For example, "Ctrl+C\n\n
    // copy " splits into "Ctrl+C" and "  copy ", which are trimmed and joined into "Ctrl+C, copy".
    QStringList parts = plainLines(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& part : parts)
        part = part.trimmed();
    return parts.join(QStringLiteral(", "));
}

// The window asks for Arial; a metric-compatible face stands in where it is missing.
QFont arial(int pixels, int weight, bool italic = false)
{
    QFont font(QStringLiteral("Arial"));
    // The SansSerif hint steers Qt's font matcher toward a sans face when the named family is not
    // installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    return font;
}

const QFont& labelFont()
{
    // Each font is built once on first use and then shared by every paint. The sizes are in
    // pixels, not points, to match the pixel layout of the picture.
    static const QFont font = arial(12, 700);
    return font;
}
const QFont& headingFont()
{
    static const QFont font = arial(18, 700);
    return font;
}
const QFont& bandFont()
{
    static const QFont font = arial(15, 400);
    return font;
}
const QFont& promptFont()
{
    static const QFont font = arial(20, 600);
    return font;
}
const QFont& smallFont()
{
    static const QFont font = arial(11, 400);
    return font;
}

Qt::Alignment qtAlign(cvk::LabelAlign align)
{
    // Maps the core's label anchor to Qt alignment flags. The final return covers only a value
    // outside the listed enumerators.
    switch (align) {
    case cvk::LabelAlign::MiddleLeft: return Qt::AlignLeft | Qt::AlignVCenter;
    case cvk::LabelAlign::Left: return Qt::AlignLeft | Qt::AlignTop;
    case cvk::LabelAlign::Centre: return Qt::AlignHCenter | Qt::AlignTop;
    case cvk::LabelAlign::Right: return Qt::AlignRight | Qt::AlignTop;
    case cvk::LabelAlign::BottomLeft: return Qt::AlignLeft | Qt::AlignBottom;
    case cvk::LabelAlign::BottomRight: return Qt::AlignRight | Qt::AlignBottom;
    }
    return Qt::AlignLeft;
}

QString buttonName(int button)
{
    // Item 0 is the pad and has its own name; any other number is filled into the %1 of the button
    // text.
    return button == 0 ? qs(cvk::text(cvk::kTxtPadName)) : qs(cvk::text(cvk::kTxtButtonName)).arg(button);
}

// A text tip appears almost at once and stays up to a minute unless hideTextTip takes it down
// first.
constexpr int kTipDelayMs = 10;
constexpr int kTipShownMs = 60'000;
const QColor kHoverAccent(0xE0, 0x6A, 0x10);

}  // namespace

// ------------------------------------------------------------ stand-ins

// An invisible push button standing in for one thing drawn on the area (a
// device button, the settings toggle, a sensitivity spot): it takes the
// keyboard focus, carries the name and function for screen readers and
// answers Enter and Space; the area draws its focus ring. Mouse events
// pass through to the area.
class ButtonFocus final : public QAbstractButton {
public:
    ButtonFocus(PictureView* view, int item, std::function<void()> press)
        : QAbstractButton(view), view_(view), item_(item), press_(std::move(press))
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // A screen reader's press action clicks.
        connect(this, &QAbstractButton::clicked, this, [this] { press_(); });
    }
    int item() const { return item_; }

protected:
    void paintEvent(QPaintEvent*) override {}
    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusInEvent(event);
        // Reports which item gained focus and why; the reason decides whether the status band
        // shows the button.
        view_->standInFocus(this, item_, event->reason());
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractButton::focusOutEvent(event);
        view_->standInFocus(nullptr, item_, event->reason());
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool deviceButton = cvk::isButtonItem(item_);
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            if (deviceButton)
                return moveFocus(-1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (deviceButton)
                return moveFocus(+1);
            break;
        case Qt::Key_Menu:
            if (deviceButton)
                return press_();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // With any modifier other than the keypad flag, the key passes on to the parent
            // widgets instead of pressing.
            if (event->modifiers() & ~Qt::KeypadModifier)
                break;
            return press_();
        default: break;
        }
        // QWidget's handler ignores the event so it propagates to the area and the window. This
        // also bypasses QAbstractButton's own key handling, so press_ runs only through the cases
        // above.
        QWidget::keyPressEvent(event);
    }
    // Skips QAbstractButton's release handling as well, so Space acts once, on the press.
    void keyReleaseEvent(QKeyEvent* event) override { QWidget::keyReleaseEvent(event); }

private:
    void moveFocus(int step)
    {
        const auto& buttons = view_->focusButtons_;
        const int count = static_cast<int>(buttons.size());
        for (int n = item_ + step; n >= 0 && n < count; n += step) {
            ButtonFocus* next = buttons[static_cast<size_t>(n)];
            if (next->isVisible()) {
                // A Tab or Backtab reason, rather than Other, makes standInFocus show the button
                // in the band as the pointer would.
                next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return;
            }
        }
    }

    PictureView* view_;
    int item_;
    std::function<void()> press_;
};

// An invisible slider standing in for one drawn slider row: the keys go
// to the core's rule (app's sliderKey), its value follows the block, and a
// screen reader that sets a value drops the knob there.
class SliderFocus final : public QSlider {
public:
    SliderFocus(PictureView* view, int row) : QSlider(Qt::Horizontal, view), view_(view), row_(row)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    int row() const { return row_; }
    // The block's value, set without dropping the knob again.
    void follow(const cvk::SliderScale& scale)
    {
        // While following_ is set, sliderChange ignores the value changes these setters cause,
        // including a clamp that setRange may make.
        following_ = true;
        setRange(scale.minimum, scale.maximum);
        setSingleStep(scale.step);
        setPageStep(scale.page);
        setValue(scale.value);
        following_ = false;
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    void focusInEvent(QFocusEvent* event) override
    {
        QSlider::focusInEvent(event);
        // Rows report as items spaced ten apart from kItemPointerSettingFirst, the same numbering
        // itemPoint and the mouse handlers use. For example, row 2 reports
        // kItemPointerSettingFirst + 20.
        view_->standInFocus(this, cvk::kItemPointerSettingFirst + 10 * row_, event->reason());
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QSlider::focusOutEvent(event);
        view_->standInFocus(nullptr, cvk::kItemPointerSettingFirst + 10 * row_, event->reason());
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        std::optional<cvk::SliderKey> key;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down: key = cvk::SliderKey::StepDown; break;
        case Qt::Key_Right:
        case Qt::Key_Up: key = cvk::SliderKey::StepUp; break;
        case Qt::Key_PageDown: key = cvk::SliderKey::PageDown; break;
        case Qt::Key_PageUp: key = cvk::SliderKey::PageUp; break;
        case Qt::Key_Home: key = cvk::SliderKey::First; break;
        case Qt::Key_End: key = cvk::SliderKey::Last; break;
        default: break;
        }
        // Unlisted keys, or any key with a modifier, go to QWidget, which ignores them so they
        // propagate. QSlider's own stepping never runs, so the core alone decides each step.
        if (!key || (event->modifiers() & ~Qt::KeypadModifier))
            return QWidget::keyPressEvent(event);
        view_->sliderKey(row_, *key);
    }
    void sliderChange(SliderChange change) override
    {
        QSlider::sliderChange(change);
        // Only changes made outside follow() reach the core, such as a screen reader setting a
        // value; key presses never change the value here.
        if (change == SliderValueChange && !following_)
            view_->sliderSet(row_, value());
    }

private:
    PictureView* view_;
    int row_;
    bool following_ = false;
};

// ------------------------------------------------------------ the area

PictureView::PictureView(PictureHost& host, QWidget* parent) : QWidget(parent), host_(host)
{
    // The core's rectangles are absolute pixels of this area, so the area keeps one fixed size.
    setFixedSize(cvk::kPictureAreaWidth, kHeight);
    setMouseTracking(true);
    // paintArea fills the whole area white first, so Qt need not clear the background before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(qs(cvk::text(cvk::kTxtDevicePicture)));
    setAccessibleDescription(qs(cvk::text(cvk::kTxtPictureButtonKeys)));
    // As many stand-ins as a layout can have buttons; those of the buttons
    // the picture lacks stay hidden. Tab walks them in their numbers' order,
    // then the settings toggle and the slider rows.
    for (int n = 0; n < cvk::kButtonLimit; ++n) {
        auto* f = new ButtonFocus(this, n, [this, n] { openFocused(n); });
        f->setAccessibleName(buttonName(n));
        f->hide();
        focusButtons_.push_back(f);
        focusChain_.push_back(f);
    }
    // The pad switch and the toggle carry kItemNone, so standInFocus treats them as neither a
    // device button nor the emblem.
    padSwitchFocus_ = new ButtonFocus(this, cvk::kItemNone, [this] {
        host_.change([](cvk::CMainController& c) { c.toggleBrillSwitch(); });
    });
    padSwitchFocus_->setAccessibleName(qs(cvk::text(cvk::kTxtPadSwitch)));
    padSwitchFocus_->hide();
    focusChain_.push_back(padSwitchFocus_);
    webFocus_ = new ButtonFocus(this, cvk::kItemWebSite, [this] { host_.openWebSite(); });
    webFocus_->setAccessibleName(qs(cvk::text(cvk::kTxtVisitWebSite)));
    webFocus_->hide();
    focusChain_.push_back(webFocus_);
    toggleFocus_ = new ButtonFocus(this, cvk::kItemNone, [this] {
        host_.change([](cvk::CMainController& c) { c.handleCommand(cvk::kCmdSettingsSwitch); });
    });
    // Checkable so a screen reader can report whether the settings view is open;
    // layoutFocusButtons keeps the checked state in step.
    toggleFocus_->setCheckable(true);
    toggleFocus_->setAccessibleName(qs(cvk::text(cvk::kTxtPointerSettingsToggle)));
    toggleFocus_->hide();
    focusChain_.push_back(toggleFocus_);
    for (int row = 0; row < cvk::kSliderRows; ++row) {
        auto* slider = new SliderFocus(this, row);
        slider->setAccessibleDescription(qs(cvk::text(cvk::kTxtSliderKeys)));
        slider->hide();
        sliderFocus_.push_back(slider);
        focusChain_.push_back(slider);
        // Only the cursor-speed row gets the decrease and increase spots, chained right after its
        // slider.
        if (row != cvk::kRowCursorSpeed)
            continue;
        for (const bool increase : {false, true}) {
            auto* spot =
                new ButtonFocus(this, cvk::kItemPointerSettingFirst + (increase ? 2 : 1), [this, increase] {
                    host_.change([increase](cvk::CMainController& c) { c.sensitivitySpot(increase); });
                });
            spot->setAccessibleName(
                qs(cvk::text(increase ? cvk::kTxtIncreaseSpeed : cvk::kTxtDecreaseSpeed)));
            spot->hide();
            spotFocus_.push_back(spot);
            focusChain_.push_back(spot);
        }
    }
    // The tab order is the build order: buttons by number, then pad switch, web emblem, toggle,
    // and each slider, with the speed spots after their row.
    for (size_t n = 1; n < focusChain_.size(); ++n)
        setTabOrder(focusChain_[n - 1], focusChain_[n]);
    // A zero-interval single shot merges many refresh() calls into one layout, run once the event
    // loop turns.
    focusLayoutTimer_.setSingleShot(true);
    focusLayoutTimer_.setInterval(0);
    connect(&focusLayoutTimer_, &QTimer::timeout, this, &PictureView::layoutFocusButtons);
    tipTimer_.setSingleShot(true);
    tipTimer_.setInterval(kTipDelayMs);
    connect(&tipTimer_, &QTimer::timeout, this, [this] {
        // Checked again when the timer fires: a menu opened during the delay suppresses the tip,
        // and an empty text means it was cleared meanwhile.
        if (!tipText_.isEmpty() && !host_.menuOpen())
            QToolTip::showText(mapToGlobal(tipPos_), tipText_, this, QRect(), kTipShownMs);
    });
    refresh();
}

PictureView::~PictureView() = default;

const cvk::PictureInfo& PictureView::shown() const { return cvk::shownPicture(host_.controller().device()); }

const cvk::DevicePicture& PictureView::picture(const cvk::PictureInfo& info)
{
    // One DevicePicture per PictureInfo, keyed by its address, loaded by name on first use and
    // kept for the view's lifetime.
    auto& slot = pictures_[&info];
    if (!slot)
        slot = std::make_unique<cvk::DevicePicture>(
            QString::fromUtf8(info.name.data(), qsizetype(info.name.size())));
    return *slot;
}

const QImage& PictureView::currentHitMap()
{
    const cvk::PictureInfo& s = shown();
    auto it = hitMaps_.find(&s);
    if (it != hitMaps_.end())
        return it->second;
    // A picture without a device, or one whose map comes out null, gets a plain white map of
    // picture size. White is also what itemAt reads outside the map.
    QImage map;
    // The hit colours and the optional web-link colour come from the PictureInfo and are handed to
    // the picture to paint its flat map.
    if (s.device) {
        cvk::DevicePicture::HitColours colours;
        for (const cvk::Rgb& c : s.hitColours)
            colours.push_back(qcolour(c));
        const std::optional<QColor> link =
            s.webLink ? std::optional<QColor>(qcolour(*s.webLink)) : std::nullopt;
        map = picture(s).hitMap(colours, link);
    }
    if (map.isNull()) {
        map = QImage(cvk::kPictureWidth, cvk::kPictureHeight, QImage::Format_RGB32);
        map.fill(Qt::white);
    }
    return hitMaps_.emplace(&s, std::move(map)).first->second;
}

// Returns a copy of the cached map, for callers outside the view such as the screenshot run's
// --hitmap.
QImage PictureView::hitMap() { return currentHitMap(); }

cvk::HitFacts PictureView::facts() const
{
    const cvk::CMainController& c = host_.controller();
    const bool open = c.window().settingsViewOpen;
    // The facts tell hitTest which pointer-setting rectangles apply, which depends on whether the
    // settings view is open.
    return cvk::hitFacts(c.device(), open, cvk::pointerRects(c.device(), open), kHeight);
}

int PictureView::effectiveHover() const
{
    // While a transfer runs, every reader of the hover sees kItemTransferRunning instead of the
    // item under the pointer.
    return host_.controller().window().transferMark >= 0 ? cvk::kItemTransferRunning : hovered_;
}

int PictureView::hovered() const { return effectiveHover(); }

int PictureView::focusedButton() const { return focused_; }

int PictureView::itemAt(const QPoint& point)
{
    const QImage& map = currentHitMap();
    // Out-of-range points read as white, so hitTest may ask about any coordinate without leaving
    // the image.
    const cvk::ColourAtFn colourAt = [&map](int x, int y) -> cvk::Rgb {
        if (x < 0 || y < 0 || x >= map.width() || y >= map.height())
            return {255, 255, 255};
        const QRgb c = map.pixel(x, y);
        return {static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)),
                static_cast<uint8_t>(qBlue(c))};
    };
    return cvk::hitTest(facts(), point.x(), point.y(), colourAt);
}

void PictureView::setHovered(int item)
{
    // The hit is compared against the effective hover; hovered_ is stored and a repaint queued
    // only when the core says a redraw is needed.
    const cvk::HoverChange change = cvk::hoverAfterHit(effectiveHover(), item);
    if (!change.redraw)
        return;
    hovered_ = change.hovered;
    update();
}

void PictureView::hoverItem(int item)
{
    // Sets the hover directly, with no hit test, as used by the screenshot run. The cursor and tip
    // follow only when the item has a point to show them at.
    hovered_ = item;
    if (const std::optional<QPoint> p = itemPoint(item))
        updateCursorAndTips(item, *p);
    update();
}

QRect PictureView::colourBounds(const cvk::Rgb& colour)
{
    const QImage& map = currentHitMap();
    // Alpha is masked off on both sides, so only the RGB value must match.
    const QRgb want = qRgb(colour.red, colour.green, colour.blue) & 0xFFFFFF;
    // Unites every pixel of the colour into one box; an absent colour leaves a null QRect. Every
    // call scans the whole map once, so it is run during layout rather than paint.
    QRect bounds;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            if ((map.pixel(x, y) & 0xFFFFFF) == want)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

std::optional<QPoint> PictureView::itemPoint(int item)
{
    // Device buttons and the emblem are located through their hit-map colour; pointer settings
    // through the core's rectangles.
    if (cvk::isButtonItem(item) || item == cvk::kItemWebSite) {
        const QImage& map = currentHitMap();
        const std::optional<cvk::Rgb> colour =
            item == cvk::kItemWebSite ? shown().webLink : cvk::hitColour(shown(), item);
        if (!colour)
            return std::nullopt;
        // The middle of the button's pixels, or the first when the middle falls outside it.
        const QRgb want = qRgb(colour->red, colour->green, colour->blue);
        // The mean of all matching pixels can land off a ring or split shape, hence the check
        // below. For example, pixels at x 10 to 19 and 30 to 39 in one row average 490 / 20 = 24,
        // which is no match, so the first pixel at x 10 is used.
        long sx = 0, sy = 0, count = 0;
        std::optional<QPoint> first;
        for (int y = 0; y < map.height(); ++y)
            for (int x = 0; x < map.width(); ++x)
                if ((map.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) {
                    sx += x;
                    sy += y;
                    ++count;
                    if (!first)
                        first = QPoint(x, y);
                }
        if (count == 0)
            return std::nullopt;
        // Hit-map row 0 is the picture's top, which lies kPictureOffset above the area's bottom,
        // so y is shifted down by this amount.
        const int top = kHeight - cvk::kPictureOffset;
        const QPoint middle(static_cast<int>(sx / count), static_cast<int>(sy / count));
        const QPoint p = (map.pixel(middle) & 0xFFFFFF) == (want & 0xFFFFFF) ? middle : *first;
        return QPoint(p.x(), p.y() + top);
    }
    // Pointer-setting items come in blocks of ten per row, for up to four rows. k 0 is the row's
    // track, the part mousePressEvent drags, and 1 and 2 are its other two rectangles, stored at
    // index 3 × row + k.
    if (item >= cvk::kItemPointerSettingFirst && item < cvk::kItemPointerSettingFirst + 40) {
        const cvk::CMainController& c = host_.controller();
        const cvk::PointerRects rects = cvk::pointerRects(c.device(), c.window().settingsViewOpen);
        const int row = (item - cvk::kItemPointerSettingFirst) / 10;
        const int k = (item - cvk::kItemPointerSettingFirst) % 10;
        if (k > 2)
            return std::nullopt;
        const Rect& r = rects[static_cast<size_t>(3 * row + k)];
        // A degenerate rectangle means the part is not shown in the current view.
        if (r.right <= r.left)
            return std::nullopt;
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    return std::nullopt;
}

bool PictureView::toggleAvailable() const
{
    const cvk::CMainController& c = host_.controller();
    // The settings toggle exists only on a wireless picture with a single device.
    return c.window().wirelessPicture && c.device().singleDevice();
}

bool PictureView::settingsToggleShown() const { return toggleAvailable(); }

// The rectangle depends on toggleHot_, the same state the toggle is drawn with, so hit testing
// matches the drawing.
QRect PictureView::settingsToggleRect() const { return qrect(cvk::settingsToggleRect(toggleHot_, kHeight)); }

bool PictureView::overToggle(const QPoint& p) const
{
    return toggleAvailable() && settingsToggleRect().contains(p);
}

QRect PictureView::padSwitchRect() const
{
    const cvk::CMainController& c = host_.controller();
    const cvk::PictureInfo& s = shown();
    // No pad switch over the settings view. The picture is looked up rather than loaded, since
    // this method is const, so before the first paint there is no rectangle.
    if (!s.padSwitch || c.window().settingsViewOpen)
        return {};
    const auto it = pictures_.find(&s);
    if (it == pictures_.end() || !it->second)
        return {};
    const QRectF bounds = it->second->elementBounds(QStringLiteral("pad-switch"));
    // Moved from picture to area coordinates; toAlignedRect rounds outward, so the whole element
    // is covered.
    return bounds.translated(0, kHeight - cvk::kPictureOffset).toAlignedRect();
}

bool PictureView::overPadSwitch(const QPoint& p) const
{
    const QRect r = padSwitchRect();
    return !r.isEmpty() && r.contains(p);
}

// ------------------------------------------------------------ state

void PictureView::refresh()
{
    const cvk::CMainController& c = host_.controller();
    // Drops states that no longer apply: a hot toggle that disappeared, the busy overlay once the
    // busy flag clears, and the wake animation and prompt once no transfer runs.
    if (!toggleAvailable())
        toggleHot_ = false;
    if (!c.device().busy)
        busyShown_ = false;
    if (c.window().transferMark < 0) {
        wakeFrame_ = -1;
        wakePrompt_.clear();
    }
    // The buttons' names follow once the picture is on the screen.
    if (!focusLayoutTimer_.isActive())
        focusLayoutTimer_.start();
    update();
}

void PictureView::layoutFocusButtons()
{
    const cvk::CMainController& c = host_.controller();
    const cvk::DeviceState& device = c.device();
    const cvk::PictureInfo& s = shown();
    const bool open = c.window().settingsViewOpen && toggleAvailable();
    // The status poll refreshes ten times a second; the names only change
    // with the picture, the block or the device count.
    FocusKey key{&s, open, device.deviceCount, device.receiverPresent(), c.config().block};
    // Same key as last time, so geometry and names still stand and only the focus may need handing
    // on.
    if (focusKey_ && *focusKey_ == key)
        return handFocusOn();
    focusKey_ = key;
    // A stand-in that goes away hands the focus to the area, and the next
    // shown one takes it below.
    auto showIf = [this](QWidget* w, bool shown) {
        if (!shown && w->hasFocus())
            setFocus(Qt::OtherFocusReason);
        w->setVisible(shown);
    };
    const bool editable = device.singleDevice() && s.device && !open;
    // Fade level 100 describes the captions as fully shown, whatever stage the drawn fade-in has
    // reached.
    const cvk::DescribeContext context = cvk::describeContext(device, c.config(), 100);
    const cvk::KeyTextFn keyText = [this](uint16_t word) { return host_.keyText(word); };
    const int top = kHeight - cvk::kPictureOffset;
    for (int n = 0; n < static_cast<int>(focusButtons_.size()); ++n) {
        ButtonFocus* f = focusButtons_[static_cast<size_t>(n)];
        const QRectF bounds = editable && cvk::buttonOnPicture(device, n)
                                  ? picture(s).elementBounds(QStringLiteral("button%1").arg(n))
                                  : QRectF();
        if (bounds.isEmpty()) {
            showIf(f, false);
            continue;
        }
        f->setGeometry(bounds.translated(0, top).toAlignedRect());
        const cvk::Description caption = cvk::describe(context, n, cvk::DescriptionForm::Caption, keyText);
        const QString description = oneLine(caption.text);
        if (f->accessibleDescription() != description) {
            f->setAccessibleDescription(description);
            if (f->hasFocus()) {
                QAccessibleEvent event(f, QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&event);
            }
        }
        f->show();
    }

    const QRect padSwitch = editable ? padSwitchRect() : QRect();
    if (!padSwitch.isEmpty())
        padSwitchFocus_->setGeometry(padSwitch);
    showIf(padSwitchFocus_, !padSwitch.isEmpty());

    // The emblem leads where a click on it does: with one pad, or to the
    // newer program when the pad's firmware is too new.
    const bool webReachable = device.singleDevice() || device.deviceCount > 99;
    // colourBounds works in hit-map coordinates, so the result is shifted down by top like the
    // buttons.
    const QRect web = s.webLink && webReachable && !open ? colourBounds(*s.webLink) : QRect();
    if (!web.isEmpty())
        webFocus_->setGeometry(web.translated(0, top));
    showIf(webFocus_, !web.isEmpty());

    const bool toggle = toggleAvailable() && s.device;
    toggleFocus_->setGeometry(qrect(cvk::settingsToggleRect(false, kHeight)));
    toggleFocus_->setChecked(open);
    showIf(toggleFocus_, toggle);
    for (int row = 0; row < cvk::kSliderRows; ++row) {
        SliderFocus* slider = sliderFocus_[static_cast<size_t>(row)];
        const bool shown = cvk::rowVisible(row, device, open) && (open || row == cvk::kRowCursorSpeed);
        const cvk::SliderGeometry g = cvk::sliderGeometry(row, open);
        slider->setGeometry(qrect(g.track));
        const cvk::SliderRowInfo& info = cvk::sliderRow(row);
        slider->setAccessibleName(
            cvk::shown::visible(qs(info.titleTextId >= 0 ? cvk::text(info.titleTextId) : info.title)));
        slider->follow(cvk::sliderScale(row, c.config()));
        showIf(slider, shown);
        if (row == cvk::kRowCursorSpeed) {
            spotFocus_[0]->setGeometry(qrect(g.decrease));
            spotFocus_[1]->setGeometry(qrect(g.increase));
            for (ButtonFocus* spot : spotFocus_)
                showIf(spot, shown && cvk::hasSensitivitySpots(device));
        }
    }
    handFocusOn();
}

void PictureView::handFocusOn()
{
    // The area itself holds the focus only while it has nothing to offer.
    if (!hasFocus() && !focusWanted_)
        return;
    // Focus goes to the first visible member of the chain, and only when the area holds focus or
    // takeFocus asked for it, so a layout never pulls focus from elsewhere in the window.
    for (QWidget* w : focusChain_)
        if (w->isVisible()) {
            focusWanted_ = false;
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void PictureView::takeFocus()
{
    focusWanted_ = true;
    handFocusOn();
}

void PictureView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    handFocusOn();
}

QList<QWidget*> PictureView::focusChain() const
{
    return QList<QWidget*>(focusChain_.begin(), focusChain_.end());
}

void PictureView::standInFocus(QWidget* standIn, int item, Qt::FocusReason reason)
{
    if (standIn) {
        focusedWidget_ = standIn;
        // focused_ holds only device-button items and is -1 for the switch, emblem, toggle,
        // sliders and spots.
        focused_ = cvk::isButtonItem(item) ? item : -1;
        // Keyboard focus on a device button shows it in the band as the
        // pointer would; the focus the window starts with only marks it.
        focusInBand_ = (cvk::isButtonItem(item) || item == cvk::kItemWebSite) &&
                       reason != Qt::OtherFocusReason && reason != Qt::ActiveWindowFocusReason;
        if (focusInBand_)
            hovered_ = item;
    } else if (focusedWidget_ && !focusedWidget_->hasFocus()) {
        focusedWidget_ = nullptr;
        focused_ = -1;
        focusInBand_ = false;
        // The band goes back to what the pointer rests on, if anything.
        if (cvk::isButtonItem(hovered_) || hovered_ == cvk::kItemWebSite)
            hovered_ = underMouse() ? itemAt(mapFromGlobal(QCursor::pos())) : cvk::kItemNone;
    }
    update();
}

void PictureView::openFocused(int button)
{
    const QRect r = focusButtons_[static_cast<size_t>(button)]->geometry();
    host_.openButtonMenu(button, mapToGlobal(QPoint(r.center().x(), r.bottom())));
}

void PictureView::sliderKey(int row, cvk::SliderKey key)
{
    // Key steps go to the core's rule through the host, which applies the change.
    host_.change([row, key](cvk::CMainController& c) { c.sliderKey(row, key); });
}

void PictureView::sliderSet(int row, int value)
{
    // The accessible value is converted to an x on the row's track and dropped there, as a mouse
    // release would.
    host_.change([row, x = cvk::scaleX(row, value)](cvk::CMainController& c) { c.dropKnob(row, x); });
}

void PictureView::showBusy()
{
    busyShown_ = true;
    // repaint rather than update, so the overlay is painted before control returns to the event
    // loop.
    repaint();
}

void PictureView::showWakeFrame(int frame)
{
    wakeFrame_ = frame;
    // Repaints only the wake-frame rectangle, so each animation frame stays cheap.
    repaint(qrect(cvk::wakeFrameRect(kHeight)));
}

void PictureView::showWakePrompt(const QString& text, bool bright)
{
    // The prompt stays up until refresh sees that no transfer is running.
    wakePrompt_ = text;
    wakeBright_ = bright;
    repaint();
}

// ------------------------------------------------------------ pointer

void PictureView::hideTextTip()
{
    // Stopping the timer also cancels a tip that is still waiting to appear.
    tipTimer_.stop();
    if (!tipText_.isEmpty()) {
        tipText_.clear();
        QToolTip::hideText();
    }
}

void PictureView::updateCursorAndTips(int item, const QPoint& pos)
{
    // Any item at or above zero shows the pointing hand; a negative item means nothing clickable.
    setCursor(item < 0 ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (host_.menuOpen())
        return;
    const cvk::CMainController& c = host_.controller();
    const cvk::DeviceState& device = c.device();
    // Over a slider part in the open settings view, the row's title shows at once as a plain tip,
    // bypassing the delay timer.
    if (item >= cvk::kItemPointerSettingFirst && item < cvk::kItemPointerSettingFirst + 40 &&
        toggleAvailable() && c.window().settingsViewOpen) {
        const int row = (item - cvk::kItemPointerSettingFirst) / 10;
        const cvk::SliderRowInfo& info = cvk::sliderRow(row);
        const std::string title = info.titleTextId >= 0 ? cvk::text(info.titleTextId) : info.title;
        QToolTip::showText(mapToGlobal(pos), cvk::shown::plainTip(qs(title)), this, QRect(), kTipShownMs);
        return;
    }
    std::optional<std::string> tip;
    // Device buttons get a tip built from their block entry, the model and the snippet and
    // signature texts cut at their first NUL.
    if (cvk::isButtonItem(item)) {
        const cvk::ConfigModel& m = c.config();
        tip = cvk::textTooltip(m.block[static_cast<size_t>(item)], device.modelCode,
                               cvk::untilNul(m.snippetText.data(), m.snippetText.size()),
                               cvk::untilNul(m.signatureText.data(), m.signatureText.size()));
    }
    if (tip) {
        // A new tip starts only after the previous one was cleared; it appears 12 px right of and
        // 18 px below the pointer.
        if (tipText_.isEmpty()) {
            tipText_ = cvk::shown::programHtml(*tip);
            tipPos_ = pos + QPoint(12, 18);
            tipTimer_.start();
        }
    } else {
        hideTextTip();
    }
}

void PictureView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // The toggle and the pad switch are tested by rectangle before the hit map, and they end the
    // move there.
    if (overToggle(pos)) {
        if (!toggleHot_) {
            toggleHot_ = true;
            update();
        }
        setCursor(Qt::PointingHandCursor);
        return;
    }
    if (toggleHot_) {
        toggleHot_ = false;
        update();
    }
    if (overPadSwitch(pos)) {
        setCursor(Qt::PointingHandCursor);
        return;
    }
    // During a drag only the knob follows the pointer; hover and tips stay as they were.
    if (dragRow_ >= 0) {
        setCursor(Qt::PointingHandCursor);
        dragX_ = pos.x();
        update();
        return;
    }
    const int item = itemAt(pos);
    setHovered(item);
    updateCursorAndTips(item, pos);
}

void PictureView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    const int item = itemAt(pos);
    const int k = item - cvk::kItemPointerSettingFirst;
    // Only a press on a track (k a multiple of ten) starts a drag; everything else acts on
    // release. For example, item kItemPointerSettingFirst + 10 starts dragging row 1.
    if (k >= 0 && k < 40 && k % 10 == 0) {
        dragRow_ = k / 10;
        dragX_ = pos.x();
        update();
    }
}

void PictureView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    if (overToggle(pos)) {
        host_.change([](cvk::CMainController& c) { c.handleCommand(cvk::kCmdSettingsSwitch); });
        return;
    }
    if (overPadSwitch(pos)) {
        host_.change([](cvk::CMainController& c) { c.toggleBrillSwitch(); });
        return;
    }
    // The release ends the drag wherever it happens, and the controller receives the final x.
    if (dragRow_ >= 0) {
        const int row = dragRow_;
        dragRow_ = -1;
        host_.change([row, x = pos.x()](cvk::CMainController& c) { c.dropKnob(row, x); });
        return;
    }
    const int item = itemAt(pos);
    const cvk::DeviceState& device = host_.controller().device();
    // With no pad or several, clicks do nothing except on the emblem when deviceCount exceeds 99,
    // the same condition as webReachable in the layout.
    if (!device.singleDevice() && !(item == cvk::kItemWebSite && device.deviceCount > 99))
        return;
    if (item == cvk::kItemPointerSettingFirst + 1 || item == cvk::kItemPointerSettingFirst + 2) {
        const bool increase = item == cvk::kItemPointerSettingFirst + 2;
        host_.change([increase](cvk::CMainController& c) { c.sensitivitySpot(increase); });
    } else if (item == cvk::kItemWebSite) {
        host_.openWebSite();
    } else if (cvk::isButtonItem(item)) {
        hideTextTip();
        // The menu opens at the click's global position, with the pending tip hidden first.
        host_.openButtonMenu(item, event->globalPosition().toPoint());
    }
}

void PictureView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hideTextTip();
    if (toggleHot_)
        toggleHot_ = false;
    // The band returns to the keyboard-focused button when it was showing there, else to no hover.
    setHovered(focusInBand_ && focused_ >= 0 ? focused_ : cvk::kItemNone);
    update();
}

// ------------------------------------------------------------ painting

void PictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintArea(painter);
}

void PictureView::paintArea(QPainter& p)
{
    const cvk::CMainController& c = host_.controller();
    const cvk::DeviceState& device = c.device();
    // Paints the whole area in layers: background, picture or settings view, labels and band,
    // focus ring, and finally the transfer overlays on top.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRect(0, 0, cvk::kPictureAreaWidth, kHeight), Qt::white);

    const cvk::PictureInfo& s = shown();
    // Open also needs the toggle, so when the toggle is unavailable the picture is drawn even if
    // the window state says open.
    const bool open = c.window().settingsViewOpen && toggleAvailable();
    if (open) {
        drawSettingsView(p);
        drawFocus(p);
    } else {
        drawDevice(p, s);
        if (s.device) {
            if (toggleAvailable())
                cvk::symbols::drawSettingsToggle(p, settingsToggleRect(), toggleHot_);
            drawWirelessStatus(p);
            drawLabels(p);
        }
        const bool speedRow = cvk::rowVisible(cvk::kRowCursorSpeed, device, false);
        if (speedRow)
            drawSliderRow(p, cvk::kRowCursorSpeed, false);
        drawStatus(p, speedRow || device.wirelessFamily());
        drawFocus(p);
    }
    // Drawn last so the veil and the prompt cover everything beneath them.
    drawTransferOverlays(p);
}

void PictureView::drawDevice(QPainter& p, const cvk::PictureInfo& s)
{
    const cvk::CMainController& c = host_.controller();
    // Without a model, the placeholder picture is rendered directly, in its own size and offset,
    // with no cache.
    if (!s.device) {
        const QRectF target(0, kHeight - cvk::kNoModelPictureOffset, cvk::kPictureWidth,
                            cvk::kNoModelPictureHeight);
        picture(s).render(p, target);
        return;
    }
    const QRectF target(0, kHeight - cvk::kPictureOffset, cvk::kPictureWidth, cvk::kPictureHeight);
    const cvk::DevicePicture& pic = picture(s);
    // The vectors are rendered once per picture and scaling; every paint
    // after that copies pixels.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Keyed by picture and ratio in hundredths, so for example 1.25 and 1.5 screens cache
    // separately and a window moved between screens gets a sharp copy.
    const auto key = std::pair{&s, qRound(ratio * 100)};
    auto it = pictureCache_.find(key);
    if (it == pictureCache_.end()) {
        // The whole area: the pictures draw the keyboard's edge (and a
        // cable) above their own top.
        QPixmap pixmap(QSize(cvk::kPictureAreaWidth, kHeight) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        pic.render(painter, target);
        painter.end();
        it = pictureCache_.emplace(key, std::move(pixmap)).first;
    }
    p.drawPixmap(QPointF(0, 0), it->second);
    const int hover = effectiveHover();
    if (cvk::isButtonItem(hover))
        drawHoverGlow(p, s, hover);
    // The pad-switch element is drawn over the cached picture only when its block entry is zero,
    // so the cache need not depend on the switch.
    if (s.padSwitch && c.config().block[cvk::kPosBrillSwitch] == 0)
        pic.renderElement(p, QStringLiteral("pad-switch"), target);
}

void PictureView::drawHoverGlow(QPainter& p, const cvk::PictureInfo& s, int button)
{
    // The hovered button lit in the accent colour, from its own shape so
    // that it stays sharp at any scaling.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The glow cache holds a single ratio at a time, and any change of ratio empties it.
    if (ratio != glowRatio_) {
        glowCache_.clear();
        glowRatio_ = ratio;
    }
    const auto key = std::pair{&s, button};
    auto it = glowCache_.find(key);
    if (it == glowCache_.end()) {
        QImage glow(QSize(cvk::kPictureWidth, cvk::kPictureHeight) * ratio,
                    QImage::Format_ARGB32_Premultiplied);
        glow.setDevicePixelRatio(ratio);
        glow.fill(Qt::transparent);
        {
            QPainter g(&glow);
            // Renders only the button's element, then SourceIn replaces its colour with the
            // translucent accent while keeping its alpha, which leaves a tinted silhouette of the
            // button.
            picture(s).renderElement(g, QStringLiteral("button%1").arg(button),
                                     QRectF(0, 0, cvk::kPictureWidth, cvk::kPictureHeight));
            g.setCompositionMode(QPainter::CompositionMode_SourceIn);
            g.fillRect(QRectF(0, 0, cvk::kPictureWidth, cvk::kPictureHeight), QColor(0xFF, 0x9A, 0x3C, 110));
        }
        it = glowCache_.emplace(key, std::move(glow)).first;
    }
    // The glow is the picture's size, so it is placed at the picture's top in the area.
    p.drawImage(QPointF(0, kHeight - cvk::kPictureOffset), it->second);
}

void PictureView::drawLabels(QPainter& p)
{
    const cvk::CMainController& c = host_.controller();
    const cvk::DeviceState& device = c.device();
    const int fade = c.window().fadeLevel;
    const int hover = effectiveHover();
    // The current fade level goes into the description context, so captions fade in as the picture
    // does.
    const cvk::DescribeContext context = cvk::describeContext(device, c.config(), fade);
    const cvk::KeyTextFn keyText = [this](uint16_t word) { return host_.keyText(word); };
    p.setFont(labelFont());
    const QFontMetrics metrics(labelFont());
    auto drawOne = [&](const cvk::PictureLabel& label, const QColor& colour) {
        const cvk::Description caption =
            cvk::describe(context, label.button, cvk::DescriptionForm::Caption, keyText);
        const QRect r = qrect(label.rect);
        // Each caption is cut with an ellipsis to its label's width, on one line.
        const QString text = metrics.elidedText(oneLine(caption.text), Qt::ElideRight, r.width());
        // A colour from the description overrides the label's own.
        p.setPen(caption.colour ? qcolour(*caption.colour) : colour);
        p.drawText(r, static_cast<int>(qtAlign(label.align)) | Qt::TextSingleLine, text);
    };
    const bool readFailed = c.window().readFailed;
    // The first pass hands the hover to pictureLabels, which leaves that label out. The second
    // pass asks with no hover to find it and draws it in the hover colour.
    for (const cvk::PictureLabel& label : cvk::pictureLabels(device, kHeight, hover, fade, readFailed))
        drawOne(label, qcolour(label.colour));
    // The hovered label, left out above, stands out in the accent colour.
    if (cvk::isButtonItem(hover) && cvk::labelsShown(fade))
        for (const cvk::PictureLabel& label :
             cvk::pictureLabels(device, kHeight, cvk::kItemNone, fade, readFailed))
            if (label.button == hover)
                drawOne(label, qcolour(cvk::labelHoverColour(cvk::modelPicture(device), hover)));
}

void PictureView::drawStatus(QPainter& p, bool rightColumnUsed)
{
    const cvk::CMainController& c = host_.controller();
    const int hover = effectiveHover();
    const cvk::KeyTextFn keyText = [this](uint16_t word) { return host_.keyText(word); };
    const cvk::StatusBand band =
        cvk::statusBand(c.device(), c.config(), hover, c.window().fadeLevel, keyText, c.window().readFailed);
    if (band.symbol != cvk::StatusSymbol::None) {
        const QRectF r(0, cvk::kSymbolTop, cvk::kSymbolWidth, cvk::kSymbolHeight);
        using Kind = cvk::symbols::StatusKind;
        const Kind kind = band.symbol == cvk::StatusSymbol::Special     ? Kind::Special
                          : band.symbol == cvk::StatusSymbol::PadSwitch ? Kind::PadSwitch
                                                                        : Kind::Plain;
        cvk::symbols::drawStatusSymbol(p, r, kind);
    }
    // The text stops at the band's right column when the slider or wireless column uses that
    // space, else 10 px short of the area's edge.
    const int right = rightColumnUsed ? cvk::kBandRightColumn : cvk::kPictureAreaWidth - 10;
    // The text stays clear of the labels above the picture where it can.
    int y = cvk::kSymbolTop;
    for (const cvk::StatusLine& line : band.lines) {
        const QFont& font = line.heading ? headingFont() : bandFont();
        p.setFont(font);
        p.setPen(line.colour ? qcolour(*line.colour) : QColor(0x20, 0x20, 0x20));
        y += line.gapAbove;
        const QString text = plainLines(line.text).trimmed();
        // Centred lines span the whole width; other lines start at the band's text margin.
        QRect r = line.centred ? QRect(0, y, cvk::kPictureAreaWidth, kHeight - y)
                               : QRect(cvk::kBandTextLeft, y, right - cvk::kBandTextLeft, kHeight - y);
        const int flags = (line.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextWordWrap;
        // boundingRect measures the wrapped height that drawText will use.
        const QRect used = p.boundingRect(r, flags, text);
        p.drawText(r, flags, text);
        // Advances by the wrapped height, but at least one line, plus 2 px; for example, a
        // measured 36 px against a line height of 18 px moves y down 38.
        y += std::max(used.height(), QFontMetrics(font).height()) + 2;
    }
}

void PictureView::drawSliderRow(QPainter& p, int row, bool open)
{
    const cvk::CMainController& c = host_.controller();
    const cvk::ConfigModel& m = c.config();
    const cvk::SliderGeometry g = cvk::sliderGeometry(row, open);
    const cvk::SliderRowInfo& info = cvk::sliderRow(row);
    const QString title =
        cvk::shown::visible(info.titleTextId >= 0 ? cvk::text(info.titleTextId) : info.title);
    const bool live = c.device().singleDevice();
    // Without a single device the row is drawn grey and the knob unaccented.
    const QColor ink = live ? QColor(0x30, 0x30, 0x30) : QColor(0xA0, 0xA0, 0xA0);

    p.setFont(open ? arial(13, 700) : arial(12, 700));
    p.setPen(ink);
    p.drawText(
        qrect(g.title),
        (open ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextWordWrap,
        title);

    const bool speed = row == cvk::kRowCursorSpeed;
    const int left = cvk::kTrackLeft;
    // The speed track has its own width; the other rows span twice the half width around their
    // centre.
    const int right = left + (speed ? cvk::kSpeedTrackWidth : 2 * cvk::kTrackHalf);
    const int y = g.knobY;
    // The groove.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD5, 0xD8, 0xDC));
    p.drawRoundedRect(QRectF(left - 2, y - 3, right - left + 4, 6), 3, 3);
    int knob = cvk::knobX(row, m);
    // While this row is dragged, the knob follows dragX_ clamped to the track, until the release
    // drops it through the controller.
    if (dragRow_ == row)
        knob = std::clamp(dragX_, left, right);
    p.setBrush(live ? kHoverAccent : QColor(0xB0, 0xB0, 0xB0));
    // Speed fills from the left end and other rows from the centre, in both cases up to the knob.
    // For example, centre 300 and knob 260 fill 260 to 300, since std::min and std::abs allow
    // either side.
    const int fillFrom = speed ? left : cvk::kTrackCentre;
    p.drawRoundedRect(QRectF(std::min(fillFrom, knob), y - 3, std::abs(knob - fillFrom), 6), 3, 3);
    // Steps of the cursor speed; the centre of the others.
    p.setPen(QPen(QColor(0x90, 0x94, 0x9A), 1));
    if (speed) {
        // One tick for each speed step from minimum to maximum, spaced at sixths of the speed
        // track's width.
        for (int step = 0; step <= cvk::kCursorSpeedMax - cvk::kCursorSpeedMin; ++step) {
            const qreal x = left + step * qreal(cvk::kSpeedTrackWidth) / 6;
            p.drawLine(QPointF(x, y + 6), QPointF(x, y + 10));
        }
    } else {
        p.drawLine(QPointF(cvk::kTrackCentre, y + 6), QPointF(cvk::kTrackCentre, y + 10));
    }
    // The knob.
    QLinearGradient shade(0, y - 9, 0, y + 9);
    shade.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    shade.setColorAt(1, QColor(0xD8, 0xDB, 0xE0));
    p.setBrush(shade);
    p.setPen(QPen(live ? QColor(0x7A, 0x40, 0x10) : QColor(0x99, 0x99, 0x99), 1.2));
    p.drawEllipse(QPointF(knob, y), 7.5, 7.5);

    if (speed) {
        // The decrease and increase spots.
        p.setFont(arial(18, 700));
        const int hover = effectiveHover();
        // The spots light up when the hover is their item number, the same values a click on them
        // acts on.
        for (auto [rect, sign, item] : {std::tuple{g.decrease, QStringLiteral("\u2212"), 2001},
                                        std::tuple{g.increase, QStringLiteral("+"), 2002}}) {
            const QRectF r = QRectF(qrect(rect)).adjusted(2, 2, -2, -2);
            p.setPen(Qt::NoPen);
            p.setBrush(hover == item ? QColor(0xFF, 0xE2, 0xC6) : QColor(0xEE, 0xF0, 0xF2));
            p.drawRoundedRect(r, 5, 5);
            p.setPen(ink);
            p.drawText(r, Qt::AlignCenter, sign);
        }
    } else {
        const cvk::SliderLabels labels = cvk::sliderLabels(row, m);
        p.setFont(smallFont());
        p.setPen(QColor(0x60, 0x60, 0x60));
        const QRect lr = qrect(g.labels);
        // Each end label and the middle label is a 60 px box centred on its point of the track.
        if (labels.left)
            p.drawText(QRect(left - 30, lr.top(), 60, lr.height()), Qt::AlignHCenter | Qt::AlignTop,
                       QString::fromUtf8(labels.left));
        if (labels.middle)
            p.drawText(QRect(cvk::kTrackCentre - 30, lr.top(), 60, lr.height()),
                       Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(labels.middle));
        if (labels.right)
            p.drawText(QRect(right - 30, lr.top(), 60, lr.height()), Qt::AlignHCenter | Qt::AlignTop,
                       QString::fromUtf8(labels.right));
    }
}

void PictureView::drawSettingsView(QPainter& p)
{
    const cvk::CMainController& c = host_.controller();
    cvk::symbols::drawSettingsPicture(p, QRectF(qrect(cvk::kSettingsPictureRect)));
    // In the settings view every visible row is drawn in its open layout, not just cursor speed.
    for (int row = 0; row < cvk::kSliderRows; ++row)
        if (cvk::rowVisible(row, c.device(), true))
            drawSliderRow(p, row, true);
    // The same toggle closes the view again.
    cvk::symbols::drawSettingsToggle(p, settingsToggleRect(), toggleHot_);
}

void PictureView::drawWirelessStatus(QPainter& p)
{
    const cvk::CMainController& c = host_.controller();
    const cvk::DeviceState& device = c.device();
    // Only where something reports it: the open receiver or a model's own
    // radio link (the Dorrin's receiver, which tells its battery in percent).
    const bool own = cvk::needsWakeUp(device.modelCode);
    // A device with neither its own radio link nor an open receiver shows no wireless status.
    if (!own && !device.receiverPresent())
        return;
    const cvk::CWirelessStatus& w = c.wireless();
    const QSizeF size = cvk::symbols::wirelessStatusSize();
    // Placed at the top-right of the picture, 8 px from the edge and 4 px above the picture's top.
    const QPointF at(cvk::kPictureAreaWidth - size.width() - 8,
                     kHeight - cvk::kPictureOffset - size.height() - 4);
    cvk::symbols::drawWirelessStatus(
        p, at, w.signalLevel(), w.batteryState(),
        own && w.batteryState() >= 0 ? std::optional<int>(w.batteryPercent()) : std::nullopt);
}

void PictureView::drawFocus(QPainter& p)
{
    const QWidget* f = focusedWidget_;
    if (!f || !f->isVisible() || !f->hasFocus())
        return;
    QPen pen(palette().color(QPalette::Highlight), 2.5, Qt::SolidLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The device buttons' and the emblem's ring keeps clear of their shape;
    // the others sit close to the area's edge and are ringed inside their
    // rectangle.
    const bool outside =
        (focused_ >= 0 && f == focusButtons_[static_cast<size_t>(focused_)]) || f == webFocus_;
    // Device buttons and the emblem get a ring 3 px outside their box; the others are ringed 1.5
    // px inside it.
    const QRectF r = QRectF(f->geometry()).adjusted(-3, -3, 3, 3);
    p.drawRoundedRect(outside ? r : QRectF(f->geometry()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
}

void PictureView::drawTransferOverlays(QPainter& p)
{
    const cvk::CMainController& c = host_.controller();
    const bool prompt = c.window().transferMark >= 0 && !wakePrompt_.isEmpty();
    const bool busy = busyShown_ && c.device().busy;
    // A translucent white veil (alpha 170) dims the area under the busy picture or the prompt.
    if (busy || prompt)
        p.fillRect(QRect(0, 0, cvk::kPictureAreaWidth, kHeight), QColor(255, 255, 255, 170));
    // The prompt asks the user to act; the busy picture would only crowd it.
    if (busy && !prompt)
        cvk::symbols::drawBusyPicture(p, QRectF(qrect(cvk::kBusyPictureRect)));
    // The wake frame and the prompt belong to a running transfer only.
    if (c.window().transferMark < 0)
        return;
    if (wakeFrame_ >= 0) {
        const QRect r = qrect(cvk::wakeFrameRect(kHeight));
        p.fillRect(r, Qt::white);
        // The frame number wraps around the animation's frame count.
        cvk::symbols::drawWakeFrame(p, QRectF(r), wakeFrame_ % cvk::symbols::kWakeFrames);
    }
    if (!wakePrompt_.isEmpty()) {
        cvk::symbols::drawPromptHand(p, QRectF(qrect(cvk::kWakeHandRect)));
        cvk::symbols::drawPromptArrows(p, QRectF(qrect(cvk::kWakeArrowsRect)));
        p.setFont(promptFont());
        // The bright flag switches the prompt between full red and dark red.
        p.setPen(wakeBright_ ? QColor(255, 0, 0) : QColor(128, 0, 0));
        p.drawText(qrect(cvk::wakePromptTextRect(kHeight)), Qt::AlignCenter | Qt::TextWordWrap, wakePrompt_);
    }
}
