// Start-up of the window program: one copy per user, the settings store,
// first-run defaults and the language, then the main window.

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/corvane_app.h"
#include "platform/build_info.h"
#include "platform/clock.h"
#include "platform/hotplug.h"
#include "platform/linux/bounded_io.h"
#include "platform/linux/dl_library.h"
#include "platform/linux/ini_file_store.h"
#include "platform/linux/libusb_control.h"
#include "platform/linux/posix_temp_file.h"
#include "platform/linux/system_hid_bus.h"
#include "platform/linux/udev_hotplug.h"
#include "platform/linux/window_socket.h"
#include "platform/linux/xkb_layout.h"
#include "service/firmware_service.h"
#include "sim/bootloader.h"
#include "sim/sim.h"
#include "ui/corvane_dlg.h"
#include "ui/dialogs.h"
#include "ui/firmware_dlg.h"
#include "ui/layout_watcher.h"
#include "ui/picture_view.h"
#include "ui/quit_on_signal.h"
#include "ui/shown_text.h"
#include "ui/single_instance.h"

namespace {

constexpr int kScreenshotSettleMs = 300;
constexpr int kFullFade = 100;
constexpr int kFadeWaitMs = 3000;

struct ShotRequest {
    QString file;
    QString hitmap;
    std::optional<int> hover;
    std::optional<int> menu;
    bool settingsView = false;
    QString open;  // a dialog to show instead of the window
};

bool save(const QImage& image, const QString& file)
{
    if (image.save(file, "PNG"))
        return true;
    std::fprintf(stderr, "cvkeys: cannot write %s\n", qPrintable(file));
    return false;
}

// The window as the request wants it, written as PNG files; 1 when one
// could not be written or the request asks for what is not there.
int takeShot(CCorvaneDlg& dlg, const ShotRequest& shot)
{
    PictureView& picture = *dlg.pictureView();
    if (!shot.hitmap.isEmpty() && !save(picture.hitMap(), shot.hitmap))
        return 1;
    if (shot.file.isEmpty())
        return 0;
    if (!shot.open.isEmpty()) {
        std::unique_ptr<QDialog> dialog = dlg.createDialog(shot.open, shot.menu.value_or(1));
        if (!dialog) {
            std::fprintf(stderr, "cvkeys: --open %s: no such dialog here\n", qPrintable(shot.open));
            return 1;
        }
        dialog->show();
        QCoreApplication::processEvents();
        const bool saved = save(dialog->grab().toImage(), shot.file);
        dialog->close();
        return saved ? 0 : 1;
    }
    if (shot.settingsView) {
        if (!picture.settingsToggleShown()) {
            std::fprintf(stderr, "cvkeys: this device has no settings view\n");
            return 1;
        }
        if (!dlg.controller().window().settingsViewOpen)
            dlg.change([](cvk::CMainController& c) { c.handleCommand(cvk::kCmdSettingsSwitch); });
    }
    if (shot.hover)
        picture.hoverItem(*shot.hover);
    if (shot.menu) {
        const std::optional<QPoint> at = picture.itemPoint(*shot.menu);
        if (!at) {
            std::fprintf(stderr, "cvkeys: button %d is not on the picture\n", *shot.menu);
            return 1;
        }
        picture.hoverItem(*shot.menu);
        dlg.openButtonMenu(*shot.menu, picture.mapToGlobal(*at));
    }
    QCoreApplication::processEvents();
    QImage image = dlg.grab().toImage();
    if (FunctionMenu* menu = dlg.functionMenu()) {
        // The menu is a window of its own: drawn onto the shot where it
        // opened, on a canvas grown to hold it.
        const QImage menuImage = menu->grab().toImage();
        const QPoint origin = dlg.mapToGlobal(QPoint(0, 0));
        const QRect menuRect(menu->pos() - origin, menu->size());
        const QRect all = QRect(QPoint(0, 0), dlg.size()).united(menuRect);
        QImage canvas(all.size() * image.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(image.devicePixelRatio());
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.drawImage(-all.topLeft(), image);
        painter.drawImage(menuRect.topLeft() - all.topLeft(), menuImage);
        painter.end();
        image = canvas;
        menu->close();
    }
    return save(image, shot.file) ? 0 : 1;
}

// A bad option: a message box, or the standard error where nobody is there
// to close one (a screenshot run).
void optionError(bool unattended, const QString& text)
{
    if (unattended)
        std::fprintf(stderr, "cvkeys: %s\n", cvk::shown::visible(text).toLocal8Bit().constData());
    else
        cvk::shown::messageBox(QMessageBox::Critical, QStringLiteral("CV Keys"), text, QMessageBox::Ok,
                               nullptr)
            ->exec();
}

// The window program's options, for its own command line and for the
// command lines later starts hand over.
struct WindowOptions {
    QCommandLineOption simulate{
        QStringLiteral("simulate"),
        QStringLiteral("Attach a simulated device (MODEL[:key=value,...]; none: no device)."),
        QStringLiteral("model")};
    QCommandLineOption simulateBootloader{
        QStringLiteral("simulate-bootloader"),
        QStringLiteral("Update the firmware of a simulated device in bootloader mode "
                       "(--simulate-bootloader[:key=value,...])."),
        QStringLiteral("setup")};
    QCommandLineOption settings{QStringLiteral("settings"),
                                QStringLiteral("Keep settings and profiles in this INI file."),
                                QStringLiteral("file")};
    QCommandLineOption languageDir{
        QStringLiteral("language-dir"),
        QStringLiteral("Read the Language.<code> file from this folder only (default: the "
                       "current directory, then the shipped translations)."),
        QStringLiteral("dir")};
    QCommandLineOption screenshot{
        QStringLiteral("screenshot"),
        QStringLiteral("Start as usual, write the window as a PNG file once the start-up read and scan are "
                       "done, and exit."),
        QStringLiteral("file")};
    QCommandLineOption hover{
        QStringLiteral("hover"),
        QStringLiteral("With --screenshot: rest the pointer on item N of the picture (0 the "
                       "pad, 1..9 a button, 2000.. a pointer setting)."),
        QStringLiteral("N")};
    QCommandLineOption menu{QStringLiteral("menu"),
                            QStringLiteral("With --screenshot: open the function menu of button N."),
                            QStringLiteral("N")};
    QCommandLineOption settingsView{QStringLiteral("settings-view"),
                                    QStringLiteral("With --screenshot: open the settings view.")};
    QCommandLineOption open{
        QStringLiteral("open"),
        QStringLiteral(
            "With --screenshot: write this dialog instead of the window "
            "(keyboard, signature, about, language, profile-name, firmware, firmware-failed; --menu N "
            "picks the button whose key combination the keyboard shows)."),
        QStringLiteral("dialog")};
    QCommandLineOption hitmap{
        QStringLiteral("hitmap"),
        QStringLiteral("Write the hit map of the attached model (720x180) as a PNG file "
                       "once the start-up is done, and exit."),
        QStringLiteral("file")};
    QCommandLineOption changeLanguage{
        QStringLiteral("change-language"),
        QStringLiteral("Once started, change the interface language to CODE (EN, SE) as the language "
                       "dialog does: the program starts again in it."),
        QStringLiteral("code")};
    QCommandLineOption profile{
        QStringLiteral("profile"),
        QStringLiteral("Switch the pad to the profile NAME and write it, as the notification-area menu "
                       "does. A running window does it without coming to the front and this start ends "
                       "with its outcome (0 written; 3 no pad or several; 4 refused; 5 the write failed; "
                       "6 no such profile; 1 the window is busy); else the window starts and does it "
                       "once it has read the pad."),
        QStringLiteral("name")};
    QCommandLineOption version{QStringLiteral("version"),
                               QStringLiteral("Print the versions of the program, Qt and the HID library.")};

    void addTo(QCommandLineParser& parser) const
    {
        parser.addHelpOption();
        for (const QCommandLineOption* o :
             {&simulate, &simulateBootloader, &settings, &languageDir, &screenshot, &hover, &menu,
              &settingsView, &hitmap, &open, &changeLanguage, &profile, &version})
            parser.addOption(*o);
    }
};

// "--simulate-bootloader[:k=v,...]" as cvkeys-cli spells it, in the
// parser's "--name=value" form.
QStringList parserForm(QStringList arguments)
{
    for (QString& a : arguments) {
        if (a == QLatin1String("--simulate-bootloader"))
            a += QLatin1Char('=');
        else if (a.startsWith(QLatin1String("--simulate-bootloader:")))
            a[21] = QLatin1Char('=');
    }
    return arguments;
}

void printVersion()
{
    std::printf("cvkeys %s (revision %s)\nQt %s (built against %s)\n%s\n", cvk::programVersion(),
                cvk::sourceRevision(), qVersion(), cvk::builtQtVersion(), cvk::hidLibraryVersion().c_str());
}

// A reply of the running window: the outcome on standard output, a failure
// on standard error; the exit status is its code.
int reportReply(const cvk::WindowReply& reply)
{
    std::FILE* to = reply.code == cvk::kReplyDone ? stdout : stderr;
    if (!reply.text.empty())
        std::fprintf(to, reply.code == cvk::kReplyDone ? "%s\n" : "cvkeys: %s\n", reply.text.c_str());
    std::fflush(to);
    return reply.code;
}

}  // namespace

int main(int argc, char** argv)
{
    WindowOptions windowOptions;
    QCommandLineParser parser;
    windowOptions.addTo(parser);
    QStringList arguments;
    {
        // Help, the version and bad options need no display: the command
        // line is read before the window's application exists.
        const QCoreApplication core(argc, argv);
        arguments = QCoreApplication::arguments();
        if (!parser.parse(parserForm(arguments))) {
            std::fprintf(stderr, "cvkeys: %s\nTry 'cvkeys --help' for the options.\n",
                         qPrintable(parser.errorText()));
            return 2;
        }
        if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
            std::fputs(qPrintable(parser.helpText()), stdout);
            return 0;
        }
        if (parser.isSet(windowOptions.version)) {
            printVersion();
            return 0;
        }
    }
    const bool tool = parser.isSet(windowOptions.screenshot) || parser.isSet(windowOptions.hitmap);
    const QString requestedProfile = parser.value(windowOptions.profile);
    if (parser.isSet(windowOptions.profile) && requestedProfile.isEmpty()) {
        std::fprintf(stderr, "cvkeys: --profile needs the name of a profile\n");
        return 2;
    }
    // A running window takes the profile without this copy opening a
    // display at all.
    if (!tool && parser.isSet(windowOptions.profile)) {
        std::vector<std::string> handed;
        for (const QString& a : arguments.mid(1))
            handed.push_back(a.toStdString());
        cvk::UnixWindowChannel channel(cvk::kInstanceName);
        if (const std::optional<cvk::WindowReply> reply = channel.request(handed))
            return reportReply(*reply);
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lumrick"));
    const QCommandLineOption& simulate = windowOptions.simulate;
    const QCommandLineOption& simulateBootloader = windowOptions.simulateBootloader;
    const QCommandLineOption& settings = windowOptions.settings;
    const QCommandLineOption& languageDir = windowOptions.languageDir;
    const QCommandLineOption& screenshot = windowOptions.screenshot;
    const QCommandLineOption& hover = windowOptions.hover;
    const QCommandLineOption& menu = windowOptions.menu;
    const QCommandLineOption& settingsView = windowOptions.settingsView;
    const QCommandLineOption& open = windowOptions.open;
    const QCommandLineOption& hitmap = windowOptions.hitmap;
    const QCommandLineOption& changeLanguage = windowOptions.changeLanguage;
    const QString screenshotFile = parser.value(screenshot);
    const QString hitmapFile = parser.value(hitmap);
    ShotRequest shot;
    shot.file = screenshotFile;
    shot.hitmap = hitmapFile;
    shot.settingsView = parser.isSet(settingsView);
    shot.open = parser.value(open);
    if (!shot.open.isEmpty() && screenshotFile.isEmpty()) {
        std::fprintf(stderr, "cvkeys: --open needs --screenshot\n");
        return 2;
    }
    for (auto [option, target] : {std::pair{&hover, &shot.hover}, std::pair{&menu, &shot.menu}}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        *target = parser.value(*option).toInt(&ok);
        if (!ok || (screenshotFile.isEmpty())) {
            std::fprintf(stderr, "cvkeys: --%s needs a number and --screenshot\n",
                         qPrintable(option->names().first()));
            return 2;
        }
    }

    // Before anything else: a second copy hands over and ends at once. A
    // screenshot run is a tool of its own and leaves a running copy alone.
    CSingleInstance instance;
    if (!tool) {
        cvk::WindowReply reply;
        if (!instance.claim(arguments.mid(1), &reply))
            return parser.isSet(windowOptions.profile) ? reportReply(reply) : 0;
    }
    CCorvaneDlg* window = nullptr;
    instance.onRequest(
        [&window, &windowOptions](const QStringList& handed, const CSingleInstance::Answer& answer) {
            QCommandLineParser request;
            windowOptions.addTo(request);
            if (!request.parse(parserForm(QStringList{QStringLiteral("cvkeys")} + handed))) {
                answer({cvk::kReplyUsage, request.errorText().toStdString()});
                return;
            }
            if (!request.isSet(windowOptions.profile)) {
                if (window) {
                    window->bringToFront();
                    std::fprintf(stderr, "cvkeys: brought to the front by a second start\n");
                }
                answer({cvk::kReplyDone, "the window is brought to the front"});
                return;
            }
            const std::string name = request.value(windowOptions.profile).toStdString();
            if (!window) {
                answer({cvk::kReplyNotTaken, "the window is still starting; try again"});
                return;
            }
            // Out of the socket's signal: the write runs the window's events.
            QTimer::singleShot(0, window, [&window, name, answer] {
                const cvk::WindowReply reply = window->applyProfileRequest(name, true);
                std::fprintf(stderr, "cvkeys: --profile from a later start: %s\n", reply.text.c_str());
                answer(reply);
            });
        });

    // The simulated devices answer on the real clock, so the window shows
    // transfers at a believable pace.
    cvk::SteadyClock clock;
    std::unique_ptr<cvk::IHidBus> bus;
    std::unique_ptr<cvk::IHidBus> systemBus;
    std::unique_ptr<cvk::IHotplugMonitor> hotplug;
    if (parser.isSet(simulate)) {
        auto simBus = std::make_unique<cvk::sim::SimBus>(clock);
        for (const QString& setup : parser.values(simulate)) {
            if (setup == QLatin1String("none"))
                continue;
            try {
                simBus->attach(setup.toStdString());
            } catch (const std::invalid_argument& e) {
                optionError(tool,
                            QStringLiteral("--simulate %1: %2").arg(setup, QString::fromUtf8(e.what())));
                return 2;
            }
        }
        bus = std::move(simBus);
        hotplug = std::make_unique<cvk::NullHotplugMonitor>();
    } else {
        systemBus = cvk::makeSystemHidBus();
        // The enumeration is kept between hotplug events: the monitor
        // notices every change, through udev or, where udev delivers
        // nothing, through its own scan of the hidraw nodes.
        hotplug = cvk::makeSystemHotplugMonitor(clock);
        bus = std::make_unique<cvk::CachingHidBus>(*systemBus);
    }
    cvk::IHidBus& activeBus = bus ? *bus : *systemBus;

    const std::string settingsFile =
        parser.isSet(settings)
            ? parser.value(settings).toStdString()
            : cvk::userSettingsPath(
                  QFileInfo(QCoreApplication::applicationFilePath()).baseName().toStdString());
    std::unique_ptr<cvk::ISettingsStore> store = cvk::makeFileSettingsStore(settingsFile);

    cvk::CCorvaneApp cvApp;
    cvk::StartOptions options;
    options.languageDir = parser.value(languageDir).toStdString();
    // A screenshot run asks nothing: the first run takes the preset language.
    const bool unattended = tool;
    cvApp.startUp(*store, options, [unattended](const std::string& preset) {
        return unattended ? preset : askLanguageDialog(nullptr, preset);
    });

    // The window types through the X server when Qt runs on xcb (also under
    // Xwayland): that server's group is the one the user types with here.
    cvk::SessionLayoutSources layoutSources;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        layoutSources.liveOrder = cvk::LiveOrder::X11First;
    else if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        layoutSources.liveOrder = cvk::LiveOrder::WaylandFirst;
    const std::unique_ptr<cvk::IKeyboardLayout> layout = cvk::makeSessionKeyboardLayout(layoutSources);
    CLayoutWatcher layoutWatcher(layout.get());

    // The firmware update: a simulated bootloader, or the chip maker's
    // library where the user has one and else USB through libusb.
    cvk::PosixTempFiles tempFiles;
    cvk::BoundedFileReader files;
    std::unique_ptr<cvk::sim::SimBootloader> bootloader;
    std::unique_ptr<cvk::DlLibraryLoader> ispLoader;
    std::unique_ptr<cvk::LibusbControl> usb;
    if (parser.isSet(simulateBootloader)) {
        try {
            bootloader = std::make_unique<cvk::sim::SimBootloader>(
                clock, cvk::sim::parseSimBootloaderSetup(parser.value(simulateBootloader).toStdString()));
        } catch (const std::invalid_argument& e) {
            optionError(tool, QStringLiteral("--simulate-bootloader: %1").arg(QString::fromUtf8(e.what())));
            return 2;
        }
    } else {
        ispLoader = std::make_unique<cvk::DlLibraryLoader>(cvk::DlLibraryLoader::defaultFolders());
        usb = std::make_unique<cvk::LibusbControl>();
        if (!usb->ok())
            usb.reset();
    }
    cvk::IUsbControl* usbPort = bootloader ? static_cast<cvk::IUsbControl*>(bootloader.get()) : usb.get();
    cvk::service::CFirmwareService firmware(
        ispLoader.get(), usbPort, files, tempFiles, clock, [&window, unattended](const std::string&) {
            showOnGuiThread(window, cvk::service::kMissingFunctionCaption, cvk::service::kMissingFunctionText,
                            unattended);
        });

    DlgPorts ports{activeBus, clock, *store, cvApp, layout.get(), hotplug.get(), unattended, &firmware};
    ports.settingsFile = settingsFile;
    CCorvaneDlg dlg(ports);
    window = &dlg;
    dlg.show();
    int screenshotResult = 0;
    const std::string newLanguage = parser.value(changeLanguage).toStdString();
    const std::string startProfile = requestedProfile.toStdString();
    QTimer::singleShot(0, &dlg, [&dlg, &shot, &screenshotResult, tool, newLanguage, startProfile] {
        dlg.start();
        if (!newLanguage.empty())
            dlg.changeLanguageTo(newLanguage);
        if (!startProfile.empty()) {
            // After what the start-up posted (an automatic Apply, a second
            // read), as a choice in the menu would come.
            QTimer::singleShot(
                0, &dlg, [&dlg, startProfile] { reportReply(dlg.applyProfileRequest(startProfile, false)); });
        }
        if (!tool)
            return;
        // The commands the start-up posted (an automatic Apply, a second
        // read) run first, so the picture shows where the start-up ended.
        QTimer::singleShot(kScreenshotSettleMs, &dlg, [&dlg, &shot, &screenshotResult] {
            // The labels fade in over a second; the shot shows them in full.
            QElapsedTimer waited;
            waited.start();
            while (dlg.controller().window().fadeLevel < kFullFade && waited.elapsed() < kFadeWaitMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            QCoreApplication::processEvents();
            screenshotResult = takeShot(dlg, shot);
            dlg.close();
            QCoreApplication::quit();
        });
    });
    quitOnTerminate(&app);
    const int loopResult = app.exec();
    const int result = tool ? screenshotResult : loopResult;
    window = nullptr;
    // An update cancelled before its erase may still be finishing a step on
    // its thread, with the firmware service and backends owned here. It
    // ends at its next check; one that hangs in a call is left behind.
    if (!CFirmwareDlg::waitForJobs(std::chrono::seconds(30))) {
        std::fprintf(stderr, "cvkeys: a cancelled firmware update did not end; leaving without it\n");
        std::fflush(nullptr);
        std::_Exit(result);
    }

    if (dlg.restartRequested()) {
        // Release the socket first, so that the new copy becomes the first.
        instance.release();
        // The new copy starts as this one did, but without asking for the
        // change (or the profile) again.
        QStringList again = QCoreApplication::arguments().mid(1);
        for (const QLatin1String option : {QLatin1String("--change-language"), QLatin1String("--profile")})
            for (qsizetype i = 0; i < again.size(); ++i)
                if (again[i] == option && i + 1 < again.size()) {
                    again.remove(i, 2);
                    break;
                } else if (again[i].startsWith(option + QLatin1Char('='))) {
                    again.remove(i);
                    break;
                }
        QProcess::startDetached(QCoreApplication::applicationFilePath(), again);
    }
    return result;
}
