// The window from the keyboard alone and as screen readers see it: the Tab
// order from the device picture, the slider rows' keys against the same
// drag with the pointer, Enter and Space on push buttons, the profile row's
// menu from the menu keys, the roles and states of the stand-ins, and
// About's Enter on its update button.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "app/picture_area.h"
#include "config/catalogue.h"
#include "config/config_model.h"
#include "config/pointer_settings.h"
#include "device/model_views.h"
#include "texts/text_ids.h"
#include "texts/texts.h"
#include "ui/about_dlg.h"
#include "ui/corvane_dlg.h"
#include "ui/function_menu.h"
#include "ui/picture_view.h"
#include "window_rig.h"

namespace {

constexpr int kCursorSpeed = 19;

QString nameOf(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

QAccessible::Role roleOf(QObject* o)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
    return a ? a->role() : QAccessible::NoRole;
}

// The window with the keyboard focus where it starts.
void activate(WindowRig& rig)
{
    // Both calls are made so Qt treats the dialog as the active window and gives its focus widget
    // the focus; settle lets the resulting focus events run before any test reads focused().
    rig.dlg->activateWindow();
    QApplication::setActiveWindow(rig.dlg.get());
    rig.settle();
}

// The application-wide focus widget, which is null while none of the application's windows is
// active.
QWidget* focused() { return QApplication::focusWidget(); }

// Sends one key click to whatever holds the focus, so each key lands where the Tab chain or
// setFocus left it, not on the window.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A fatal assertion inside this void helper returns only from the helper; the calling test
    // carries on but is marked failed.
    ASSERT_NE(focused(), nullptr);
    QTest::keyClick(focused(), static_cast<Qt::Key>(key), modifiers);
}

// Runs `action`, which may open a modal dialog or a popup; whatever opens
// is recorded by its class and closed, so the test goes on.
std::vector<std::string> closingWhatOpens(const std::function<void()>& action)
{
    // Every opened widget adds its class name, and each menu also adds its action texts indented
    // by two spaces; the profile-menu test compares against exactly that shape.
    std::vector<std::string> opened;
    QTimer look;
    look.setInterval(5);
    // The timer fires only while an event loop runs: either a modal exec started by the action, or
    // the processEvents rounds below.
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activePopupWidget();
        // Popups are checked before modal widgets, so a menu opened over a dialog is recorded and
        // closed first.
        if (!w)
            w = QApplication::activeModalWidget();
        if (!w)
            return;
        opened.emplace_back(w->metaObject()->className());
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            for (QAction* a : menu->actions())
                opened.push_back("  " + a->text().toStdString());
        }
        // Closing ends the popup or the modal exec, so the action can return and the test goes on.
        w->close();
    });
    look.start();
    action();
    // Up to 20 rounds of event processing after the action returns, so a popup or dialog shown
    // without blocking is still caught.
    for (int i = 0; i < 20 && look.isActive(); ++i)
        QApplication::processEvents();
    return opened;
}

