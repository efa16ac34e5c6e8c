// A model the program does not ship, given by its records alone
// (made_up_model.h): the window shows its seven buttons, their menus
// assign, and Apply writes the assignments where its layout keeps them.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "app/picture_area.h"
#include "config/catalogue.h"
#include "device/model_views.h"
#include "made_up_model.h"
#include "window_rig.h"

namespace {

QPushButton* buttonNamed(CCorvaneDlg& dlg, const QString& text)
{
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    return nullptr;
}

void choose(WindowRig& rig, int button, const std::string& item)
{
    rig.click(rig.at(button));
    FunctionMenu* menu = rig.dlg->functionMenu();
    ASSERT_NE(menu, nullptr) << "button " << button;
    QWidget* row = menu->row(QString::fromStdString(item));
    ASSERT_NE(row, nullptr) << item << " not in " << menu->texts().join(QStringLiteral(" | ")).toStdString();
    QTest::mouseMove(row);
    QTest::mouseClick(row, Qt::LeftButton);
    rig.settle();
}

TEST(MadeUpModel, ItsRecordsAloneMakeItWork)
{
    const cvk::test::MadeUpModel septa;
    WindowRig rig({"septa"});
    ASSERT_EQ(rig.core().device().modelCode, cvk::test::kModelSepta);
    EXPECT_TRUE(rig.dlg->windowTitle().contains(QStringLiteral("Corvane Septa")))
        << rig.dlg->windowTitle().toStdString();

    // The pad and its seven buttons, each hit at its own pixels; no more.
    for (int n = 0; n <= 9; ++n) {
        const std::optional<QPoint> p = rig.view().itemPoint(n);
        EXPECT_EQ(p.has_value(), n <= 7) << "button " << n;
        if (p) {
            EXPECT_EQ(rig.view().itemAt(*p), n);
        }
    }
    std::vector<int> captioned;
    for (const cvk::PictureLabel& label : cvk::pictureLabels(rig.core().device(), PictureView::kHeight,
                                                             cvk::kItemNone, rig.core().window().fadeLevel))
        captioned.push_back(label.button);
    EXPECT_EQ(captioned, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // A function and a shortcut chosen in the menus.
    choose(rig, 6, "Double Click");
    EXPECT_EQ(rig.core().config().block[6], cvk::kFnDoubleClick);
    EXPECT_EQ(rig.view().findChildren<QWidget*>().at(6)->accessibleDescription(),
              QStringLiteral("Double Click"));
    const std::optional<cvk::MenuContext> context =
        cvk::menuFor(rig.core().device(), rig.core().config(), 7, false);
    ASSERT_TRUE(context);
    const std::vector<cvk::MenuItem> menu = cvk::buildMenu(*context);
    const cvk::MenuItem* copy =
        cvk::findMenuItem(menu, cvk::kCmdPresetFirst + cvk::presetRowForKeyWord(0x0106));
    ASSERT_NE(copy, nullptr) << "Ctrl+C among button 7's shortcuts";
    choose(rig, 7, copy->text);
    EXPECT_EQ(rig.core().config().block[7], cvk::kFnKeyboard);

    // Apply writes both to the pad, the shortcut's key word where the
    // seven-button layout keeps it.
    const auto tick = [&rig] { rig.dlg->change([](cvk::CMainController& c) { c.updateFadeAndButtons(); }); };
    tick();
    QPushButton* apply = buttonNamed(*rig.dlg, QStringLiteral("Apply"));
    ASSERT_NE(apply, nullptr);
    ASSERT_TRUE(apply->isEnabled());
    apply->click();
    rig.settle();
    cvk::sim::SimDevice* pad = rig.bus.find(cvk::test::kModelSepta);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->block()[6], cvk::kFnDoubleClick);
    EXPECT_EQ(pad->block()[7], cvk::kFnKeyboard);
    EXPECT_EQ(pad->block()[static_cast<size_t>(cvk::test::kSevenButtons.keyLow(7))], 0x06);
    EXPECT_EQ(pad->block()[static_cast<size_t>(cvk::test::kSevenButtons.keyHigh(7))], 0x01);
    tick();
    EXPECT_FALSE(apply->isEnabled()) << "nothing left to apply";
}

}  // namespace
