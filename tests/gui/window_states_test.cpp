// The window's states as a user meets them: a read that broke off, two pads
// at once, the receiver alone, unapplied edits when closing, deleting a
// profile, and the end of a firmware update. Driven through the real
// widgets; the message boxes really open and are answered as a user would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/corvane_app.h"
#include "app/picture_area.h"
#include "config/config_model.h"
#include "device/models.h"
#include "service/firmware_update.h"
#include "test_support.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "texts/texts.h"
#include "ui/firmware_dlg.h"
#include "ui/quit_on_signal.h"
#include "window_rig.h"

namespace {

using cvk::CMainController;

constexpr int kWaitMs = 10000;

// A bottom-row or profile-row button by its text.
QPushButton* buttonNamed(QWidget* window, const QString& text)
{
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    return nullptr;
}

// What a box showed and which button it offered as the default.
struct SeenBox {
    QString text;
    QString defaultButton;
};

// Answers every message box that opens: `choose` picks the button to click
// (null: the default one, as Enter would).
class BoxAnswers {
public:
    explicit BoxAnswers(std::function<QAbstractButton*(QMessageBox*)> choose) : choose_(std::move(choose))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->property("cvkAnswered").toBool())
                return;
            box->setProperty("cvkAnswered", true);
            QPushButton* def = box->defaultButton();
            seen.push_back({box->text(), def ? def->text().remove(QLatin1Char('&')) : QString()});
            QAbstractButton* chosen = choose_(box);
            if (!chosen)
                QTest::keyClick(box, Qt::Key_Return);
            else
                chosen->click();
        });
        timer_.start();
    }
    std::vector<SeenBox> seen;

private:
    std::function<QAbstractButton*(QMessageBox*)> choose_;
    QTimer timer_;
};

QAbstractButton* byName(QMessageBox* box, const char* name)
{
    for (QAbstractButton* b : box->buttons())
        if (b->objectName() == QLatin1String(name))
            return b;
    return box->button(QMessageBox::Ok);
}

QImage painted(PictureView& view)
{
    QImage image(view.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    view.paintArea(painter);
    return image;
}

void saveShot(QWidget* w, const char* name)
{
    // For a look at the state; the folder may not exist on a fresh build.
    QDir().mkpath(QStringLiteral(CVK_PICTURE_PREVIEW_DIR));
    w->grab().save(QStringLiteral(CVK_PICTURE_PREVIEW_DIR "/") + name);
}

// A profile made through the New Profile dialog, as a user makes it.
void addProfile(WindowRig& rig, const QString& name)
{
    QTimer::singleShot(0, [name] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QPushButton* button = buttonNamed(rig.dlg.get(), QString::fromStdString(cvk::text(cvk::kTxtNewProfile)));
    ASSERT_NE(button, nullptr);
    button->click();
    rig.settle();
}

// An edit Apply would write: button 1's function changes.
void editButtonOne(WindowRig& rig)
{
    rig.dlg->change([](CMainController& c) {
        cvk::ConfigModel& m = cvk::ControllerProbe::config(c);
        m.block[1] = m.block[1] == cvk::kFnAutoScroll ? cvk::kFnDoubleClick : cvk::kFnAutoScroll;
        c.updateFadeAndButtons();
    });
}

// ------------------------------------------------------------ device states

// A read that broke off: no button claims to be disabled, the band says what
// happened and what to do, and nothing can be edited or written.
TEST(WindowStates, ReadBrokenOffSaysSoAndOffersTheRemedy)
{
    WindowRig rig({"dorrin:wrong-echo"});
    ASSERT_TRUE(rig.core().window().readFailed);
    EXPECT_TRUE(
        cvk::pictureLabels(rig.core().device(), PictureView::kHeight, cvk::kItemNone, 100, true).empty());
    for (const int hovered : {cvk::kItemNone, 1, 4}) {
        SCOPED_TRACE(hovered);
        const cvk::StatusBand band = cvk::statusBand(rig.core().device(), rig.core().config(), hovered, 100,
                                                     nullptr, rig.core().window().readFailed);
        ASSERT_EQ(band.lines.size(), 2u);
        EXPECT_EQ(band.lines[0].text, cvk::text(cvk::kTxtReadFailed));
        EXPECT_NE(band.lines[1].text.find("Refresh"), std::string::npos);
        for (const cvk::StatusLine& line : band.lines)
            EXPECT_EQ(line.text.find(cvk::text(20)), std::string::npos) << line.text;
    }
    // A click on a button opens no menu over the cleared block.
    rig.click(rig.at(1));
    EXPECT_EQ(rig.dlg->functionMenu(), nullptr);
    for (const char* text : {"Apply", "New Profile", "Restore Defaults"}) {
        QPushButton* b = buttonNamed(rig.dlg.get(), QString::fromLatin1(text));
        ASSERT_NE(b, nullptr) << text;
        EXPECT_FALSE(b->isEnabled()) << text;
    }
    // The heading is drawn in red in the band.
    const QImage image = painted(rig.view());
    int red = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 480; ++x)
            red += image.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 50);
    saveShot(rig.dlg.get(), "window-read-failed.png");
}