TEST(KeyboardAccess, TabStartsAtThePictureAndReachesEveryControl)
{
    WindowRig rig({"cindel"});
    activate(rig);
    QWidget* start = focused();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->parentWidget(), &rig.view()) << "the focus starts on the picture";
    EXPECT_EQ(nameOf(start), QString::fromStdString(cvk::text(cvk::kTxtPadName)));
    // Taking the focus at start must not light the band; hovered stays at kItemNone.
    EXPECT_EQ(rig.view().hovered(), cvk::kItemNone) << "the start's focus leaves the band alone";

    std::vector<QWidget*> cycle{start};
    // At most 60 Tabs, so a chain that never comes back to the start still ends; the loop stops as
    // soon as the focus is back on the start.
    for (int n = 0; n < 60; ++n) {
        press(Qt::Key_Tab);
        rig.settle();
        if (focused() == start)
            break;
        cycle.push_back(focused());
    }
    ASSERT_EQ(focused(), start) << "Tab comes round to the picture";
    // The picture's stand-ins come first, in a row, then the window's controls.
    size_t pictureParts = 0;
    while (pictureParts < cycle.size() && cycle[pictureParts]->parentWidget() == &rig.view())
        ++pictureParts;
    for (size_t n = pictureParts; n < cycle.size(); ++n)
        EXPECT_NE(cycle[n]->parentWidget(), &rig.view()) << nameOf(cycle[n]).toStdString();
    // Every control the user sees and may use is on the way.
    for (QWidget* w : rig.dlg->findChildren<QWidget*>()) {
        // Skips widgets that cannot take Tab focus, hand their focus to a proxy, or belong to
        // another window; any other visible, enabled widget must be in the cycle.
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() ||
            w->window() != rig.dlg.get())
            continue;
        EXPECT_NE(std::find(cycle.begin(), cycle.end(), w), cycle.end())
            << w->metaObject()->className() << " " << nameOf(w).toStdString();
    }
    // The cursor-speed slider, its spots and the settings toggle are there.
    std::vector<QString> names;
    for (QWidget* w : cycle)
        names.push_back(nameOf(w));
    // The '&' mnemonic markers are removed from the texts because the accessible names are
    // compared without them.
    for (int id : {cvk::kTxtPointerSettingsToggle, cvk::kTxtCursorSpeedTitle, cvk::kTxtDecreaseSpeed,
                   cvk::kTxtIncreaseSpeed, cvk::kTxtProfileFilesMenu})
        EXPECT_NE(std::find(names.begin(), names.end(), QString::fromStdString(cvk::text(id)).remove('&')),
                  names.end())
            << cvk::text(id);
}

// The older pads' emblem is a link: Tab reaches it, the band says where it
// leads, Enter opens it; the newer pads have none to reach.
TEST(KeyboardAccess, EmblemLinkFromTheKeyboard)
{
    const QString name = QString::fromStdString(cvk::text(cvk::kTxtVisitWebSite));
    // Checks the focus before each Tab, so the start widget itself can match; returns null once
    // the cycle wraps or after 60 presses.
    auto reachable = [&](WindowRig& rig) -> QWidget* {
        activate(rig);
        QWidget* start = focused();
        for (int n = 0; n < 60; ++n) {
            if (focused() && nameOf(focused()) == name)
                return focused();
            press(Qt::Key_Tab);
            rig.settle();
            if (focused() == start)
                break;
        }
        return nullptr;
    };
    WindowRig arvel({"arvel"});
    QWidget* link = reachable(arvel);
    ASSERT_NE(link, nullptr) << "Tab reaches the emblem";
    EXPECT_EQ(link->parentWidget(), &arvel.view());
    EXPECT_EQ(roleOf(link), QAccessible::Button);
    // Keyboard focus on the emblem sets the band to kItemWebSite, just as hovering it with the
    // pointer would.
    EXPECT_EQ(arvel.view().hovered(), cvk::kItemWebSite) << "the band tells what it does";
    // Enter is judged by the single line it writes to stderr, naming the maker's address.
    EXPECT_EQ(stderrDuring([&] { press(Qt::Key_Return); }),
              std::string("cvkeys: would open ") + cvk::kMakerWebAddress + "\n");
    // No function menu opens, so Enter on the link does not fall through to a pad's menu.
    EXPECT_EQ(arvel.dlg->functionMenu(), nullptr);

    WindowRig dorrin({"dorrin"});
    EXPECT_EQ(reachable(dorrin), nullptr);
}

// A key on a slider row stores and sends exactly what dragging its knob to
// the same place does.
struct SliderKeyCase {
    // Used as the generated test name, so it keeps to letters, digits and underscores.
    const char* name;
    // Whether the settings view is opened before the key is pressed.
    bool openView;
    int row;
    int key;
    cvk::SliderKey rule;  // what the core makes of the key
};

class SliderFromKeys : public ::testing::TestWithParam<SliderKeyCase> {};

