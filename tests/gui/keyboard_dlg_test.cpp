// The keyboard-shortcut dialog clicked as a user clicks it: at the centres
// of the drawn keys. Also the labels following a layout change, the cursor,
// the keyboard way through the buttons, and previews for the eye.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display_servers.h"
#include "keys/key_table.h"
#include "platform/keyboard_layout.h"
#include "platform/linux/xkb_layout.h"
#include "test_support.h"
#include "ui/keyboard_dlg.h"
#include "ui/layout_watcher.h"

namespace {

using cvk::KeyDirection;
using cvk::keyIndexOfCode;

// Each key index is looked up once from its code. The codes match the low byte of the key words in
// the cases: 0x04 is A in 0x0504 and 0x05 is B in 0x0105.
const int kLeftCtrl = keyIndexOfCode(cvk::kKeyLeftCtrl);
const int kLeftAlt = keyIndexOfCode(cvk::kKeyLeftAlt);
const int kLeftShift = keyIndexOfCode(cvk::kKeyLeftShift);
const int kWindows = keyIndexOfCode(cvk::kKeyWindows);
const int kKeyA = keyIndexOfCode(0x04);
const int kKeyB = keyIndexOfCode(0x05);
const int kMinus = keyIndexOfCode(0x2D);  // "-" on "us", "+" on "se"

struct Click {
    int index;
    bool lowerPart = false;  // Enter's part below the upper row
};

// One click case: the starting key word, the clicks in order, the keys expected to be selected
// afterwards, and the word OK gives back.
struct ClickCase {
    std::string name;
    // The high byte holds modifier bits and the low byte holds the key code. The cases bear out
    // 0x01 Ctrl, 0x02 Shift, 0x04 Alt and 0x08 Windows, so 0x0504 is Ctrl+Alt+A.
    uint16_t word;
    std::vector<Click> clicks;
    std::set<int> selected;
    // The word OK gives back; nullopt when OK must stay disabled.
    std::optional<uint16_t> result;
};

// gtest prints a failing case through this, by its name instead of its raw bytes.
void PrintTo(const ClickCase& c, std::ostream* out) { *out << c.name; }

// Every key index is asked, so an unexpected extra selection shows up in the comparison, not only
// a missing one.
std::set<int> selectedKeys(const CKeyBoardDlg& dialog)
{
    std::set<int> keys;
    for (int i = 0; i < cvk::kKeyCount; ++i)
        if (dialog.isKeySelected(i))
            keys.insert(i);
    return keys;
}

void clickKey(CKeyBoardDlg& dialog, const Click& click)
{
    // A fatal ASSERT inside this void helper returns only from the helper, so the caller's loop
    // goes on to its next click.
    const QRect r = click.lowerPart ? dialog.keyLowerRect(click.index) : dialog.keyRect(click.index);
    ASSERT_FALSE(r.isNull());
    // QRect::bottom() is the last row inside the rectangle, so bottom() - 4 stays inside it. For a
    // lower rect at y 100 with height 60, bottom is 159 and the click lands at y 155.
    QPoint at = r.center();
    if (click.lowerPart)
        at.setY(r.bottom() - 4);  // below the upper part
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, at);
}

class KeyboardClicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(KeyboardClicks, SelectionAndResult)
{
    const ClickCase& c = GetParam();
    // Every case runs on the "us" layout, so the key positions and labels stay the same from run
    // to run.
    CKeyBoardDlg dialog(c.word, &cvk::test::namedLayout("us"));
    dialog.show();
    for (const Click& click : c.clicks)
        clickKey(dialog, click);
    EXPECT_EQ(selectedKeys(dialog), c.selected);
    // OK is enabled exactly when the case expects a result; an empty selection must leave it
    // disabled.
    EXPECT_EQ(dialog.okButton()->isEnabled(), c.result.has_value());