// Two pads: the band names them and says what to do; nothing that needs one
// pad stays enabled.
TEST(WindowStates, TwoPadsSayWhichToUnplugAndDisableTheProfileRow)
{
    WindowRig rig({"dorrin", "arvel"});
    ASSERT_EQ(rig.core().device().deviceCount, 2);
    const cvk::StatusBand band =
        cvk::statusBand(rig.core().device(), rig.core().config(), cvk::kItemNone, 100, nullptr);
    ASSERT_GE(band.lines.size(), 3u);
    EXPECT_EQ(band.lines[1].text, cvk::text(cvk::kTxtUnplugExtra));
    EXPECT_EQ(band.lines[2].text, "Attached: Corvane Dorrin, Corvane Arvel");
    for (const char* text :
         {"Apply", "New Profile", "Rename Profile", "Delete Profile", "Restore Defaults"}) {
        QPushButton* b = buttonNamed(rig.dlg.get(), QString::fromLatin1(text));
        ASSERT_NE(b, nullptr) << text;
        EXPECT_FALSE(b->isEnabled()) << text;
    }
    EXPECT_FALSE(rig.dlg->findChild<QComboBox*>()->isEnabled());
    saveShot(rig.dlg.get(), "window-two-pads.png");
}

// The receiver alone: a menu opened and closed leaves a current button, yet
// Cancel, the close box and Exit end the window instead of asking for the
// cable.
TEST(WindowStates, ReceiverAloneCanAlwaysBeClosed)
{
    enum class Way { CancelButton, CloseBox, TrayExit };
    for (const Way way : {Way::CancelButton, Way::CloseBox, Way::TrayExit}) {
        SCOPED_TRACE(static_cast<int>(way));
        WindowRig rig({"receiver"}, {}, false);
        BoxAnswers boxes([](QMessageBox* box) { return box->button(QMessageBox::Ok); });
        rig.dlg->change([](CMainController& c) { (void)c.openButtonMenu(1, false); });
        switch (way) {
        case Way::CancelButton: buttonNamed(rig.dlg.get(), QStringLiteral("Cancel"))->click(); break;
        case Way::CloseBox: rig.dlg->close(); break;
        case Way::TrayExit:
            rig.dlg->change([](CMainController& c) { c.handleCommand(cvk::kCmdTrayExit); });
            break;
        }
        rig.settle();
        EXPECT_TRUE(rig.core().window().closed);
        EXPECT_FALSE(rig.dlg->isVisible());
        EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front().text.toStdString();
    }
}

// SIGTERM (a session's logout) ends the program at once, also with the
// receiver alone, a menu's button still current and unapplied edits.
TEST(WindowStates, SigtermEndsTheProgramWhateverTheWindowHolds)
{
    for (const char* setup : {"receiver", "dorrin"}) {
        SCOPED_TRACE(setup);
        WindowRig rig({setup}, {}, false);
        static const bool installed = [] {
            quitOnTerminate(QCoreApplication::instance());
            return true;
        }();
        (void)installed;
        rig.dlg->change([](CMainController& c) { (void)c.openButtonMenu(1, false); });
        if (std::string(setup) == "dorrin")
            editButtonOne(rig);
        BoxAnswers boxes([](QMessageBox*) { return nullptr; });
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        // A quit that never comes ends the loop with 3 instead.
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(3); });
        fallback.start(60000);
        EXPECT_EQ(QApplication::exec(), 0) << "SIGTERM did not end the program";
        EXPECT_TRUE(boxes.seen.empty()) << boxes.seen.front().text.toStdString();
    }
}