TEST_P(SliderFromKeys, StoreAndSendAsTheDragDoes)
{
    const SliderKeyCase& c = GetParam();
    // Two identical windows, one driven by the key and one by a pointer drag, so their stored
    // blocks and bus transcripts can be compared.
    WindowRig keys({"cindel"});
    WindowRig mouse({"cindel"});
    for (WindowRig* rig : {&keys, &mouse}) {
        if (c.openView)
            rig->click(rig->view().settingsToggleRect().center());
        // The transcripts are cleared after the toggle, so only the slider's traffic is compared.
        rig->bus.transcript().clear();
    }
    activate(keys);
    QWidget* slider = nullptr;
    // A row with a title text id uses its translated text; otherwise it uses its literal title.
    // '&' is removed to match the accessible name.
    const QString title = QString::fromStdString(cvk::sliderRow(c.row).titleTextId >= 0
                                                     ? cvk::text(cvk::sliderRow(c.row).titleTextId)
                                                     : cvk::sliderRow(c.row).title)
                              .remove('&');
    for (QWidget* w : keys.view().focusChain())
        if (w->isVisible() && roleOf(w) == QAccessible::Slider && nameOf(w) == title)
            slider = w;
    ASSERT_NE(slider, nullptr) << title.toStdString();
    slider->setFocus(Qt::TabFocusReason);
    const auto before = keys.core().config().block;
    // The x where a drag must drop the knob to do what the key's rule does; the case needs a
    // value, i.e. the key must be able to move the knob from where it starts.
    const std::optional<int> dropAt =
        cvk::keyDropX(c.row, keys.core().config(), c.rule, keys.core().device().commandFamily());
    ASSERT_TRUE(dropAt) << "the case starts where the key can move the knob";
    press(c.key);
    keys.settle();
    const auto after = keys.core().config().block;
    ASSERT_NE(before, after) << "the key moved the knob";

    const cvk::SliderGeometry g = cvk::sliderGeometry(c.row, c.openView);
    // Drags from the knob's current x to the computed drop x, both at the knob's y, so pointer and
    // key aim at the same place.
    mouse.drag(QPoint(cvk::knobX(c.row, mouse.core().config()), g.knobY), QPoint(*dropAt, g.knobY));
    EXPECT_EQ(mouse.core().config().block, after);
    // Only the "out" lines are compared: what is sent to the device must match byte for byte.
    EXPECT_EQ(mouse.bus.transcript().text({"out"}), keys.bus.transcript().text({"out"}));
    // The stand-in tells the new value.
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(slider)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), cvk::sliderScale(c.row, keys.core().config()).value);
}

// One case per key rule. The last four cases open the settings view, covering its rows as well as
// the speed row of the closed window.
INSTANTIATE_TEST_SUITE_P(
    Rows, SliderFromKeys,
    ::testing::Values(
        SliderKeyCase{"speed_right", false, cvk::kRowCursorSpeed, Qt::Key_Right, cvk::SliderKey::StepUp},
        SliderKeyCase{"speed_down", false, cvk::kRowCursorSpeed, Qt::Key_Down, cvk::SliderKey::StepDown},
        SliderKeyCase{"speed_page_up", false, cvk::kRowCursorSpeed, Qt::Key_PageUp, cvk::SliderKey::PageUp},
        SliderKeyCase{"speed_home", false, cvk::kRowCursorSpeed, Qt::Key_Home, cvk::SliderKey::First},
        SliderKeyCase{"open_speed_left", true, cvk::kRowCursorSpeed, Qt::Key_Left, cvk::SliderKey::StepDown},
        SliderKeyCase{"acceleration_down", true, cvk::kRowScrollAcceleration, Qt::Key_Down,
                      cvk::SliderKey::StepDown},
        SliderKeyCase{"scroll_speed_page_down", true, cvk::kRowScrollSpeed, Qt::Key_PageDown,
                      cvk::SliderKey::PageDown},
        SliderKeyCase{"polling_home", true, cvk::kRowPollingInterval, Qt::Key_Home, cvk::SliderKey::First}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(KeyboardAccess, SpotsAndToggleAnswerEnterAndSpace)
{
    WindowRig rig({"cindel"});
    activate(rig);
    auto standIn = [&](int id) -> QWidget* {
        for (QWidget* w : rig.view().focusChain())
            if (w->isVisible() && nameOf(w) == QString::fromStdString(cvk::text(id)))
                return w;
        return nullptr;
    };
    const int speed = rig.core().config().block[kCursorSpeed];
    // The value must be below the maximum so that one step up is possible.
    ASSERT_LT(speed, cvk::kCursorSpeedMax);
    standIn(cvk::kTxtIncreaseSpeed)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(rig.core().config().block[kCursorSpeed], speed + 1);
    standIn(cvk::kTxtDecreaseSpeed)->setFocus(Qt::TabFocusReason);
    // Return and keypad Enter each step down once. With speed 5: Space gives 6, Return 5, keypad
    // Enter 4, which is speed - 1.
    press(Qt::Key_Return);
    // The keypad Enter is sent with KeypadModifier, as a real keypad sends it.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(rig.core().config().block[kCursorSpeed], speed - 1);

    QWidget* toggle = standIn(cvk::kTxtPointerSettingsToggle);
    ASSERT_NE(toggle, nullptr);
    toggle->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    rig.settle();
    EXPECT_TRUE(rig.core().window().settingsViewOpen);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(toggle)->state().checked);
    // The focus must stay on the toggle after the view opens, or the Space below would not reach
    // it.
    ASSERT_EQ(focused(), toggle) << "the toggle keeps the focus in the open view";
    press(Qt::Key_Space);
    rig.settle();
    EXPECT_FALSE(rig.core().window().settingsViewOpen);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(toggle)->state().checked);
}

