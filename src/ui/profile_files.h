#pragma once
// The profile row's context menu: the window's list to a profile file, and
// a profile file into the settings.

#include <QString>
#include <functional>

class QPoint;
class QWidget;

namespace cvk {
class CMainController;
class IViewPort;
}  // namespace cvk

class ProfileFiles {
public:
    // Messages and questions go through `view`, so that an unattended
    // window only writes them down.
    ProfileFiles(QWidget& window, cvk::CMainController& controller, cvk::IViewPort& view);

    void openMenu(const QPoint& globalPos);
    void exportProfiles();
    void importProfiles();

    // Where the file dialogs' answers come from; replaceable in tests. An
    // empty name cancels.
    std::function<QString()> chooseFileToSave;
    std::function<QString()> chooseFileToOpen;

private:
    QWidget& window_;
    cvk::CMainController& controller_;
    cvk::IViewPort& view_;
};