    // OK is clicked even when disabled. A disabled button takes no click, so the dialog is not
    // accepted and keyWord stays the starting word.
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    if (c.result) {
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.keyWord(), *c.result);
    } else {
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.keyWord(), c.word);
    }
}

const int kEnter = cvk::kEnterKeyIndex;

// The cases trace the selection rules. A first click on an unselected key drops the preselection
// (B gives 0x0005), and a first click on a selected key deselects only that key (A gives 0x0500).
// After that, modifiers add, and a second ordinary key replaces the first (Ctrl, A, B gives
// 0x0105). The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    KeyboardDialog, KeyboardClicks,
    ::testing::Values(
        ClickCase{"CtrlAltAPreselected", 0x0504, {}, {kLeftCtrl, kLeftAlt, kKeyA}, 0x0504},
        ClickCase{"FirstClickOnBStartsAfresh", 0x0504, {{kKeyB}}, {kKeyB}, 0x0005},
        ClickCase{"FirstClickOnADeselectsOnlyA", 0x0504, {{kKeyA}}, {kLeftCtrl, kLeftAlt}, 0x0500},
        ClickCase{"ModifierAfterTheFirstClickKeepsTheRest",
                  0x0504,
                  {{kKeyA}, {kLeftShift}},
                  {kLeftCtrl, kLeftAlt, kLeftShift},
                  0x0700},
        ClickCase{"SecondOrdinaryKeyReplacesTheFirst",
                  0,
                  {{kLeftCtrl}, {kKeyA}, {kKeyB}},
                  {kLeftCtrl, kKeyB},
                  0x0105},
        ClickCase{"EnterLowerPartSelectsEnter", 0, {{kEnter, true}}, {kEnter}, 0x0028},
        ClickCase{"EnterLowerPartDeselectsEnter", 0, {{kEnter, true}, {kEnter, true}}, {}, std::nullopt},
        ClickCase{"NothingSelectedKeepsOkDisabled", 0, {}, {}, std::nullopt},
        ClickCase{"CtrlAltAlone", 0, {{kLeftCtrl}, {kLeftAlt}}, {kLeftCtrl, kLeftAlt}, 0x0500},
        ClickCase{"RightWindowsBitLightsTheWindowsKey", 0x8000, {}, {kWindows}, 0x0800}),
    [](const ::testing::TestParamInfo<ClickCase>& param) { return param.param.name; });

TEST(KeyboardDialog, ClickBesideTheKeysChangesNothing)
{
    CKeyBoardDlg dialog(0x0504, &cvk::test::namedLayout("us"));
    dialog.show();
    // The gap between the function-key groups, and the button row.
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(240, 20));
    QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(20, cvk::kKeyboardHeight + 10));
    EXPECT_EQ(selectedKeys(dialog), (std::set<int>{kLeftCtrl, kLeftAlt, kKeyA}));
    // Still fresh: the next click on an unselected key starts anew.
    clickKey(dialog, {kKeyB});
    EXPECT_EQ(selectedKeys(dialog), std::set<int>{kKeyB});
}

TEST(KeyboardDialog, HandCursorOnlyOverKeys)
{
    CKeyBoardDlg dialog(0, &cvk::test::namedLayout("us"));
    dialog.show();
    // A point just inside the bottom-left corner of Enter's lower part. The hand cursor must show
    // over that part too, not only over the upper rectangle.
    QTest::mouseMove(&dialog, dialog.keyLowerRect(kEnter).bottomLeft() + QPoint(2, -2));
    EXPECT_EQ(dialog.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&dialog, QPoint(240, 20));
    EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
}

TEST(KeyboardDialog, EscapeCancelsAndKeepsTheWord)
{
    CKeyBoardDlg dialog(0x0504, &cvk::test::namedLayout("us"));
    dialog.show();
    // Clicking B changes the selection, but Escape rejects, so keyWord still gives the starting
    // 0x0504.
    clickKey(dialog, {kKeyB});
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.keyWord(), 0x0504);
}

