#include "ui/profile_files.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <string>

#include "app/main_controller.h"
#include "platform/linux/atomic_file.h"
#include "platform/regular_file.h"

namespace {

const QString kFilter = QStringLiteral("CV Keys profiles (*.cvkp);;All files (*)");

}  // namespace

ProfileFiles::ProfileFiles(QWidget& window, cvk::CMainController& controller, cvk::IViewPort& view)
    : window_(window), controller_(controller), view_(view)
{
    chooseFileToSave = [this] {
        return QFileDialog::getSaveFileName(&window_, QStringLiteral("Export profiles"),
                                            QDir::home().filePath(QStringLiteral("profiles.cvkp")), kFilter);
    };
    chooseFileToOpen = [this] {
        return QFileDialog::getOpenFileName(&window_, QStringLiteral("Import profiles"), QDir::homePath(),
                                            kFilter);
    };
}

void ProfileFiles::openMenu(const QPoint& globalPos)
{
    QMenu menu(&window_);
    QAction* exporting = menu.addAction(QStringLiteral("Export profiles..."));
    QAction* importing = menu.addAction(QStringLiteral("Import profiles..."));
    QAction* chosen = menu.exec(globalPos);
    if (chosen == exporting)
        exportProfiles();
    else if (chosen == importing)
        importProfiles();
}

void ProfileFiles::exportProfiles()
{
    const QString file = chooseFileToSave ? chooseFileToSave() : QString();
    if (file.isEmpty())
        return;
    // Replaced whole or not at all, through a link to the file it names, as
    // the tool writes it.
    const std::string failure =
        cvk::replaceFile(QFile::encodeName(file).toStdString(), controller_.exportProfileFile());
    if (!failure.empty())
        view_.messageBox("CV Keys", "The profiles could not be written: " + failure + ".",
                         cvk::MessageStyle::Warning);
}

void ProfileFiles::importProfiles()
{
    const QString file = chooseFileToOpen ? chooseFileToOpen() : QString();
    if (file.isEmpty())
        return;
    // Only a regular file, opened without waiting: a FIFO or a device picked
    // in the dialog would hold the window.
    const cvk::FileRead read =
        cvk::readRegularFile(QFile::encodeName(file).toStdString(), cvk::kMaxProfileFileBytes);
    if (read.status != cvk::FileReadStatus::Ok) {
        view_.messageBox("CV Keys",
                         "The file " + file.toStdString() + " " +
                             cvk::fileReadProblem(read, cvk::kMaxProfileFileBytes) + ".",
                         cvk::MessageStyle::Warning);
        return;
    }
    const std::string& text = read.bytes;
    cvk::ProfileTransfer t = controller_.importProfileFile(text, false);
    // Names the list has already: replaced only when the user says so.
    if (!t.ok && t.problem == cvk::TransferProblem::NameClash &&
        view_.messageBox("CV Keys",
                         "Import profiles: " + t.message + ".\n\nReplace the profiles of the same names?",
                         cvk::MessageStyle::YesNoQuestion) == cvk::MessageAnswer::Yes)
        t = controller_.importProfileFile(text, true);
    if (!t.ok) {
        view_.messageBox(
            "CV Keys", "Import profiles: " + file.toStdString() + ": " + t.message + ". Nothing was changed.",
            cvk::MessageStyle::Warning);
        return;
    }
    view_.messageBox("CV Keys", "Import profiles: " + t.message + ".", cvk::MessageStyle::Information);
}
