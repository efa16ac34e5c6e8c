/*
 * Builds the window's dialogs by name for screenshots. Each dialog is constructed and filled from
 * the Sources it was given, then returned unexecuted. The firmware case starts a scripted update
 * job that logs its way into programming and then blocks on a HeldUpdate until the dialog is
 * destroyed, so the dialog stays caught mid-update. The failed-firmware case runs a job that fails
 * at opening the port, then pumps events until the dialog reports it has finished. Any other name
 * gives null.
 */
#include "ui/screenshot_dialogs.h"

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/corvane_app.h"
#include "app/main_controller.h"
#include "config/descriptions.h"
#include "device/models.h"
#include "service/firmware_service.h"
#include "ui/about_dlg.h"
#include "ui/dialogs.h"
#include "ui/firmware_dlg.h"
#include "ui/keyboard_dlg.h"

namespace {

// Holds the screenshot's update in the programming step until its window
// is gone.
struct HeldUpdate {
    // Guards both flags; the waits and the sets meet only through this mutex and the condition
    // below.
    std::mutex mutex;
    std::condition_variable changed;
    bool logged = false;
    bool released = false;

    // The member pointer picks the flag, as in set(&HeldUpdate::logged). Notifying after the lock
    // is released lets a woken waiter take the mutex at once.
    void set(bool HeldUpdate::*flag)
    {
        {
            const std::lock_guard lock(mutex);
            this->*flag = true;
        }
        changed.notify_all();
    }
    void waitFor(bool HeldUpdate::*flag)
    {
        std::unique_lock lock(mutex);
        // The predicate form returns at once if the flag was set before the wait began, and it
        // ignores spurious wake-ups.
        changed.wait(lock, [this, flag] { return this->*flag; });
    }
};

// An update well under way: the early steps passed, programming at 40%.
void logPartialUpdate(cvk::service::IUpdateLog& log)
{
    // Each passed step is logged as its name, "PASS" and a blank line, the same pattern used for
    // the later steps.
    const char* passed[] = {"Initializing", "Device selection", "Hardware selection", "Opening port",
                            "Reading the bootloader version"};
    for (const char* step : passed) {
        log.line(step);
        log.line("PASS");
        log.line("");
    }
    log.detail("Bootloader version 1.2.0");
    // The log may have no stop object; when it has one, the erase is marked as begun before the
    // erase steps are logged.
    if (cvk::service::CUpdateStop* stop = log.stop())
        stop->beginErase();
    for (const char* step :
         {"Erasing FLASH", "Blank checking FLASH memory", "Filling buffer with 00", "Parsing HEX file"}) {
        log.line(step);
        log.line("PASS");
        log.line("");
    }
    log.line("Programming FLASH");
    // 5120 of 12288 is about 42% of the programming phase.
    log.progress(cvk::service::IspPhase::Programming, 5120, 12288);
}

}  // namespace

std::unique_ptr<QDialog> ScreenshotDialogs::create(const QString& name, int button) const
{
    const cvk::CMainController& c = s_.controller;
    QWidget* parent = &s_.window;
    const cvk::ConfigModel& m = c.config();
    if (name == QLatin1String("language")) {
        auto dialog = std::make_unique<CDefaultLanguge>(parent);
        dialog->setCode(s_.app.language());
        return dialog;
    }
    if (name == QLatin1String("about"))
        return std::make_unique<CAboutCVDlg>(aboutFacts(c.device(), c.window(), s_.system.monitors()), parent,
                                             firmwareUpdater(s_.firmware));
    if (name == QLatin1String("firmware")) {
        // Shared between the job lambda and the destroyed connection, so it lives as long as
        // whichever of them ends last.
        auto held = std::make_shared<HeldUpdate>();
        auto dialog = std::make_unique<CFirmwareDlg>(
            [held](cvk::service::IUpdateLog& log) {
                logPartialUpdate(log);
                held->set(&HeldUpdate::logged);
                // The job blocks here until the dialog is gone, which keeps the dialog in its
                // programming state for the screenshot.
                held->waitFor(&HeldUpdate::released);
                return cvk::service::kUpdateOk;
            },
            parent);
        // The only thing that releases the job; without it, the job would wait forever once the
        // dialog was destroyed.
        QObject::connect(dialog.get(), &QObject::destroyed, [held] { held->set(&HeldUpdate::released); });
        dialog->start();
        // The lines are posted before the job says so; take them in now.
        held->waitFor(&HeldUpdate::logged);
        // Runs only after the job has logged everything, so all of its posted lines reach the
        // dialog before it is returned.
        QCoreApplication::sendPostedEvents();
        return dialog;
    }
    if (name == QLatin1String("firmware-failed")) {
        // No device in bootloader mode: the library's reason and the verdict.
        auto dialog = std::make_unique<CFirmwareDlg>(
            [](cvk::service::IUpdateLog& log) {
                for (const char* step : {"Initializing", "Device selection", "Hardware selection"}) {
                    log.line(step);
                    log.line("PASS");
                    log.line("");
                }
                log.line("Opening port");
                log.line("FAILED");
                log.line("");
                log.detail(
                    "No device in bootloader mode (USB 03EB:2FFA) was found. Put the pad into its "
                    "bootloader mode, plug it in and try again.");
                return 20;
            },
            parent);
        dialog->start();
        // The job ends at once; its posts are taken in here.
        CFirmwareDlg::waitForJobs(std::chrono::seconds(10));
        for (int i = 0; i < 100 && !dialog->finished(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return dialog;
    }
    if (name == QLatin1String("keyboard")) {
        // The key word for `button` is taken from the config block, using the button layout of the
        // attached device's model.
        const uint16_t word = cvk::keyWord(m.block, cvk::buttonLayout(c.device().modelCode), button);
        return std::make_unique<CKeyBoardDlg>(word, s_.layout, parent);
    }
    if (name == QLatin1String("signature"))
        return std::make_unique<CSignatureDlg>(
            std::u16string(cvk::untilNul(m.signatureText.data(), m.signatureText.size())), s_.layout, parent);
    if (name == QLatin1String("profile-name")) {
        // With no active profile, the dialog opens with an empty name.
        const cvk::CProfileClass* active = c.profiles().active();
        return std::make_unique<CProfileNameDlg>(active ? active->name : std::string(), parent);
    }
    return nullptr;
}