TEST(KeyboardDialog, TabReachesOkAndCancel)
{
    CKeyBoardDlg dialog(0x0504, &cvk::test::namedLayout("us"));
    dialog.show();
    // Activating the window gives focus to a widget inside it, so the Tab presses go where a
    // user's would.
    QApplication::setActiveWindow(&dialog);
    std::set<QWidget*> reached;
    // Four Tab presses go to whatever holds focus, or to the dialog when nothing does. Every
    // widget reached is collected, so the buttons may come in any order.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    EXPECT_TRUE(reached.count(dialog.okButton()));
    EXPECT_TRUE(reached.count(dialog.cancelButton()));
}

// A layout the test switches, as the user switches the input language.
class SwitchingLayout : public cvk::IKeyboardLayout {
public:
    // Every query is forwarded to the layout now active. switchTo changes that layout and raises a
    // flag; refresh reports the flag once and clears it through std::exchange, so a second refresh
    // returns false until the next switch.
    explicit SwitchingLayout(cvk::IKeyboardLayout& first) : active_(&first) {}
    void switchTo(cvk::IKeyboardLayout& next)
    {
        active_ = &next;
        changed_ = true;
    }
    std::optional<cvk::KeyStroke> strokeForChar(char32_t c) override { return active_->strokeForChar(c); }
    std::optional<char32_t> charForStroke(int scanCode, int shiftState) override
    {
        return active_->charForStroke(scanCode, shiftState);
    }
    std::string name() const override { return active_->name(); }
    bool refresh() override { return std::exchange(changed_, false); }

private:
    // Not owned. The layouts from namedLayout are references that must outlive this object.
    cvk::IKeyboardLayout* active_;
    bool changed_ = false;
};

// Grabs only the pixels inside one key's rectangle, so two dialogs can be compared key by key.
QImage keyImage(CKeyBoardDlg& dialog, int index) { return dialog.grab(dialog.keyRect(index)).toImage(); }

TEST(KeyboardDialog, LabelsFollowALayoutChange)
{
    cvk::IKeyboardLayout& us = cvk::test::namedLayout("us");
    cvk::IKeyboardLayout& se = cvk::test::namedLayout("se");
    CKeyBoardDlg swedish(0, &se);
    // The reference picture of the minus key comes from a dialog built directly on "se".
    const QImage seMinus = keyImage(swedish, kMinus);

    SwitchingLayout layout(us);
    CKeyBoardDlg dialog(0, &layout);
    const QImage usMinus = keyImage(dialog, kMinus);
    // The two layouts must label this key differently. Otherwise the later checks could pass
    // without any redraw.
    ASSERT_NE(usMinus, seMinus);

    layout.switchTo(se);
    EXPECT_EQ(keyImage(dialog, kMinus), usMinus) << "no redraw before the window hears of the change";
    QEvent change(QEvent::KeyboardLayoutChange);
    // sendEvent delivers the event synchronously. The dialog refreshes its layout and redraws
    // before the next grab, which must already show the "se" label.
    QApplication::sendEvent(&dialog, &change);
    EXPECT_EQ(keyImage(dialog, kMinus), seMinus);
    // Keys the layouts agree on look the same as before.
    EXPECT_EQ(keyImage(dialog, kKeyA), keyImage(swedish, kKeyA));
}

TEST(KeyboardDialog, SelectedKeysLookDifferent)
{
    CKeyBoardDlg selected(0x0504, &cvk::test::namedLayout("us"));
    CKeyBoardDlg plain(0, &cvk::test::namedLayout("us"));
    // Only the keys of 0x0504 (Ctrl, Alt and A) may look different from the same keys in a dialog
    // with no selection.
    for (int index : {kLeftCtrl, kLeftAlt, kKeyA})
        EXPECT_NE(keyImage(selected, index), keyImage(plain, index)) << index;
    EXPECT_EQ(keyImage(selected, kKeyB), keyImage(plain, kKeyB));
}