// ------------------------------------------------------------ unapplied edits

TEST(WindowStates, UnappliedEditsMarkTheProfile)
{
    WindowRig rig({"dorrin"}, {}, false);
    addProfile(rig, QStringLiteral("Desktop"));
    auto* selector = rig.dlg->findChild<QComboBox*>();
    EXPECT_EQ(selector->currentText(), QStringLiteral("Desktop"));
    editButtonOne(rig);
    EXPECT_TRUE(rig.core().window().modified);
    EXPECT_EQ(selector->currentText(), QStringLiteral("Desktop *"));
    saveShot(rig.dlg.get(), "window-modified.png");
    // Applied, the mark goes.
    buttonNamed(rig.dlg.get(), QStringLiteral("Apply"))->click();
    rig.dlg->change([](CMainController& c) { c.updateFadeAndButtons(); });
    EXPECT_FALSE(rig.core().window().modified);
    EXPECT_EQ(selector->currentText(), QStringLiteral("Desktop"));
}

// Closing with edits asks by the profile's name: Cancel keeps the window and
// the edits, Discard closes without writing, Apply writes and closes, and a
// write that fails keeps the window.
TEST(WindowStates, ClosingWithEditsAsksFirst)
{
    struct Case {
        const char* name;
        const char* setup;
        const char* answer;  // the question's button
        bool closed;
        bool stillModified;
    };
    const Case cases[] = {
        {"cancel", "dorrin", "cancel", false, true},
        {"discard", "dorrin", "discard", true, true},
        {"apply", "dorrin", "apply", true, false},
        {"apply fails", "essom:corrupt-write=1000", "apply", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig({c.setup}, {}, false);
        addProfile(rig, QStringLiteral("Desktop"));
        editButtonOne(rig);
        ASSERT_TRUE(rig.core().closeMustAsk());
        BoxAnswers boxes([&c](QMessageBox* box) { return byName(box, c.answer); });
        buttonNamed(rig.dlg.get(), QStringLiteral("Cancel"))->click();
        rig.settle();
        ASSERT_FALSE(boxes.seen.empty());
        EXPECT_TRUE(boxes.seen[0].text.contains(QStringLiteral("\"Desktop\"")))
            << boxes.seen[0].text.toStdString();
        EXPECT_EQ(boxes.seen[0].defaultButton, QStringLiteral("Apply"));
        EXPECT_EQ(rig.core().window().closed, c.closed);
        EXPECT_EQ(rig.dlg->isVisible(), !c.closed);
        EXPECT_EQ(rig.core().unsavedChanges(), c.stillModified);
        if (std::string(c.setup).ends_with("corrupt-write=1000")) {
            // The failure was said, after the question.
            ASSERT_EQ(boxes.seen.size(), 2u);
            EXPECT_EQ(boxes.seen[1].text.toStdString(), cvk::text(cvk::kTxtSaveFailed));
        }
    }
}

// The close box asks the same question; without edits nothing is asked.
TEST(WindowStates, CloseBoxAsksOnlyWithEdits)
{
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        WindowRig rig({"dorrin"}, {}, false);
        if (edited)
            editButtonOne(rig);
        BoxAnswers boxes([](QMessageBox* box) { return byName(box, "cancel"); });
        rig.dlg->close();
        rig.settle();
        EXPECT_EQ(boxes.seen.size(), edited ? 1u : 0u);
        EXPECT_EQ(rig.core().window().closed, !edited);
    }
}

