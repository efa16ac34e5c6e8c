/*
 * The profile row's context menu, with export and import of the window's profiles. Export takes a
 * name from chooseFileToSave and replaces that file with the controller's profile file in one
 * step, warning through the view when writing fails. Import reads a regular file of bounded size
 * and imports it once without replacing. On a name clash it asks the user and may import again
 * with replacement, then reports the outcome through the view. The two choosers are set to Qt file
 * dialogs in the constructor and may be swapped out; an empty name, or an unset chooser, cancels.
 */
#include "ui/profile_files.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <string>

#include "app/main_controller.h"
#include "platform/linux/atomic_file.h"
#include "platform/regular_file.h"
#include "texts/text_ids.h"
#include "texts/texts.h"

namespace {

// Looks up the program's text by id and converts it from a std::string, which fromStdString reads
// as UTF-8.
QString tr(int id) { return QString::fromStdString(cvk::text(id)); }

// Two dialog filters separated by ";;", with profile files first, so the dialogs start on them and
// "All files" is the fallback.
QString profileFilter()
{
    return tr(cvk::kTxtProfileFiles) + QStringLiteral(" (*.cvkp);;") + tr(cvk::kTxtAllFiles) +
           QStringLiteral(" (*)");
}

}  // namespace

ProfileFiles::ProfileFiles(QWidget& window, cvk::CMainController& controller, cvk::IViewPort& view)
    : window_(window), controller_(controller), view_(view)
{
    // Both lambdas capture this, so each dialog is parented to window_; the save dialog proposes
    // profiles.cvkp in the home directory.
    chooseFileToSave = [this] {
        return QFileDialog::getSaveFileName(&window_, tr(cvk::kTxtExportProfiles),
                                            QDir::home().filePath(QStringLiteral("profiles.cvkp")),
                                            profileFilter());
    };
    chooseFileToOpen = [this] {
        return QFileDialog::getOpenFileName(&window_, tr(cvk::kTxtImportProfiles), QDir::homePath(),
                                            profileFilter());
    };
}

void ProfileFiles::openMenu(const QPoint& globalPos)
{
    QMenu menu(&window_);
    QAction* exporting = menu.addAction(tr(cvk::kTxtExportProfilesMenu));
    QAction* importing = menu.addAction(tr(cvk::kTxtImportProfilesMenu));
    // exec blocks until an action is chosen or the menu is dismissed; dismissal returns null,
    // which matches neither action, so nothing runs.
    QAction* chosen = menu.exec(globalPos);
    if (chosen == exporting)
        exportProfiles();
    else if (chosen == importing)
        importProfiles();
}

void ProfileFiles::exportProfiles()
{
    // An unset chooser counts as a cancelled dialog.
    const QString file = chooseFileToSave ? chooseFileToSave() : QString();
    if (file.isEmpty())
        return;
    // Replaced whole or not at all, through a link to the file it names, as
    // the tool writes it.
    const std::string failure =
        cvk::replaceFile(QFile::encodeName(file).toStdString(), controller_.exportProfileFile());
    // An empty string means the file was written; any other text is the reason, placed into the
    // warning.
    if (!failure.empty())
        view_.messageBox("CV Keys", cvk::textWith(cvk::kTxtProfilesNotWritten, failure),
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
    // Every status but Ok stops the import before the controller sees any bytes; the message gives
    // the file name and the reason, using the same byte limit the read used.
    if (read.status != cvk::FileReadStatus::Ok) {
        view_.messageBox("CV Keys",
                         cvk::text(cvk::kTxtFileProblem, file.toStdString(),
                                   cvk::fileReadProblem(read, cvk::kMaxProfileFileBytes)),
                         cvk::MessageStyle::Warning);
        return;
    }
    const std::string& text = read.bytes;
    // The first try passes false, so names already in the list are not replaced; a clash comes
    // back as NameClash, with t.message used in the question.
    cvk::ProfileTransfer t = controller_.importProfileFile(text, false);
    // Names the list has already: replaced only when the user says so.
    if (!t.ok && t.problem == cvk::TransferProblem::NameClash &&
        view_.messageBox("CV Keys", cvk::textWith(cvk::kTxtImportReplaceQuestion, t.message),
                         cvk::MessageStyle::YesNoQuestion) == cvk::MessageAnswer::Yes)
        t = controller_.importProfileFile(text, true);
    // Reached for any other failure, when the user declines, or when the replacing retry also
    // fails; each of these ends with a warning that nothing changed.
    if (!t.ok) {
        view_.messageBox("CV Keys", cvk::text(cvk::kTxtImportNothingChanged, file.toStdString(), t.message),
                         cvk::MessageStyle::Warning);
        return;
    }
    // Success only: t.message from whichever import call ran last goes into the information box.
    view_.messageBox("CV Keys", cvk::textWith(cvk::kTxtImportDone, t.message),
                     cvk::MessageStyle::Information);
}
