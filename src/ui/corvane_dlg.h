#pragma once
// The main window: it draws what the core reports and forwards the user's
// actions; every rule lives in the core (CMainController).

#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_controller.h"
#include "config/catalogue.h"
#include "platform/linux/desktop_mouse.h"
#include "ui/desktop_notices.h"
#include "ui/function_menu.h"
#include "ui/picture_view.h"
#include "ui/profile_files.h"
#include "ui/qt_system_settings.h"
#include "ui/screenshot_dialogs.h"
#include "ui/tray_icon.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QToolButton;
class QSocketNotifier;

namespace cvk {
class CCorvaneApp;
class IHotplugMonitor;
class IKeyboardLayout;
}  // namespace cvk

namespace cvk::service {
class CFirmwareService;
}

struct DlgPorts {
    cvk::IHidBus& bus;
    cvk::IClock& clock;
    cvk::ISettingsStore& store;
    cvk::CCorvaneApp& app;
    cvk::IKeyboardLayout* layout = nullptr;
    // Device arrivals and removals; null where nothing reports them.
    cvk::IHotplugMonitor* hotplug = nullptr;
    // Nobody is there to answer (a screenshot run): messages go to the
    // standard error and questions take their safe answer, No.
    bool unattended = false;
    // What About's "Update firmware..." runs; null hides the button.
    cvk::service::CFirmwareService* firmware = nullptr;
    // Where the desktop's mouse settings are read; null: this session's.
    const cvk::DesktopMouseSources* desktopMouse = nullptr;
    // The settings file to watch for changes made by other programs; ""
    // watches nothing.
    std::string settingsFile{};
};

class CCorvaneDlg final : public QWidget, public cvk::IViewPort, public PictureHost {
public:
    explicit CCorvaneDlg(const DlgPorts& ports);
    ~CCorvaneDlg() override;

    // What the window does once it is shown: the configuration read and the
    // device scan, then the timers and the hotplug watch.
    void start();
    // A later start of the program asks for the window.
    void bringToFront();
    // A profile asked for from outside (a later start's --profile): chosen
    // and written as the notification-area menu does, without bringing the
    // window up. Refused while the window is in the middle of something (a
    // dialog, a menu, a transfer), which the profile would pull the block
    // from under. `quiet`: failures only in the reply, no message box.
    cvk::WindowReply applyProfileRequest(const std::string& name, bool quiet);
    // The window ended asking for a new copy of the program (language change).
    bool restartRequested() const { return restartRequested_; }
    // As if the language dialog had returned `code`: a different language
    // ends the window for a new copy of the program.
    void changeLanguageTo(const std::string& code);

    // --- view port ---
    void postCommand(int command) override;
    void beep(int frequency, int durationMs) override;
    cvk::MessageAnswer messageBox(const std::string& caption, const std::string& text,
                                  cvk::MessageStyle style) override;
    void setTitle(const std::string& text) override;
    void setTrayTip(const std::string& text) override;
    void setTrayIcon(int iconId) override;
    void controlsChanged(const cvk::WindowControls& controls) override;
    void showWindow() override;
    void closeWindow() override;
    void repaint() override { refreshView(); }
    void profilesChanged() override;
    void drawBusyPicture() override;
    void drawWakeFrame(int frame) override;
    void drawWakePrompt(const std::string& text, bool bright) override;
    cvk::PumpResult pump() override;
    void waitCursor(bool on) override;
    void flash() override;
    void messageBeep() override;
    std::optional<std::u16string> askSignature(const std::u16string& current) override;
    std::optional<uint16_t> askKeyCombination(uint16_t current) override;
    std::optional<std::string> askProfileName(const std::string& current) override;
    std::string askLanguage(const std::string& preset) override;

    // --- picture host ---
    const cvk::CMainController& controller() const override { return controller_; }
    void change(const std::function<void(cvk::CMainController&)>& action) override;
    void openButtonMenu(int button, const QPoint& globalPos) override;
    void openWebSite() override;
    std::string keyText(uint16_t word) const override;
    bool menuOpen() const override { return openMenu_ != nullptr; }

    PictureView* pictureView() const { return picture_; }
    // The function menu open now, or null.
    FunctionMenu* functionMenu() const { return openMenu_; }
    void openAbout();
    // The profile row's export and import.
    ProfileFiles& profileFiles() { return profileFiles_; }
    // The profile row's button that opens the same menu.
    QToolButton* profileFilesButton() const { return profileFilesButton_; }
    void openHelp();
    // One of the window's dialogs, built as it would open for `button` but
    // not run (screenshots); see ScreenshotDialogs.
    std::unique_ptr<QDialog> createDialog(const QString& name, int button) const
    {
        return screenshots_.create(name, button);
    }
    // The hotplug monitor's own scan; running once start() has run, where
    // the monitor has one.
    const QTimer& hotplugScanTimer() const { return hotplugScanTimer_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    cvk::MessageAnswer askApplyDiscardCancel(const QString& title, const QString& text);
    QPushButton* addCommandButton(QWidget* parent, const QString& text, int command);
    void dispatch(int command);
    void refreshView();
    QPushButton* addLink(class QHBoxLayout* row, const QString& text, void (CCorvaneDlg::*open)());
    void selectorActivated(int line);
    void changeLanguage();
    void endWindow();

    // Device changes.
    void hotplugReadable();
    void armDeviceChangeTimer();

    // The settings file changed on disk.
    void watchSettingsFile();
    void settingsFileChanged();

    QtSystemSettings system_;
    cvk::ISettingsStore& store_;
    cvk::IClock& clock_;
    cvk::CCorvaneApp& app_;
    cvk::IKeyboardLayout* layout_;
    cvk::IHotplugMonitor* hotplug_;
    bool unattended_;
    cvk::service::CFirmwareService* firmware_ = nullptr;
    DesktopNotices notices_;
    cvk::CMainController controller_;
    ProfileFiles profileFiles_;
    ScreenshotDialogs screenshots_;

    QGroupBox* profileBox_ = nullptr;
    QComboBox* selector_ = nullptr;
    QToolButton* profileFilesButton_ = nullptr;
    PictureView* picture_ = nullptr;
    FunctionMenu* openMenu_ = nullptr;
    // The controls the core enables or hides.
    struct Controls {
        QWidget* profileLabel = nullptr;
        QPushButton* newProfile = nullptr;
        QPushButton* deleteProfile = nullptr;
        QPushButton* renameProfile = nullptr;
        QPushButton* restoreDefaults = nullptr;
        QPushButton* help = nullptr;
        QPushButton* ok = nullptr;
        QPushButton* apply = nullptr;
    } controls_;

    std::unique_ptr<TrayIcon> tray_;

    QTimer tickTimer_;
    QTimer deviceChangeTimer_;
    QSocketNotifier* hotplugNotifier_ = nullptr;
    QString settingsFile_;
    class QFileSystemWatcher* settingsWatcher_ = nullptr;
    // Another program's save comes as several events: one reload for them.
    QTimer settingsSettle_;
    // Drains the monitor that also looks for changes itself (no udev events).
    QTimer hotplugScanTimer_;

    uint64_t arrivals_ = 0;  // commands and device changes handled so far
    bool waitCursor_ = false;
    bool ending_ = false;
    bool requestRunning_ = false;
    bool restartRequested_ = false;
};
