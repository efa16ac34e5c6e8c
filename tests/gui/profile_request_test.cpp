// A profile asked for by a later start (`cvkeys --profile NAME`, bound to a
// desktop shortcut): the window chooses and writes it as its notification
// area's menu does, stays where it is, and answers with the exact outcome.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/corvane_app.h"
#include "platform/memory_settings_store.h"
#include "platform/window_channel.h"
#include "sim/sim.h"
#include "ui/corvane_dlg.h"

namespace {

using cvk::WindowReply;

// Each call to `open` rebuilds the bus, store and window, so one test can try several device
// setups in turn.
class ProfileRequest : public ::testing::Test {
protected:
    // The window as it stands after its start-up read of `devices`;
    // `unattended` keeps message boxes on stderr.
    void open(const std::vector<std::string>& devices, bool unattended = true)
    {
        // Drops the old window before the bus and store it was built on are replaced.
        dlg.reset();
        bus = std::make_unique<cvk::sim::SimBus>(clock);
        store = std::make_unique<cvk::MemorySettingsStore>();
        for (const std::string& d : devices)
            bus->attach(d);
        cvk::StartOptions options;
        options.language = "ENU";
        // The lambda hands each preset back unchanged.
        app.startUp(*store, options, [](const std::string& preset) { return preset; });
        DlgPorts ports{*bus, clock, *store, app, nullptr, nullptr, unattended};
        dlg = std::make_unique<CCorvaneDlg>(ports);
        dlg->start();
        // Lets the queued start-up work run before a test looks at the window.
        QApplication::processEvents();
    }
    const cvk::CMainController& core() const { return dlg->controller(); }
    std::string active() const
    {
        // Gives "(none)" when no profile is active, so a comparison never dereferences a null
        // profile.
        return core().profiles().active() ? core().profiles().active()->name : std::string("(none)");
    }

    // The configuration writes that reached the pad (command 0x82).
    size_t writes() const
    {
        size_t n = 0;
        // The comparison adds 1 or 0 per line; the emptiness check comes first so `bytes[0]` is
        // only read from a non-empty line.
        for (const cvk::sim::TranscriptLine& l : bus->transcript().lines())
            n += l.kind == "out" && !l.bytes.empty() && l.bytes[0] == 0x82;
        return n;
    }

    // Members are destroyed in reverse order: the window first, and the clock only after the bus
    // that was made with it.
    cvk::sim::VirtualClock clock;
    std::unique_ptr<cvk::MemorySettingsStore> store;
    std::unique_ptr<cvk::sim::SimBus> bus;
    cvk::CCorvaneApp app;
    std::unique_ptr<CCorvaneDlg> dlg;
};

TEST_F(ProfileRequest, ChosenAndWrittenWithoutComingToTheFront)
{
    open({"dorrin"});
    ASSERT_EQ(active(), "Desktop");
    // Hidden first, so the `isVisible` check shows that the request never brings the window up.
    dlg->hide();
    struct Case {
        const char* asked;
        WindowReply reply;
        const char* activeAfter;
    };
    // "desktop" shows that a name matches regardless of case; the "Desk" case shows that a prefix
    // does not.
    const Case cases[] = {
        {"Desktop", {cvk::kReplyDone, "profile \"Desktop\" written to the pad and verified"}, "Desktop"},
        {"desktop", {cvk::kReplyDone, "profile \"Desktop\" written to the pad and verified"}, "Desktop"},
        // A prefix is no name: the shortcut must not pick a neighbour.
        {"Desk", {cvk::kReplyBadInput, "there is no profile \"Desk\""}, "Desktop"},
        {"Nope", {cvk::kReplyBadInput, "there is no profile \"Nope\""}, "Desktop"},
    };
    for (const Case& c : cases) {
        // Counted per case, so each case's write is judged on its own.
        const size_t writesBefore = writes();
        EXPECT_EQ(dlg->applyProfileRequest(c.asked, true), c.reply) << c.asked;
        EXPECT_EQ(active(), c.activeAfter) << c.asked;
        // Written (and read back) exactly when the reply says so.
        EXPECT_EQ(writes() > writesBefore, c.reply.code == cvk::kReplyDone) << c.asked;
        EXPECT_FALSE(dlg->isVisible()) << c.asked;
        // The chosen profile is saved as well as written, leaving nothing unsaved.
        EXPECT_FALSE(core().unsavedChanges()) << c.asked;
    }
}

TEST_F(ProfileRequest, APadThatCannotTakeItKeepsTheWindowAsItWas)
{
    struct Case {
        const char* what;
        std::vector<std::string> devices;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"no pad", {}, cvk::kReplyNoDevice, "No reprogrammable Corvane detected."},
        {"two pads", {"dorrin", "cindel"}, cvk::kReplyNoDevice, "Multiple reprogrammable Corvane detected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window for each case; `before` then holds whatever that start-up made active.
        open(c.devices);
        const std::string before = active();
        const WindowReply reply = dlg->applyProfileRequest("Desktop", true);
        EXPECT_EQ(reply.code, c.code);
        EXPECT_EQ(reply.text, c.text);
        EXPECT_EQ(active(), before);
    }
}

TEST_F(ProfileRequest, AFailedWriteIsAnsweredWithTheWindowsOwnMessage)
{
    // With this device option the request ends in `kReplyWriteFailed`, carrying the text the
    // window itself would show.
    open({"dorrin:corrupt-write=100000"});
    const WindowReply reply = dlg->applyProfileRequest("Desktop", true);
    EXPECT_EQ(reply.code, cvk::kReplyWriteFailed);
    EXPECT_EQ(reply.text,
              "An unexpected error occurred while saving the changes. Unplug your \"Corvane\", wait for 5 "
              "seconds, replug \"Corvane\" and retry the action.");
}

TEST_F(ProfileRequest, TheWindowInTheMiddleOfADialogSaysItIsBusy)
{
    // Not unattended, so `newProfile` really opens its modal name dialog.
    open({"dorrin"}, false);
    WindowReply reply;
    // Queued before `change`, which blocks in the dialog's event loop; the timer then fires inside
    // that loop. The request is answered and the dialog is closed, so `change` can return.
    QTimer::singleShot(0, [&] {
        reply = dlg->applyProfileRequest("Desktop", true);
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        box->close();
    });
    dlg->change([](cvk::CMainController& c) { c.newProfile(); });
    EXPECT_EQ(reply.code, cvk::kReplyNotTaken);
    EXPECT_NE(reply.text.find("busy"), std::string::npos) << reply.text;
}

TEST_F(ProfileRequest, AQuietRequestShowsNoMessageBoxAndALoudOneDoes)
{
    open({}, false);
    int boxes = 0;
    // Every 10 ms the watcher closes any modal message box and counts it.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&boxes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->done(QMessageBox::Ok);
        }
    });
    watcher.start(10);
    EXPECT_EQ(dlg->applyProfileRequest("Desktop", true).code, cvk::kReplyNoDevice);
    // Gives the watcher time to catch a box, had the quiet request shown one.
    QTest::qWait(50);
    EXPECT_EQ(boxes, 0);
    // The loud request's box is closed by the watcher while the request waits on it, so the count
    // is already 1 when it returns.
    EXPECT_EQ(dlg->applyProfileRequest("Desktop", false).code, cvk::kReplyNoDevice);
    EXPECT_EQ(boxes, 1);
}

}  // namespace
