// The window and another program on one settings file: the window takes in
// what the other one stored, keeps its own unsaved profiles, and its next
// save loses neither side's profiles.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/corvane_app.h"
#include "platform/linux/ini_file_store.h"
#include "profiles/profile_file.h"
#include "profiles/profile_store.h"
#include "sim/sim.h"
#include "temp_dir.h"
#include "ui/corvane_dlg.h"

namespace {

using cvk::CMainController;

std::vector<std::string> namesOf(const cvk::CProfileList& list)
{
    std::vector<std::string> names;
    for (const cvk::CProfileClass& p : list)
        names.push_back(p.name);
    return names;
}

// A profile file of the F list with profiles "<prefix>0" .. "<prefix>4".
std::string profileFile(const std::string& prefix)
{
    cvk::ProfileFile file;
    file.listF = true;
    for (int i = 0; i < 5; ++i) {
        cvk::CProfileClass p;
        p.name = prefix + std::to_string(i);
        p.configuration[0] = static_cast<uint8_t>(i);
        file.profiles.push_back(p);
    }
    return cvk::writeProfileFile(file);
}

// Answers the next profile name dialog with `name`.
void answerProfileName(const QString& name)
{
    QTimer::singleShot(0, [name] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QLineEdit* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

class SettingsReload : public ::testing::Test {
protected:
    void open(bool watch)
    {
        bus.attach("dorrin");
        cvk::StartOptions options;
        options.language = "ENU";
        app.startUp(store, options, [](const std::string& preset) { return preset; });
        DlgPorts ports{bus, clock, store, app, nullptr, nullptr, true};
        if (watch)
            ports.settingsFile = file;
        dlg = std::make_unique<CCorvaneDlg>(ports);
        dlg->show();
        dlg->start();
        QApplication::processEvents();
    }
    const CMainController& core() const { return dlg->controller(); }
    std::vector<std::string> stored()
    {
        cvk::IniFileStore fresh(file);
        return namesOf(cvk::loadStoredProfiles(fresh, true));
    }
    // What another program (cvkeys-cli import-profiles) does.
    void importElsewhere(const std::string& prefix)
    {
        cvk::IniFileStore other(file);
        const cvk::ProfileTransfer t = cvk::importProfiles(other, profileFile(prefix), false);
        ASSERT_TRUE(t.ok) << t.message;
    }

    cvk::TempDir dir{"reload"};
    std::string file = (dir / "cvkeys.ini").string();
    cvk::IniFileStore store{file};
    cvk::sim::VirtualClock clock;
    cvk::sim::SimBus bus{clock};
    cvk::CCorvaneApp app;
    std::unique_ptr<CCorvaneDlg> dlg;
};

TEST_F(SettingsReload, WindowTakesInAnImportAndKeepsItsUnsavedProfile)
{
    open(true);
    ASSERT_EQ(namesOf(core().profiles().list()), std::vector<std::string>{"Desktop"});
    answerProfileName(QStringLiteral("Mine"));
    dlg->change([](CMainController& c) { c.newProfile(); });
    ASSERT_EQ(core().profiles().active()->name, "Mine");

    importElsewhere("Theirs ");
    QTRY_COMPARE_WITH_TIMEOUT(core().profiles().list().size(), 7u, 5000);
    EXPECT_EQ(namesOf(core().profiles().list()),
              (std::vector<std::string>{"Desktop", "Theirs 0", "Theirs 1", "Theirs 2", "Theirs 3", "Theirs 4",
                                        "Mine"}));
    // Still the active one, still unsaved, and the selector shows them all.
    ASSERT_NE(core().profiles().active(), nullptr);
    EXPECT_EQ(core().profiles().active()->name, "Mine");
    EXPECT_TRUE(core().profiles().active()->modified);
    QComboBox* selector = dlg->findChild<QComboBox*>();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->count(), 7);
    // Marked: its edits are not on the pad yet.
    EXPECT_EQ(selector->currentText(), QStringLiteral("Mine *"));

    dlg->change([](CMainController& c) { c.runWriteSequence(); });
    EXPECT_EQ(stored(), (std::vector<std::string>{"Desktop", "Theirs 0", "Theirs 1", "Theirs 2", "Theirs 3",
                                                  "Theirs 4", "Mine"}));
}

// Without the file watch (or before it fires) the save itself notices the
// other program's change and takes it in first.
TEST_F(SettingsReload, SaveKeepsWhatAnotherProgramStoredMeanwhile)
{
    open(false);
    answerProfileName(QStringLiteral("Mine"));
    dlg->change([](CMainController& c) { c.newProfile(); });
    importElsewhere("Theirs ");
    ASSERT_EQ(core().profiles().list().size(), 2u) << "nothing watches the file";

    dlg->change([](CMainController& c) { c.runWriteSequence(); });
    EXPECT_EQ(stored(), (std::vector<std::string>{"Desktop", "Theirs 0", "Theirs 1", "Theirs 2", "Theirs 3",
                                                  "Theirs 4", "Mine"}));
    EXPECT_EQ(core().profiles().list().size(), 7u);
    EXPECT_EQ(dlg->findChild<QComboBox*>()->count(), 7);
}

}  // namespace
