#pragma once
// The window's dialogs built as they would open but not run, for the
// screenshots.

#include <QDialog>
#include <QString>
#include <memory>

namespace cvk {
class CCorvaneApp;
class CMainController;
class IKeyboardLayout;
class ISystemSettings;
namespace service {
class CFirmwareService;
}
}  // namespace cvk

class ScreenshotDialogs {
public:
    struct Sources {
        QWidget& window;
        const cvk::CMainController& controller;
        const cvk::CCorvaneApp& app;
        cvk::ISystemSettings& system;
        cvk::IKeyboardLayout* layout = nullptr;
        cvk::service::CFirmwareService* firmware = nullptr;
    };
    explicit ScreenshotDialogs(const Sources& sources) : s_(sources) {}

    // keyboard (for `button`), signature, about, language, profile-name,
    // and firmware (an update held half-way through programming); null for
    // a name it does not know.
    std::unique_ptr<QDialog> create(const QString& name, int button) const;

private:
    Sources s_;
};