// A key of the real keyboard as the window system reports it: the xkb
// keycode (evdev number + 8) as the native scan code.
void realKey(CKeyBoardDlg& dialog, QEvent::Type type, Qt::Key key, quint32 xkbKeycode)
{
    // The xkb keycode travels as the event's native scan code; native modifiers and the native
    // virtual key are left at 0. The event goes to the picture widget, which takes the key input.
    QKeyEvent event(type, key, Qt::NoModifier, xkbKeycode, 0, 0);
    QApplication::sendEvent(dialog.picture(), &event);
}

// The xkb keycodes of the keys the tests press, each one the evdev number plus 8, as described
// above realKey.
constexpr quint32 kXkbLeftCtrl = 37;
constexpr quint32 kXkbLeftShift = 50;
constexpr quint32 kXkbLeftAlt = 64;
constexpr quint32 kXkbT = 28;
constexpr quint32 kXkbA = 38;

TEST(KeyboardDialog, RealKeyPressesSelectExactlyThoseKeysAndReturnTakesThem)
{
    CKeyBoardDlg dialog(0x0504, &cvk::test::namedLayout("us"));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog.picture()) << "key presses go to the drawing";

    // 0x17 is the code of T. It matches the low byte of the 0x0317 that is expected at the end.
    const int kKeyT = keyIndexOfCode(0x17);
    realKey(dialog, QEvent::KeyPress, Qt::Key_Control, kXkbLeftCtrl);
    realKey(dialog, QEvent::KeyPress, Qt::Key_Shift, kXkbLeftShift);
    realKey(dialog, QEvent::KeyPress, Qt::Key_T, kXkbT);
    EXPECT_EQ(selectedKeys(dialog), (std::set<int>{kLeftCtrl, kLeftShift, kKeyT}));
    // An auto-repeated press changes nothing.
    {
        // The autorepeat flag is set, and the modifiers are those a held Ctrl+Shift would report.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, kXkbT, 0, 0,
                         QString(), true);
        QApplication::sendEvent(dialog.picture(), &repeat);
    }
    // Keys are released in the reverse order of their presses, as fingers would lift them.
    for (auto [key, code] :
         {std::pair{Qt::Key_T, kXkbT}, {Qt::Key_Shift, kXkbLeftShift}, {Qt::Key_Control, kXkbLeftCtrl}})
        realKey(dialog, QEvent::KeyRelease, key, code);
    EXPECT_EQ(selectedKeys(dialog), (std::set<int>{kLeftCtrl, kLeftShift, kKeyT})) << "releasing keeps them";

    // The next combination starts afresh.
    realKey(dialog, QEvent::KeyPress, Qt::Key_Alt, kXkbLeftAlt);
    realKey(dialog, QEvent::KeyPress, Qt::Key_A, kXkbA);
    EXPECT_EQ(selectedKeys(dialog), (std::set<int>{kLeftAlt, kKeyA}));
    realKey(dialog, QEvent::KeyRelease, Qt::Key_A, kXkbA);
    realKey(dialog, QEvent::KeyRelease, Qt::Key_Alt, kXkbLeftAlt);
    // After Alt+A, Ctrl+Shift+T starts afresh again, leaving Ctrl, Shift and T. That gives a high
    // byte of 0x01|0x02 = 0x03 and a low byte of 0x17, so 0x0317.
    realKey(dialog, QEvent::KeyPress, Qt::Key_Control, kXkbLeftCtrl);
    realKey(dialog, QEvent::KeyPress, Qt::Key_Shift, kXkbLeftShift);
    realKey(dialog, QEvent::KeyPress, Qt::Key_T, kXkbT);
    realKey(dialog, QEvent::KeyRelease, Qt::Key_T, kXkbT);
    realKey(dialog, QEvent::KeyRelease, Qt::Key_Shift, kXkbLeftShift);
    realKey(dialog, QEvent::KeyRelease, Qt::Key_Control, kXkbLeftCtrl);

    // Return on the picture accepts, as OK does, because a selection exists.
    QTest::keyClick(dialog.picture(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.keyWord(), 0x0317);
}