// Delete Profile names the profile and leaves it on Enter.
TEST(WindowStates, DeleteAsksByNameAndDefaultsToNo)
{
    WindowRig rig({"dorrin"}, {}, false);
    addProfile(rig, QStringLiteral("Desktop"));
    addProfile(rig, QStringLiteral("Games"));
    auto* selector = rig.dlg->findChild<QComboBox*>();
    ASSERT_EQ(selector->currentText(), QStringLiteral("Games"));
    {
        BoxAnswers enter([](QMessageBox*) { return nullptr; });
        buttonNamed(rig.dlg.get(), QStringLiteral("Delete Profile"))->click();
        rig.settle();
        ASSERT_EQ(enter.seen.size(), 1u);
        EXPECT_EQ(enter.seen[0].text,
                  QStringLiteral("Are you sure you want to delete the profile \"Games\"?"));
        EXPECT_EQ(enter.seen[0].defaultButton, QStringLiteral("&No").remove(QLatin1Char('&')));
    }
    EXPECT_EQ(selector->findText(QStringLiteral("Games")) >= 0, true);
    BoxAnswers yes([](QMessageBox* box) { return box->button(QMessageBox::Yes); });
    buttonNamed(rig.dlg.get(), QStringLiteral("Delete Profile"))->click();
    rig.settle();
    EXPECT_EQ(selector->findText(QStringLiteral("Games")), -1);
    EXPECT_GE(selector->findText(QStringLiteral("Desktop")), 0);
}

// ------------------------------------------------------------ firmware update end

// The window stays after the update, says how it went in a line that wraps
// and can be selected, and copies its whole log.
TEST(WindowStates, FirmwareUpdateEndsWithAVerdictThatStays)
{
    const std::string reason(
        "The library could not open the device in bootloader mode because another program holds its "
        "interface; close that program and try again");
    struct Case {
        const char* name;
        int result;
        std::string verdictStart;
        std::string verdictHas;
    };
    const Case cases[] = {
        {"success", cvk::service::kUpdateOk, cvk::text(cvk::kTxtUpdateSucceeded), ""},
        {"failure", 56, "Update failed (error 56)", cvk::text(cvk::kTxtUpdateFailedRemedy)},
        {"stopped", cvk::service::kUpdateStopped, cvk::text(cvk::kTxtUpdateStopped),
         cvk::text(cvk::kTxtUpdateStoppedNote)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFirmwareDlg dialog([&c, &reason](cvk::service::IUpdateLog& log) {
            log.line("Opening port");
            log.detail(reason);
            return c.result;
        });
        dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&dialog] { return dialog.finished(); }, kWaitMs));
        QTest::qWait(20);
        EXPECT_TRUE(dialog.isVisible()) << "the window waits for the user";
        const QLabel* verdict = dialog.resultLabel();
        ASSERT_TRUE(verdict->isVisible());
        EXPECT_TRUE(verdict->wordWrap());
        EXPECT_TRUE(verdict->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(verdict->text().startsWith(QString::fromStdString(c.verdictStart)))
            << verdict->text().toStdString();
        EXPECT_TRUE(verdict->text().contains(QString::fromStdString(c.verdictHas)));
        // The whole verdict fits inside the window.
        EXPECT_LE(verdict->geometry().right(), dialog.width());
        EXPECT_TRUE(dialog.log()->wordWrap());
        EXPECT_NE(dialog.log()->selectionMode(), QAbstractItemView::NoSelection);
        QGuiApplication::clipboard()->clear();
        dialog.copyButton()->click();
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(copied.contains(QString::fromStdString(reason))) << copied.toStdString();
        EXPECT_TRUE(copied.endsWith(verdict->text()));
        if (c.result == 56)
            saveShot(&dialog, "firmware-failed.png");
        dialog.closeButton()->click();
        EXPECT_FALSE(dialog.isVisible());
    }
}

// ------------------------------------------------------------ translation

// Every text of the window's states, with the widgets as drawn.
QStringList shownTexts(QWidget* window)
{
    QStringList texts{window->windowTitle()};
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        texts << b->text().remove(QLatin1Char('&'));
    for (QLabel* l : window->findChildren<QLabel*>())
        texts << l->text();
    for (QGroupBox* g : window->findChildren<QGroupBox*>())
        texts << g->title();
    for (QComboBox* c : window->findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i)
            texts << c->itemText(i);
    for (QListWidget* list : window->findChildren<QListWidget*>())
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text().trimmed();
    return texts;
}

