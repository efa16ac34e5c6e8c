#pragma once
// One main window on a simulated bus and a virtual clock, driven as a user
// drives it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPoint>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/corvane_app.h"
#include "platform/memory_settings_store.h"
#include "sim/sim.h"
#include "test_support.h"
#include "ui/corvane_dlg.h"
#include "ui/function_menu.h"
#include "ui/picture_view.h"

// One window on a simulated bus. Messages go to the standard error and
// questions take their safe answer, as in a screenshot run.
// What the unattended window says on the standard error while `action`
// runs: the pages and the boxes it would have opened.
inline std::string stderrDuring(const std::function<void()>& action)
{
    ::testing::internal::CaptureStderr();
    action();
    return ::testing::internal::GetCapturedStderr();
}

class WindowRig {
public:
    // The desktop's mouse settings come from `mouse`; by default a desktop
    // without any, so that no test reads or writes the user's own. With
    // `unattended` false the window's message boxes really open, for a test
    // to answer.
    // `language`: the interface language, read from the program's own
    // language files.
    explicit WindowRig(const std::vector<std::string>& setups, cvk::DesktopMouseSources mouse = {},
                       bool unattended = true, const std::string& language = "ENU")
        : mouseSources(std::move(mouse))
    {
        for (const std::string& setup : setups)
            bus.attach(setup);
        cvk::StartOptions options;
        options.language = language;
        app.startUp(store, options, [](const std::string& preset) { return preset; });
        DlgPorts ports{bus, clock, store, app, &cvk::test::namedLayout("us"), nullptr, unattended};
        ports.desktopMouse = &mouseSources;
        dlg = std::make_unique<CCorvaneDlg>(ports);
        dlg->show();
        dlg->start();
        settle();
        // The labels fade in over the first ticks.
        for (int i = 0; i < 12; ++i)
            dlg->change([](cvk::CMainController& c) { c.updateFadeAndButtons(); });
        bus.transcript().clear();
    }
    ~WindowRig()
    {
        if (FunctionMenu* menu = dlg->functionMenu())
            menu->close();
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    PictureView& view() { return *dlg->pictureView(); }
    const cvk::CMainController& core() const { return dlg->controller(); }
    QPoint at(int item)
    {
        const std::optional<QPoint> p = view().itemPoint(item);
        EXPECT_TRUE(p) << "item " << item << " is not on the picture";
        return p.value_or(QPoint(-1, -1));
    }
    void click(const QPoint& p)
    {
        QTest::mouseMove(&view(), p);
        QTest::mouseClick(&view(), Qt::LeftButton, Qt::NoModifier, p);
        settle();
    }
    void drag(const QPoint& from, const QPoint& to)
    {
        QTest::mouseMove(&view(), from);
        QTest::mousePress(&view(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(&view(), to);
        QTest::mouseRelease(&view(), Qt::LeftButton, Qt::NoModifier, to);
        settle();
    }
    QStringList menuTexts()
    {
        FunctionMenu* menu = dlg->functionMenu();
        return menu ? menu->texts() : QStringList();
    }
    void closeMenu()
    {
        if (FunctionMenu* menu = dlg->functionMenu())
            menu->close();
        settle();
    }

    cvk::DesktopMouseSources mouseSources;
    cvk::sim::VirtualClock clock;
    cvk::sim::SimBus bus{clock};
    cvk::MemorySettingsStore store;
    cvk::CCorvaneApp app;
    std::unique_ptr<CCorvaneDlg> dlg;
};