TEST(KeyboardDialog, ReturnWaitsForASelection)
{
    CKeyBoardDlg dialog(0, &cvk::test::namedLayout("us"));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // With nothing selected, Return does not close the dialog.
    QTest::keyClick(dialog.picture(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "OK is disabled while nothing is selected";
    realKey(dialog, QEvent::KeyPress, Qt::Key_A, kXkbA);
    realKey(dialog, QEvent::KeyRelease, Qt::Key_A, kXkbA);
    QTest::keyClick(dialog.picture(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A with no modifier held gives a high byte of zero, so 0x0004.
    EXPECT_EQ(dialog.keyWord(), 0x0004);
}

TEST(KeyboardDialog, ArrowsMoveTheFocusAndSpaceToggles)
{
    CKeyBoardDlg dialog(0x0504, &cvk::test::namedLayout("us"));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(dialog.focusKey(), kKeyA) << "the focus starts on the first selected key";
    // The unfocused picture of B is taken before moving. The later grab can then show the focus
    // mark as a difference.
    const QImage unfocused = dialog.grab(dialog.keyRect(kKeyB)).toImage();
    for (Qt::Key k :
         {Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right})
        QTest::keyClick(dialog.picture(), k);
    EXPECT_EQ(dialog.focusKey(), kKeyB);
    EXPECT_NE(dialog.grab(dialog.keyRect(kKeyB)).toImage(), unfocused) << "the focused key is marked";
    EXPECT_EQ(selectedKeys(dialog), (std::set<int>{kLeftCtrl, kLeftAlt, kKeyA})) << "moving selects nothing";

    // The first toggle starts afresh, as a first click does.
    QTest::keyClick(dialog.picture(), Qt::Key_Space);
    EXPECT_EQ(selectedKeys(dialog), std::set<int>{kKeyB});
    // The second Space deselects B, leaving nothing selected, so OK turns disabled; Escape then
    // rejects.
    QTest::keyClick(dialog.picture(), Qt::Key_Space);
    EXPECT_EQ(selectedKeys(dialog), std::set<int>{});
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    QTest::keyClick(dialog.picture(), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(KeyboardDialog, EveryKeyHasAnAccessibleName)
{
    // The "se" layout makes the key with code 0x2F take the name of its character, checked below.
    CKeyBoardDlg dialog(0x0504, &cvk::test::namedLayout("se"));
    dialog.show();
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(dialog.picture());
    ASSERT_NE(picture, nullptr);
    // There is one accessible child per key index, in index order, as the indexOfChild check
    // confirms.
    ASSERT_EQ(picture->childCount(), cvk::kKeyCount);
    std::set<QString> names;
    for (int i = 0; i < cvk::kKeyCount; ++i) {
        QAccessibleInterface* key = picture->child(i);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(picture->indexOfChild(key), i);
        // Each key is a checkbox whose checked state must match the dialog's selection.
        EXPECT_EQ(key->role(), QAccessible::CheckBox);
        EXPECT_FALSE(key->text(QAccessible::Name).isEmpty()) << i;
        EXPECT_EQ(key->state().checked, dialog.isKeySelected(i)) << i;
        names.insert(key->text(QAccessible::Name));
    }
    EXPECT_EQ(picture->child(kLeftCtrl)->text(QAccessible::Name), QStringLiteral("Left Ctrl"));
    EXPECT_EQ(picture->child(keyIndexOfCode(0x2F))->text(QAccessible::Name), QStringLiteral("\u00e5"));
    EXPECT_EQ(picture->child(keyIndexOfCode(0x4B))->text(QAccessible::Name), QStringLiteral("Page Up"));
    EXPECT_EQ(picture->child(keyIndexOfCode(0x5F))->text(QAccessible::Name), QStringLiteral("Keypad 7"));
    // The set drops duplicate names, so its size equals kKeyCount only if every name differs.
    EXPECT_EQ(names.size(), static_cast<size_t>(cvk::kKeyCount)) << "no two keys sound alike";
}

// Under a virtual X server: the dialog's labels follow setxkbmap and a
// switch of group while it is open.
TEST(KeyboardDialog, LabelsFollowTheXServersLayoutWhileOpen)
{
    cvk::test::XvfbServer x;
    CVK_NEED_XVFB(x);
    ASSERT_TRUE(x.setLayout("us"));
    cvk::SessionLayoutSources sources = cvk::isolatedLayoutSources();
    // The live layout is built on sources that name the virtual server's display.
    sources.x11Display = x.display();
    auto live = cvk::makeSessionKeyboardLayout(sources);
    // The live layout must offer a change descriptor to watch; the watcher is built on that same
    // layout.
    ASSERT_GE(live->changeFd(), 0);
    CLayoutWatcher watcher(live.get());
    CKeyBoardDlg dialog(0, live.get());
    dialog.show();

    // What each layout's keys look like, from dialogs on named layouts.
    auto expected = [](const char* name, int index) {
        // Each call builds and shows a fresh reference dialog on a named layout and grabs one key
        // from it.
        CKeyBoardDlg reference(0, &cvk::test::namedLayout(name));
        reference.show();
        return keyImage(reference, index);
    };
    const int kSemicolon = keyIndexOfCode(0x33);  // ";" on us, "ö" on se, "ö" on de, "m" on fr
    const int kQ = keyIndexOfCode(0x14);          // "a" on fr
    EXPECT_EQ(keyImage(dialog, kMinus), expected("us", kMinus));
    // The loop ends on "us", so the "se,us" step below is again a real change.
    for (const char* name : {"se", "de", "fr", "us"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(x.setLayout(name));
        const QImage minus = expected(name, kMinus);
        const QImage q = expected(name, kQ);
        // The server's change reaches the dialog asynchronously. qWaitFor polls for up to 10 s
        // until the minus key matches, and the other keys are then checked at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return keyImage(dialog, kMinus) == minus; }, 10000));
        EXPECT_EQ(keyImage(dialog, kQ), q);
        EXPECT_EQ(keyImage(dialog, kSemicolon), expected(name, kSemicolon));
    }

    ASSERT_TRUE(x.setLayout("se,us"));
    const QImage seMinus = expected("se", kMinus);
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyImage(dialog, kMinus) == seMinus; }, 10000));
    // Group 1 of "se,us" is "us", so the minus key and the layout name must both follow it.
    // Locking group 0 brings "se" back.
    ASSERT_TRUE(x.lockGroup(1));
    const QImage usMinus = expected("us", kMinus);
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyImage(dialog, kMinus) == usMinus; }, 10000));
    EXPECT_EQ(live->name(), "us");
    ASSERT_TRUE(x.lockGroup(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyImage(dialog, kMinus) == seMinus; }, 10000));
}

TEST(KeyboardDialog, Previews)
{
    // mkpath also creates any missing parents, and it succeeds when the folder already exists.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(CVK_PICTURE_PREVIEW_DIR)));
    for (const char* name : {"us", "se"}) {
        CKeyBoardDlg dialog(0x0504, &cvk::test::namedLayout(name));
        dialog.show();
        for (double ratio : {1.0, 2.0}) {
            // The pixel size is the dialog size times the ratio. setDevicePixelRatio makes render
            // draw in logical coordinates, so at 2.0 the same picture is drawn at double
            // resolution.
            QImage image(dialog.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            dialog.render(&image);
            const QString file =
                QStringLiteral(CVK_PICTURE_PREVIEW_DIR "/keyboard-%1%2.png")
                    .arg(QString::fromLatin1(name), ratio > 1 ? QStringLiteral("@2x") : QString());
            // The file path goes into the failure message, so a failed save says where it was
            // meant to go.
            EXPECT_TRUE(image.save(file)) << file.toStdString();
        }
    }
}

}  // namespace