// The English text of a translated id that a shown text still carries:
// the whole text, or a template's fixed start.
std::string englishLeft(const QStringList& shown, const cvk::CTextTable& swedish)
{
    for (const cvk::TextRecord& r : cvk::defaultTextTable()) {
        const std::string english = r.text;
        const size_t id = static_cast<size_t>(r.id);
        const std::string translated = id < swedish.size() ? swedish.entry(id) : std::string();
        if (english.empty() || translated.empty() || translated == english)
            continue;
        const std::string start = english.substr(0, english.find("%1"));
        for (const QString& text : shown) {
            const std::string t = text.toStdString();
            if (t == english || (start.size() >= 8 && start != english && t.starts_with(start)))
                return std::to_string(r.id) + " \"" + english + "\" in \"" + t + "\"";
        }
    }
    return {};
}

std::filesystem::path swedishFile()
{
    for (const std::string& dir : cvk::shippedLanguageDirs())
        if (std::filesystem::exists(std::filesystem::path(dir) / "Language.SE"))
            return std::filesystem::path(dir) / "Language.SE";
    return {};
}

// Every id of the window's states has a Swedish line, and the window run in
// Swedish through its states shows no English text of the table.
TEST(WindowStates, SwedishReachesEveryStateText)
{
    const std::filesystem::path file = swedishFile();
    ASSERT_FALSE(file.empty()) << "no Language.SE among the shipped folders";
    cvk::CTextTable swedish;
    ASSERT_TRUE(swedish.loadLanguageFile(file.string()));
    for (int id = cvk::kTxtReadFailed; id <= 299; ++id) {
        const char* english = cvk::defaultText(id);
        const bool translated =
            static_cast<size_t>(id) < swedish.size() && !swedish.entry(static_cast<size_t>(id)).empty();
        EXPECT_TRUE(!english || !*english || translated) << "text " << id;
    }

    struct Case {
        const char* name;
        std::vector<std::string> setups;
        bool edited;
    };
    const Case cases[] = {
        {"read broke off", {"dorrin:wrong-echo"}, false},
        {"two pads", {"dorrin", "arvel"}, false},
        {"receiver alone", {"receiver"}, false},
        {"unapplied edits", {"dorrin"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig(c.setups, {}, false, "SE");
        ASSERT_EQ(cvk::text(cvk::kTxtOk), swedish.entry(static_cast<size_t>(cvk::kTxtOk)))
            << "the window is not in Swedish";
        QStringList shown = shownTexts(rig.dlg.get());
        for (const int hovered : {cvk::kItemNone, 1})
            for (const cvk::StatusLine& line :
                 cvk::statusBand(rig.core().device(), rig.core().config(), hovered, 100, nullptr,
                                 rig.core().window().readFailed)
                     .lines)
                shown << QString::fromStdString(line.text);
        if (c.edited) {
            addProfile(rig, QStringLiteral("Skrivbord"));
            editButtonOne(rig);
            shown << shownTexts(rig.dlg.get());
            // The closing question and its buttons.
            BoxAnswers boxes([&shown](QMessageBox* box) {
                shown << shownTexts(box) << box->text();
                return byName(box, "cancel");
            });
            rig.dlg->close();
            rig.settle();
            ASSERT_EQ(boxes.seen.size(), 1u);
        }
        EXPECT_EQ(englishLeft(shown, swedish), "") << shown.join(QLatin1Char('|')).toStdString();
    }

    // The firmware window's verdict and buttons, while a Swedish window
    // holds the language.
    WindowRig rig({"dorrin"}, {}, true, "SE");
    CFirmwareDlg dialog([](cvk::service::IUpdateLog& log) {
        log.line("Opening port");
        return 56;
    });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&dialog] { return dialog.finished(); }, kWaitMs));
    EXPECT_EQ(englishLeft(shownTexts(&dialog), swedish), "");
    dialog.closeButton()->click();
}

}  // namespace