TEST(KeyboardAccess, BrillPadSwitchFromTheKeyboard)
{
    WindowRig rig({"brill"});
    activate(rig);
    QWidget* padSwitch = nullptr;
    for (QWidget* w : rig.view().focusChain())
        if (w->isVisible() && nameOf(w) == QString::fromStdString(cvk::text(cvk::kTxtPadSwitch)))
            padSwitch = w;
    ASSERT_NE(padSwitch, nullptr);
    EXPECT_EQ(roleOf(padSwitch), QAccessible::PushButton);
    EXPECT_TRUE(rig.view().padSwitchRect().intersects(padSwitch->geometry()));
    // Byte 59 of the block, whatever it holds: Space must change it and Return must bring it back,
    // so the two presses toggle it there and back.
    const uint8_t first = rig.core().config().block[59];
    padSwitch->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    rig.settle();
    EXPECT_NE(rig.core().config().block[59], first);
    ASSERT_EQ(focused(), padSwitch) << "the switch keeps the focus";
    press(Qt::Key_Return);
    rig.settle();
    EXPECT_EQ(rig.core().config().block[59], first);
}

// The focus ring shows where the focus is, close around the control, and
// the area is otherwise drawn as without focus. Writes each to look at.
TEST(KeyboardAccess, FocusRingSitsAroundTheFocusedControl)
{
    WindowRig rig({"cindel"});
    activate(rig);
    // Paints the area into an offscreen image through paintArea, so the plain and ringed pictures
    // come from the same code path.
    auto render = [&] {
        QImage image(rig.view().size(), QImage::Format_RGB32);
        QPainter p(&image);
        rig.view().paintArea(p);
        return image;
    };
    // CVK_PICTURE_PREVIEW_DIR comes from the build; mkpath creates it if it is missing so the
    // saves below can succeed.
    QDir().mkpath(QStringLiteral(CVK_PICTURE_PREVIEW_DIR));
    for (const bool open : {false, true}) {
        // On the second pass the click opens the settings view, and the chain is read again for
        // its controls.
        if (open)
            rig.click(rig.view().settingsToggleRect().center());
        const QList<QWidget*> chain = rig.view().focusChain();
        for (qsizetype index = 0; index < chain.size(); ++index) {
            QWidget* w = chain[index];
            if (!w->isVisible())
                continue;
            rig.dlg->setFocus();
            rig.settle();
            const QImage plain = render();
            w->setFocus(Qt::TabFocusReason);
            rig.settle();
            const QImage ringed = render();
            const QString name = nameOf(w);
            // Every character that is not a letter or digit becomes '-', so "Increase speed" is
            // saved as focus-Increase-speed.png.
            ringed.save(QStringLiteral(CVK_PICTURE_PREVIEW_DIR "/focus-%1.png")
                            .arg(QString(name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                                       QStringLiteral("-"))));
            // The band may show a focused device button's function; the
            // ring itself stays within a few pixels of the control.
            const QRect near = w->geometry().adjusted(-6, -6, 6, 6);
            int changedNear = 0;
            int changedFar = 0;
            for (int y = 0; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x)
                    if (plain.pixel(x, y) != ringed.pixel(x, y))
                        ++(near.contains(x, y) ? changedNear : changedFar);
            // More than 20 changed pixels near the control counts as a visible ring.
            EXPECT_GT(changedNear, 20) << name.toStdString() << " has a visible ring";
            // The first kButtonLimit entries of the chain are device buttons; their focus also
            // changes the band, so the check for far changes is skipped for them.
            const bool deviceButton = index < cvk::kButtonLimit;  // these also light the band
            if (!deviceButton) {
                EXPECT_EQ(changedFar, 0) << name.toStdString();
            }
        }
    }
}

