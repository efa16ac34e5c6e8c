// About's "Update firmware..." end to end: the real update against the
// simulated bootloader, shown in the progress window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include "fifo.h"
#include "firmware/hex_records.h"
#include "platform/linux/bounded_io.h"
#include "platform/linux/posix_temp_file.h"
#include "service/firmware_service.h"
#include "service/intel_hex.h"
#include "sim/bootloader.h"
#include "sim/sim.h"
#include "temp_dir.h"
#include "texts/text_ids.h"
#include "texts/texts.h"
#include "ui/about_dlg.h"
#include "ui/firmware_dlg.h"
#include "ui/quit_on_signal.h"

namespace {

using namespace cvk;

struct UpdateRig {
    explicit UpdateRig(const std::string& setup)
        : bootloader(clock, sim::parseSimBootloaderSetup(setup)),
          tempFiles(tmp.path().string()),
          service(nullptr, &bootloader, files, tempFiles, clock, [](const std::string&) {})
    {}
    sim::VirtualClock clock;
    sim::SimBootloader bootloader;
    TempDir tmp{"window-update-tmp"};
    TempDir dir{"window-update"};
    PosixTempFiles tempFiles;
    BoundedFileReader files;
    service::CFirmwareService service;
};

// Runs About's update with the file chosen and the question answered Yes;
// `whileOpen` sees the progress window if it is still open once the update
// has ended, and closes it.
void runFromAbout(UpdateRig& rig, const std::string& file,
                  const std::function<void(CFirmwareDlg&)>& whileOpen)
{
    AboutFacts facts;
    facts.deviceName = "Corvane Dorrin";
    CAboutCVDlg about(facts, nullptr, [&rig](const std::string& path, service::IUpdateLog& log) {
        return rig.service.update(path, log);
    });
    about.chooseFirmwareFile = [&file] { return QString::fromStdString(file); };
    about.confirmUpdate = [](const QString&) { return true; };
    about.show();
    // Looks for a progress window that stayed open after its update ended;
    // the timer goes with this function, so no look outlives it.
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* progress = dynamic_cast<CFirmwareDlg*>(QApplication::activeModalWidget());
        if (progress && progress->finished()) {
            look.stop();
            whileOpen(*progress);
            progress->closeButton()->click();
        }
    });
    look.start();
    about.updateButton()->click();  // modal until the progress window closes
}

TEST(FirmwareUpdateWindow, ASuccessfulUpdateSaysSoAndLeavesTheImageInFlash)
{
    UpdateRig rig("");
    const std::string text = test::hexImage(0x0400, 8 * 1024);
    const auto file = rig.dir / "dorrin.hex";
    putFile(file, text);
    QString verdict;
    runFromAbout(rig, file.string(), [&verdict](CFirmwareDlg& progress) {
        verdict = progress.resultLabel()->isVisible() ? progress.resultLabel()->text() : QString();
    });
    // The window waited with the outcome until runFromAbout's look closed it.
    EXPECT_EQ(verdict.toStdString(), cvk::text(kTxtUpdateSucceeded));
    EXPECT_TRUE(rig.bootloader.started());
    const service::FirmwareImage image = service::checkIntelHex(text).image;
    for (uint32_t a = 0; a < service::kApplicationEnd; ++a)
        ASSERT_EQ(rig.bootloader.flash()[a], image.used[a] ? image.bytes[a] : a < 1024 ? 0x00 : 0xFF) << a;
    EXPECT_TRUE(std::filesystem::is_empty(rig.tmp.path()));
}