// Enter and Space press the window's push buttons, which Qt leaves to the
// default button alone outside dialogs.
TEST(KeyboardAccess, EnterAndSpacePressPushButtons)
{
    // Each key gets a fresh window, because OK or Cancel may close it partway through the loop.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        WindowRig rig({"cindel"});
        activate(rig);
        for (QAbstractButton* button : rig.dlg->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->isEnabled() || button->parentWidget() == &rig.view())
                continue;
            // The window is made active again, because a dialog or popup from the previous button
            // may have taken that away.
            activate(rig);
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            button->setFocus(Qt::TabFocusReason);
            closingWhatOpens([&] { press(key); });
            // Exactly one click: the key must neither be missed nor fire twice.
            EXPECT_EQ(clicked.count(), 1)
                << key << " " << button->text().toStdString() << " " << nameOf(button).toStdString();
            if (!rig.dlg->isVisible())
                break;  // OK and Cancel end the window
        }
    }
}

TEST(KeyboardAccess, MenuKeysAndTheButtonOpenTheProfileMenu)
{
    WindowRig rig({"cindel"});
    activate(rig);
    // The recording closingWhatOpens makes for the profile menu: the popup's class, then its two
    // actions indented.
    const std::vector<std::string> menu{"QMenu", "  Export profiles...", "  Import profiles..."};
    QToolButton* button = rig.dlg->profileFilesButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(closingWhatOpens([&] { button->click(); }), menu);
    QComboBox* selector = rig.dlg->findChild<QComboBox*>();
    ASSERT_NE(selector, nullptr);
    struct Keys {
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // Both the Menu key and Shift+F10 must open the menu, from the profile selector as well as
    // from its button.
    for (QWidget* from : {static_cast<QWidget*>(selector), static_cast<QWidget*>(button)})
        for (const Keys k : {Keys{Qt::Key_Menu, Qt::NoModifier}, Keys{Qt::Key_F10, Qt::ShiftModifier}}) {
            from->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(closingWhatOpens([&] { press(k.key, k.modifiers); }), menu)
                << from->metaObject()->className() << " " << k.key;
        }
    // Elsewhere the menu keys leave the profile menu alone.
    rig.view().focusChain().front()->setFocus(Qt::TabFocusReason);
    // Closes a menu on the rig's side before pressing, so anything recorded below comes from the
    // key alone.
    rig.closeMenu();
    const std::vector<std::string> fromPicture =
        closingWhatOpens([&] { press(Qt::Key_F10, Qt::ShiftModifier); });
    // Empty means neither a popup nor a modal dialog opened.
    EXPECT_TRUE(fromPicture.empty());
}

TEST(KeyboardAccess, TabbingAwayFromThePictureClearsTheBand)
{
    WindowRig rig({"dorrin"});
    activate(rig);
    // The pointer rests on an empty part of the picture.
    QTest::mouseMove(&rig.view(), QPoint(5, 5));
    ASSERT_EQ(rig.view().itemAt(QPoint(5, 5)), cvk::kItemNone);
    QWidget* button2 = rig.view().focusChain().at(2);
    button2->setFocus(Qt::TabFocusReason);
    rig.settle();
    // Focusing chain entry 2 makes the band show item 2, so keyboard focus drives the band like
    // hovering does.
    ASSERT_EQ(rig.view().hovered(), 2);
    for (int n = 0; n < 20 && focused()->parentWidget() == &rig.view(); ++n)
        press(Qt::Key_Tab);
    rig.settle();
    ASSERT_NE(focused()->parentWidget(), &rig.view());
    // Once the focus leaves the picture, the band and the focused button are both reset.
    EXPECT_EQ(rig.view().hovered(), cvk::kItemNone);
    EXPECT_EQ(rig.view().focusedButton(), -1);
}

TEST(KeyboardAccess, RolesAndStatesForScreenReaders)
{
    WindowRig rig({"cindel"});
    activate(rig);
    EXPECT_EQ(roleOf(rig.dlg.get()), QAccessible::Dialog);
    QWidget* pad = rig.view().focusChain().front();
    ASSERT_EQ(focused(), pad);
    EXPECT_EQ(roleOf(pad), QAccessible::PushButton);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(pad)->text(QAccessible::Description).isEmpty());

    // The function menu's rows are menu items; the current function is checked.
    press(Qt::Key_Return);
    rig.settle();
    FunctionMenu* menu = rig.dlg->functionMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(nameOf(menu), QString::fromStdString(cvk::text(cvk::kTxtPadFunctions)));
    // Builds the menu model from the core's device and config, so the expected rows and ticks come
    // from the same model the window shows.
    const std::optional<cvk::MenuContext> context =
        cvk::menuFor(rig.core().device(), rig.core().config(), 0, false);
    ASSERT_TRUE(context);
    int rows = 0;
    int ticked = 0;
    for (const cvk::MenuItem& item : cvk::buildMenu(*context)) {
        // Separators are not rows in the menu and have no accessible item to check.
        if (item.separator)
            continue;
        QWidget* row = menu->row(QString::fromStdString(item.text));
        ASSERT_NE(row, nullptr) << item.text;
        EXPECT_EQ(roleOf(row), QAccessible::MenuItem) << item.text;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->state().checked, item.ticked) << item.text;
        ++rows;
        ticked += item.ticked ? 1 : 0;
    }
    // At least four real rows, so the check does not pass on a nearly empty menu.
    EXPECT_GT(rows, 3);
    EXPECT_GT(ticked, 0) << "the pad's current function is ticked";
    rig.closeMenu();
}

// About's Enter on "Update firmware..." starts the update instead of the
// dialog's default, Close.
TEST(KeyboardAccess, AboutEnterOnUpdateFirmwareOpensTheUpdate)
{
    for (const int key : {Qt::Key_Return, Qt::Key_Space}) {
        AboutFacts facts;
        facts.deviceName = "Corvane Dorrin";
        // The update callback only reports 1; the test counts how often a firmware file is asked
        // for.
        CAboutCVDlg about(facts, nullptr, [](const std::string&, cvk::service::IUpdateLog&) { return 1; });
        int asked = 0;
        // Returns an empty choice, and the dialog is then expected to stay open.
        about.chooseFirmwareFile = [&asked] {
            ++asked;
            return QString();
        };
        about.show();
        QApplication::setActiveWindow(&about);
        about.updateButton()->setFocus(Qt::TabFocusReason);
        // The key is sent to the update button itself, where it must count as that button's press
        // and not as the dialog's default, Close.
        QTest::keyClick(about.updateButton(), static_cast<Qt::Key>(key));
        EXPECT_EQ(asked, 1) << key;
        EXPECT_TRUE(about.isVisible()) << key;
        // Enter elsewhere still closes it.
        if (key == Qt::Key_Return) {
            // With the focus on the tabs, Return goes to the default button, closing the dialog as
            // accepted.
            about.tabs()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(about.tabs(), Qt::Key_Return);
            EXPECT_FALSE(about.isVisible());
            EXPECT_EQ(about.result(), QDialog::Accepted);
        }
    }
}

}  // namespace