TEST(FirmwareUpdateWindow, AFailedUpdateStaysOpenWithWhereItStopped)
{
    UpdateRig rig("bad-byte=0x0900");
    const auto file = rig.dir / "dorrin.hex";
    putFile(file, test::hexImage(0, 4096));
    QStringList lines;
    bool closeEnabled = false;
    runFromAbout(rig, file.string(), [&](CFirmwareDlg& progress) {
        for (int i = 0; i < progress.log()->count(); ++i)
            lines << progress.log()->item(i)->text();
        closeEnabled = progress.closeButton()->isEnabled();
    });
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.last(), QStringLiteral("Update failed (error 29)"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Verifying FLASH")));
    EXPECT_EQ(lines[lines.indexOf(QStringLiteral("Verifying FLASH")) + 1], QStringLiteral("FAILED"));
    EXPECT_TRUE(lines.filter(QStringLiteral("at 0x0900")).size() == 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(closeEnabled);
    EXPECT_FALSE(rig.bootloader.started());
    EXPECT_TRUE(std::filesystem::is_empty(rig.tmp.path()));
}

// A FIFO chosen as the firmware file: the update is refused at once, and
// the window shows why and can be closed.
TEST(FirmwareUpdateWindow, AFifoIsRefusedAndTheWindowCanBeClosed)
{
    UpdateRig rig("");
    test::Fifo fifo(rig.dir / "fifo.hex");
    ASSERT_TRUE(fifo.made());
    QStringList lines;
    bool closeEnabled = false;
    std::thread releaser;
    std::atomic<bool> done{false};
    // Should the update wait on the FIFO after all, a writer lets it go on,
    // so that the test fails instead of waiting for good.
    releaser = std::thread([&fifo, &done] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (!done) {
            fifo.release();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto started = std::chrono::steady_clock::now();
    runFromAbout(rig, fifo.string(), [&](CFirmwareDlg& progress) {
        for (int i = 0; i < progress.log()->count(); ++i)
            lines << progress.log()->item(i)->text().trimmed();
        closeEnabled = progress.closeButton()->isEnabled();
    });
    const bool waited = std::chrono::steady_clock::now() - started >= std::chrono::seconds(10);
    done = true;
    releaser.join();
    EXPECT_FALSE(waited) << "the update waited on the FIFO";
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("The firmware file %1 is not a regular file. Nothing was changed.")
                               .arg(QString::fromStdString(fifo.string())),
                           QStringLiteral("Update failed (error 56)")}));
    EXPECT_TRUE(closeEnabled);
    EXPECT_EQ(rig.bootloader.transfers(), 0);
}

// SIGTERM while the window updates a pad whose bootloader answers in real
// time: before the erase the program quits at once and the pad is left as
// it was; after it the program quits only once the update has stopped
// between two programming blocks, every block it sent written whole.
TEST(FirmwareUpdateWindow, SigtermQuitsOnceThePadIsInASafeState)
{
    struct Case {
        const char* what;
        int latencyMs;
        bool afterErase;  // the signal comes once two blocks are programmed, else at "Opening port"
    };
    quitOnTerminate(QCoreApplication::instance());
    for (const Case& c : {Case{"before the erase", 200, false}, Case{"while programming", 40, true}}) {
        SCOPED_TRACE(c.what);
        SteadyClock clock;
        sim::SimBootloader bootloader(clock,
                                      sim::parseSimBootloaderSetup("latency=" + std::to_string(c.latencyMs)));
        TempDir tmp("window-sigterm-tmp");
        TempDir dir("window-sigterm");
        PosixTempFiles tempFiles(tmp.path().string());
        BoundedFileReader files;
        service::CFirmwareService service(nullptr, &bootloader, files, tempFiles, clock,
                                          [](const std::string&) {});
        const std::string text = test::hexImage(0, 12 * 1024);
        const auto file = dir / "image.hex";
        putFile(file, text);
        const auto before = bootloader.flash();

        std::atomic<bool> returned{false};
        std::atomic<int> result{-1};
        AboutFacts facts;
        facts.deviceName = "Corvane Dorrin";
        CAboutCVDlg about(facts, nullptr, [&](const std::string& path, service::IUpdateLog& log) {
            const int rc = service.update(path, log);
            result = rc;
            returned = true;
            return rc;
        });
        about.chooseFirmwareFile = [&file] { return QString::fromStdString(file.string()); };
        about.confirmUpdate = [](const QString&) { return true; };
        about.show();
        bool signalled = false;
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* progress = dynamic_cast<CFirmwareDlg*>(QApplication::activeModalWidget());
            if (!progress || signalled)
                return;
            const bool due =
                c.afterErase
                    ? progress->progressBar()->isVisible() && progress->progressBar()->value() >= 2048
                    : !progress->log()->findItems(QStringLiteral("Opening port"), Qt::MatchExactly).isEmpty();
            if (!due)
                return;
            signalled = true;
            std::raise(SIGTERM);
        });
        look.start();
        bool returnedAtQuit = false;
        const QMetaObject::Connection atQuit = QObject::connect(
            QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&] { returnedAtQuit = returned; });
        QTimer::singleShot(0, &about, [&about] { about.updateButton()->click(); });
        // A quit that never comes ends the loop with 3 instead.
        QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
        const int loop = QApplication::exec();
        QObject::disconnect(atQuit);
        look.stop();
        ASSERT_TRUE(signalled);
        EXPECT_EQ(loop, 0) << "SIGTERM did not end the program";
        EXPECT_EQ(returnedAtQuit, c.afterErase) << "quit before the update reached a safe point";
        // The job of a window that went before the erase ends at its next check.
        ASSERT_TRUE(CFirmwareDlg::waitForJobs(std::chrono::seconds(30)));
        EXPECT_EQ(result.load(), service::kUpdateStopped);
        EXPECT_FALSE(bootloader.started());
        const auto flash = bootloader.flash();
        if (!c.afterErase) {
            EXPECT_EQ(flash, before);
            continue;
        }
        // Whole 1 KiB blocks of the image, then erased blocks only.
        const service::FirmwareImage image = service::checkIntelHex(text).image;
        int programmed = 0;
        bool erasedSeen = false;
        for (uint32_t block = 0; block < service::kApplicationEnd; block += 0x400) {
            const auto from = flash.begin() + block;
            const bool isImage = std::equal(from, from + 0x400, image.bytes.begin() + block);
            const bool isErased = std::all_of(from, from + 0x400, [](uint8_t b) { return b == 0xFF; });
            EXPECT_TRUE(isErased || (isImage && !erasedSeen)) << "block at " << block;
            erasedSeen = erasedSeen || isErased;
            programmed += isImage && !isErased ? 1 : 0;
        }
        EXPECT_GE(programmed, 2);
        EXPECT_LT(programmed, 12);
    }
}

}  // namespace
