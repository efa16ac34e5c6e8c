// Hostile texts through every way a text the program did not write reaches
// the window: a language file, a profile's name, a profile file (its names
// and signatures), the signature typed in, the device's identification and
// a file name. Every place that shows one is looked at offscreen, drawn as
// the user would see it: it shows the characters as typed, it opens no file
// (an <img> or a style's url naming a FIFO and a watched file) and its
// window stays within the screen.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/corvane_app.h"
#include "config/config_model.h"
#include "device/model_views.h"
#include "temp_dir.h"
#include "test_support.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"
#include "ui/about_dlg.h"
#include "ui/corvane_dlg.h"
#include "ui/dialogs.h"
#include "ui/function_menu.h"
#include "ui/picture_view.h"
#include "ui/shown_text.h"

namespace {

namespace fs = std::filesystem;
using cvk::CMainController;

// A file and a FIFO that no window may open: inotify tells an open of the
// file, and a writer that keeps trying the FIFO's other end tells (and lets
// go) a reader that waits on it.
class Tripwires {
public:
    Tripwires() : dir_("hostile-text")
    {
        image_ = dir_ / "picture.png";
        fifo_ = dir_ / "fifo";
        cvk::putFile(image_, "\x89PNG\r\n\x1a\n");
        ::mkfifo(fifo_.c_str(), 0600);
        notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(notify_, image_.c_str(), IN_OPEN | IN_ACCESS);
        writer_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    fifoOpened_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~Tripwires()
    {
        stop_ = true;
        writer_.join();
        ::close(notify_);
    }
    const fs::path& image() const { return image_; }
    const fs::path& fifo() const { return fifo_; }
    const fs::path& dir() const { return dir_.path(); }

    // What was opened since the last call.
    std::string touched()
    {
        std::string what;
        alignas(inotify_event) char buffer[4096];
        while (::read(notify_, buffer, sizeof buffer) > 0)
            what = image_.string();
        if (fifoOpened_.exchange(false))
            what += (what.empty() ? "" : ", ") + fifo_.string();
        return what;
    }

private:
    cvk::TempDir dir_;
    fs::path image_;
    fs::path fifo_;
    int notify_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> fifoOpened_{false};
    std::thread writer_;
};

struct Hostile {
    const char* name;
    std::string text;     // @IMAGE@ and @FIFO@ stand for the tripwires
    QString shownPrefix;  // what a place showing it as typed begins with
    // Where the program's HTML holds a translated text, the program's tags
    // in it are rendered: such a place shows this instead (empty: nothing
    // to look for beyond no file opened and no link made).
    QString translatedPrefix;
    // What a language file's line shows as typed, where that differs (its
    // bytes that are not UTF-8 are Windows-1252).
    QString languagePrefix = {};
};

std::ostream& operator<<(std::ostream& os, const Hostile& h) { return os << h.name; }

const Hostile kHostile[] = {
    {"tags", "<b>bold</b><i>it</i><font color=#ff0000>red</font>", QStringLiteral("<b>bold</b>"),
     QStringLiteral("bolditred")},
    {"image_file", "<img src=\"@IMAGE@\">", QStringLiteral("<img src=\""), QStringLiteral("<img src=\"")},
    {"image_fifo", "x<img src=\"@FIFO@\" width=9999 height=9999>", QStringLiteral("x<img src=\""),
     QStringLiteral("x<img src=\"")},
    {"link", "<a href=\"file:///tmp/x.desktop\">open</a>", QStringLiteral("<a href=\"file:"),
     QStringLiteral("<a href=\"file:")},
    {"style_url",
     "<font style=\"background-image:url(@IMAGE@)\">x</font><p style=\"background:url(@FIFO@)\">",
     QStringLiteral("<font style=\"back"), QString()},
    {"long_line", std::string(64 * 1024, 'W'), QStringLiteral("WWWWWW"), QStringLiteral("WWWWWW")},
    // A menu item's text and its shortcut, both long.
    {"long_item_and_shortcut", std::string(300, 'W') + "\t" + std::string(300, 'V'), QStringLiteral("WWWWWW"),
     QStringLiteral("WWWWWW")},
    // A long word cut into short pieces by the program's own tags.
    {"long_tagged_word",
     [] {
         std::string s;
         for (int i = 0; i < 400; ++i)
             s += "WWWWWWWWWW<b></b>";
         return s;
     }(),
     QStringLiteral("WWWWWWWWWW<b></b>WW"), QStringLiteral("WWWWWWWWWWWWWWWWWWWW")},
    {"control_characters",
     "a\x01\x1b[31m\x7f"
     "b",
     QStringLiteral("a\u2401\u241b[31m\u2421b"), QStringLiteral("a\u2401\u241b[31m\u2421b")},
    {"not_utf8", "\xff\xfe\xc3(z", QStringLiteral("\ufffd\ufffd\ufffd(z"),
     QStringLiteral("\u00ff\u00fe\u00c3(z"), QStringLiteral("\u00ff\u00fe\u00c3(z")},
};

std::string withTripwires(std::string text, const Tripwires& t)
{
    for (auto [mark, path] :
         {std::pair{std::string("@IMAGE@"), t.image()}, std::pair{std::string("@FIFO@"), t.fifo()}})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), path.string());
    return text;
}

QString withoutEllipsis(QString s)
{
    while (s.endsWith(QChar(0x2026)))
        s.chop(1);
    return s;
}

// The place shows `prefix` as typed: whole, or cut by an ellipsis after
// its first characters.
bool showsAsTyped(const QString& displayed, const QString& prefix)
{
    const QString d = withoutEllipsis(displayed);
    if (d.contains(prefix))
        return true;
    for (qsizetype k = std::min(d.size(), prefix.size()); k >= 3; --k)
        if (d.endsWith(prefix.left(k)))
            return true;
    return false;
}

// A rich text as the renderer lays it out: its characters, and whether it
// holds a picture or a link.
struct Rendered {
    QString text;
    bool image = false;
    bool anchor = false;
};

Rendered rendered(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    Rendered r{document.toPlainText()};
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            r.image = r.image || it.fragment().charFormat().isImageFormat();
            r.anchor = r.anchor || it.fragment().charFormat().isAnchor();
        }
    return r;
}

class HostileText : public ::testing::TestWithParam<Hostile> {
protected:
    void SetUp() override { text_ = withTripwires(GetParam().text, wires_); }

    QString typedPrefix() const
    {
        return language_ && !GetParam().languagePrefix.isEmpty() ? GetParam().languagePrefix
                                                                 : GetParam().shownPrefix;
    }
    // A place that shows a text as typed.
    void expectPlain(const QString& where, const QString& displayed)
    {
        EXPECT_TRUE(showsAsTyped(displayed, typedPrefix()))
            << where.toStdString() << " shows \"" << displayed.left(200).toStdString() << "\"";
    }
    // A place of the program's HTML: `translated` when the hostile text is
    // a translation in it, else an escaped text from elsewhere.
    void expectRich(const QString& where, const QString& html, bool translated, bool checkText = true)
    {
        const Rendered r = rendered(html);
        EXPECT_FALSE(r.image) << where.toStdString() << ": " << html.left(300).toStdString();
        EXPECT_FALSE(r.anchor) << where.toStdString() << ": " << html.left(300).toStdString();
        const QString prefix = translated ? GetParam().translatedPrefix : typedPrefix();
        if (checkText && !prefix.isEmpty()) {
            QString flat = r.text;
            // Without the breaks, and the places to wrap a long word.
            flat.replace(QLatin1Char('\n'), QString())
                .replace(QChar(0x2028), QString())
                .remove(QChar(0x200B));
            EXPECT_TRUE(showsAsTyped(flat, prefix))
                << where.toStdString() << " shows \"" << r.text.left(200).toStdString() << "\"";
        }
    }
    // A label, whichever way it renders.
    void expectLabel(const QString& where, const QLabel* label, bool translated)
    {
        if (label->textFormat() == Qt::PlainText)
            expectPlain(where, label->text());
        else
            expectRich(where, label->text(), translated);
    }
    // The window drawn as on the screen, having opened nothing, no larger
    // than the screen, or than it is with the built-in texts where those
    // already make it larger (the drawn keyboard is wider than a small
    // screen).
    void expectDrawnWithinTheScreen(const QString& where, QWidget* window, QSize withDefaults = {})
    {
        window->show();
        QApplication::processEvents();
        const QImage image = window->grab().toImage();
        EXPECT_FALSE(image.isNull()) << where.toStdString();
        // Kept to look at: pictures/hostile/<case>-<source>-<place>.png.
        const QString dir = QStringLiteral(CVK_PICTURE_PREVIEW_DIR "/hostile");
        QDir().mkpath(dir);
        QString file = QString::fromLatin1(GetParam().name) + QLatin1Char('-') +
                       QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                           .section(QLatin1Char('/'), 0, 0) +
                       QLatin1Char('-') + where;
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
        image.save(dir + QLatin1Char('/') + file + QStringLiteral(".png"));
        const QSize room = window->screen()->availableGeometry().size().expandedTo(withDefaults);
        EXPECT_LE(window->frameGeometry().width(), room.width()) << where.toStdString();
        EXPECT_LE(window->frameGeometry().height(), room.height()) << where.toStdString();
        expectNothingOpened(where);
    }
    void expectNothingOpened(const QString& where)
    {
        QApplication::processEvents();
        EXPECT_EQ(wires_.touched(), "") << where.toStdString() << " opened a file";
    }
    // The tip on the screen now: drawn, and its text checked unless told.
    void expectTip(const QString& where, bool translated, bool checkText = true)
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 1000)) << where.toStdString();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) {
                expectDrawnWithinTheScreen(where, w);
                const auto* label = static_cast<QLabel*>(w);
                if (checkText)
                    expectLabel(where, label, translated);
                else
                    expectRich(where, label->text(), translated, false);
            }
        QToolTip::hideText();
    }
    // The captions of a window that come from the language file; the
    // program's own texts, and the built-in defaults of lines the file left
    // empty, are passed over.
    void expectCaptions(const QString& where, QWidget* window)
    {
        QStringList fixed = {QStringLiteral("Langauge ..."), QStringLiteral("Desktop"),
                             QStringLiteral("Update firmware...")};
        for (const cvk::TextRecord& r : cvk::defaultTextTable())
            fixed << QString::fromUtf8(r.text);
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(window) && !b->text().isEmpty() && !fixed.contains(b->text()))
                expectPlain(where + " button", b->text());
        for (QGroupBox* g : window->findChildren<QGroupBox*>())
            if (!fixed.contains(g->title()))
                expectPlain(where + " group", g->title());
        for (QLabel* l : window->findChildren<QLabel*>()) {
            const QString name = l->objectName();
            if (!l->isVisibleTo(window) || l->text().isEmpty() || fixed.contains(l->text()) ||
                name.startsWith(QLatin1String("qt_")) || name == QLatin1String("versionText") ||
                name == QLatin1String("makerLink") || l->text().startsWith(QLatin1String("Copyright")))
                continue;
            // The device's lines hold the translation escaped, as a text
            // from elsewhere.
            expectLabel(where + " label " + name, l, name != QLatin1String("deviceLines"));
        }
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                expectPlain(where + " tab", tabs->tabText(i));
    }

    Tripwires wires_;
    std::string text_;
    bool language_ = false;  // the text came from a language file
};

// Message boxes as they come: each is looked at and answered No (or OK).
class MessageWatch {
public:
    MessageWatch()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Marked rather than remembered by address: the next box may be
            // made where the last one was.
            if (!box || !box->isVisible() || box->property("cvkAnswered").toBool())
                return;
            box->setProperty("cvkAnswered", true);
            boxes.push_back(box->text());
            formats.push_back(box->textFormat());
            // On a small screen Qt lets a box with a long line take the
            // screen's whole width; the frame around it is the window
            // system's.
            const QRect screen = box->screen()->availableGeometry();
            fits.push_back(box->width() <= screen.width() &&
                           box->frameGeometry().height() <= screen.height());
            (void)box->grab();
            QAbstractButton* no = box->button(QMessageBox::No);
            QAbstractButton* answer = no ? no : box->button(QMessageBox::Ok);
            // The closing question has neither: its Cancel keeps everything.
            (answer ? answer : box->escapeButton())->click();
        });
        timer_.start();
    }
    std::vector<QString> boxes;
    std::vector<Qt::TextFormat> formats;
    std::vector<bool> fits;

private:
    QTimer timer_;
};

// A Cindel (it shows signature tips with their heading) in a window that
// answers like a user: message boxes come up for real.
struct Rig {
    explicit Rig(const fs::path& languageDir = {})
    {
        bus.attach("cindel");
        cvk::StartOptions options;
        options.language = "XX";
        options.languageDir = languageDir.empty() ? "/nonexistent" : languageDir.string();
        app.startUp(store, options, [](const std::string& preset) { return preset; });
        DlgPorts ports{bus, clock, store, app, &cvk::test::namedLayout("us"), nullptr, false};
        ports.desktopMouse = &mouse;
        dlg = std::make_unique<CCorvaneDlg>(ports);
        dlg->show();
        dlg->start();
        settle();
        for (int i = 0; i < 12; ++i)
            dlg->change([](CMainController& c) { c.updateFadeAndButtons(); });
    }
    ~Rig()
    {
        if (FunctionMenu* menu = dlg->functionMenu())
            menu->close();
        settle();
        cvk::setActiveTexts(nullptr);
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    QPoint at(int item) { return dlg->pictureView()->itemPoint(item).value_or(QPoint(-1, -1)); }
    // The pointer comes to rest on an item (from off it: a move to where
    // the pointer already is would be no move).
    void hover(int item)
    {
        QTest::mouseMove(dlg->pictureView(), QPoint(1, 1));
        QTest::mouseMove(dlg->pictureView(), at(item));
    }
    // Button 5 holds the signature `text`.
    void setSignature(const std::u16string& text)
    {
        dlg->change([&text](CMainController& c) {
            cvk::ConfigModel& m = cvk::ControllerProbe::config(c);
            m.block[5] = cvk::kFnSignature;
            m.signatureText.fill(0);
            std::copy_n(text.begin(), std::min(text.size(), m.signatureText.size() - 1),
                        m.signatureText.begin());
        });
    }

    cvk::DesktopMouseSources mouse;
    cvk::sim::VirtualClock clock;
    cvk::sim::SimBus bus{clock};
    cvk::MemorySettingsStore store;
    cvk::CCorvaneApp app;
    std::unique_ptr<CCorvaneDlg> dlg;
};

// Every line of the language file is the hostile text (a 64 KiB one only
// on the lines of the places looked at, so that the file stays within its
// bound): each window, dialog, menu, tip and message shows it as typed.
TEST_P(HostileText, FromALanguageFile)
{
    language_ = true;
    const bool long_ = text_.size() > 1000;
    const std::vector<int> looked = {2, 3, 4, 7, 40, 45, 149, 154, 155, 156, 157, 160, 161, 224, 251};
    std::string file;
    for (int id = 1; id <= cvk::defaultTextTable().back().id; ++id) {
        const bool here = !long_ || std::find(looked.begin(), looked.end(), id) != looked.end();
        file += (here ? text_ : std::string()) + "\n";
    }
    cvk::TempDir languages("hostile-language");
    cvk::putFile(languages / "Language.XX", file);
    MessageWatch messages;
    Rig rig(languages.path());
    ASSERT_TRUE(rig.app.languageFileLoaded());

    // The window, and its link's tip.
    expectDrawnWithinTheScreen("window", rig.dlg.get());
    expectCaptions("window", rig.dlg.get());
    for (QPushButton* b : rig.dlg->findChildren<QPushButton*>())
        if (!b->toolTip().isEmpty() && b->text() != QStringLiteral("Langauge ..."))
            expectRich("link tip", b->toolTip(), false);

    // A button's menu, its rows' hint tips, and the signature tip's heading.
    QTest::mouseMove(rig.dlg->pictureView(), rig.at(1));
    QTest::mouseClick(rig.dlg->pictureView(), Qt::LeftButton, Qt::NoModifier, rig.at(1));
    rig.settle();
    FunctionMenu* menu = rig.dlg->functionMenu();
    ASSERT_NE(menu, nullptr);
    expectDrawnWithinTheScreen("function menu", menu);
    bool hinted = false;
    for (QWidget* row : menu->findChildren<QWidget*>()) {
        if (row->parentWidget() != menu || !row->isEnabled() || row->focusPolicy() != Qt::StrongFocus)
            continue;
        QTest::mouseMove(row);
        rig.settle();
        if (QToolTip::isVisible()) {
            hinted = true;
            expectTip("menu hint", true, !long_);
        }
    }
    EXPECT_TRUE(hinted) << "no row of the menu showed a hint";
    menu->close();
    rig.settle();
    rig.setSignature(u"Anna");
    rig.hover(5);
    expectTip("signature tip", true);

    // The dialogs.
    for (const char* name : {"about", "profile-name", "signature", "keyboard"}) {
        cvk::setActiveTexts(nullptr);
        std::unique_ptr<QDialog> plain = rig.dlg->createDialog(QString::fromLatin1(name), 1);
        plain->show();
        QApplication::processEvents();
        const QSize withDefaults = plain->frameGeometry().size();
        plain.reset();
        cvk::setActiveTexts(&rig.app.texts());
        std::unique_ptr<QDialog> dialog = rig.dlg->createDialog(QString::fromLatin1(name), 1);
        ASSERT_NE(dialog, nullptr) << name;
        expectDrawnWithinTheScreen(QString::fromLatin1(name), dialog.get(), withDefaults);
        expectPlain(QString::fromLatin1(name) + " title", dialog->windowTitle());
        expectCaptions(QString::fromLatin1(name), dialog.get());
    }

    // A question with a translated text: deleting the profile, answered No.
    rig.dlg->change([](CMainController& c) { c.selectLine(0); });
    rig.dlg->postCommand(cvk::kCmdDeleteProfile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.boxes.empty(); }, 2000));
    expectNothingOpened("message box");
    ASSERT_EQ(messages.formats.back(), Qt::PlainText);
    EXPECT_TRUE(messages.fits.back());
    expectPlain("message box", messages.boxes.back());
}

// A profile file brings the hostile text as a profile's name and as its
// signature. Its name shows as typed in the selector and in the question
// of a second import (where a rich-text guess once loaded an <img>); the
// signature in its tip and its dialog. What the file format refuses is
// refused with a message, and nothing changes.
TEST_P(HostileText, FromAProfileFile)
{
    // The name within the format's bound, cut at a character.
    std::string name = text_.substr(0, cvk::kMaxProfileNameBytes);
    std::string escaped;
    for (char c : text_.substr(0, 500))
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    MessageWatch messages;
    Rig rig;
    std::string file = rig.dlg->controller().exportProfileFile();
    const size_t at = file.find("\nprofile Desktop\n");
    ASSERT_NE(at, std::string::npos) << file;
    file.replace(at, 17, "\nprofile " + name + "\n");
    file.replace(file.find("\nend\n", at), 5, "\ntext " + escaped + "\nend\n");
    cvk::TempDir dir("hostile-profile");
    cvk::putFile(dir / "hostile.cvkp", file);
    rig.dlg->profileFiles().chooseFileToOpen = [&dir] {
        return QString::fromStdString((dir / "hostile.cvkp").string());
    };

    const size_t before = rig.dlg->controller().profiles().list().size();
    rig.dlg->profileFiles().importProfiles();
    rig.settle();
    ASSERT_FALSE(messages.boxes.empty());
    expectNothingOpened("import message");
    const auto& list = rig.dlg->controller().profiles().list();
    const bool imported = list.size() == before + 1;
    if (!imported) {
        // Refused (not UTF-8): said so, nothing changed.
        EXPECT_EQ(list.size(), before);
        EXPECT_TRUE(messages.boxes.back().contains(QStringLiteral("Nothing was changed")))
            << messages.boxes.back().toStdString();
        return;
    }
    const QComboBox* selector = rig.dlg->findChild<QComboBox*>();
    ASSERT_NE(selector, nullptr);
    int line = -1;
    for (int i = 0; i < selector->count(); ++i)
        if (selector->itemText(i) != QStringLiteral("Desktop"))
            line = i;
    ASSERT_GE(line, 0);
    expectPlain("selector", selector->itemText(line));
    expectDrawnWithinTheScreen("window with the profile", rig.dlg.get());

    // The same file again: the question names the profile, as typed.
    rig.dlg->profileFiles().importProfiles();
    rig.settle();
    ASSERT_GE(messages.boxes.size(), 2u);
    for (size_t i = 0; i < messages.boxes.size(); ++i) {
        EXPECT_EQ(messages.formats[i], Qt::PlainText);
        EXPECT_TRUE(messages.fits[i]);
    }
    expectPlain("replace question", messages.boxes[messages.boxes.size() - 2]);
    expectNothingOpened("replace question");

    // Chosen: its signature in the tip of a signature button and in the
    // signature dialog; its name in the rename dialog.
    rig.dlg->change([line](CMainController& c) { c.selectLine(line); });
    std::unique_ptr<QDialog> rename = rig.dlg->createDialog(QStringLiteral("profile-name"), 1);
    expectDrawnWithinTheScreen("rename dialog", rename.get());
    expectPlain("rename field", rename->findChild<QLineEdit*>()->text());
    const std::u16string signature(cvk::untilNul(rig.dlg->controller().config().signatureText.data(),
                                                 rig.dlg->controller().config().signatureText.size()));
    ASSERT_FALSE(signature.empty());
    rig.dlg->change([](CMainController& c) { cvk::ControllerProbe::config(c).block[5] = cvk::kFnSignature; });
    rig.hover(5);
    expectTip("signature tip", false);
    std::unique_ptr<QDialog> dialog = rig.dlg->createDialog(QStringLiteral("signature"), 5);
    expectDrawnWithinTheScreen("signature dialog", dialog.get());
    expectPlain("signature field", dialog->findChild<QPlainTextEdit*>()->toPlainText());
}

// The signature as typed (any UTF-16, lone surrogates too): its tip.
TEST_P(HostileText, AsTheSignature)
{
    Rig rig;
    const std::u16string text = QString::fromStdString(text_).left(511).toStdU16String();
    rig.setSignature(text);
    rig.hover(5);
    expectTip("signature tip", false);
    expectDrawnWithinTheScreen("window", rig.dlg.get());
}

// The device's identification in the About box, and a firmware file's name
// in the question before an update.
TEST_P(HostileText, FromTheDeviceAndAFileName)
{
    AboutFacts facts{text_, text_, text_, {{{0, 0, 800, 600}, true}}, "Corvane Dorrin"};
    CAboutCVDlg about(facts);
    expectDrawnWithinTheScreen("about", &about);
    const auto* device = about.findChild<QLabel*>(QStringLiteral("deviceLines"));
    ASSERT_NE(device, nullptr);
    expectLabel("device lines", device, false);

    // A file's name holds no '/'.
    MessageWatch messages;
    const QString name = QString::fromStdString(text_).left(300).replace(QLatin1Char('/'), QLatin1Char('_'));
    ASSERT_TRUE(about.confirmUpdate);
    EXPECT_FALSE(about.confirmUpdate(firmwareConfirmText(QStringLiteral("/tmp/") + name)));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.formats[0], Qt::PlainText);
    EXPECT_TRUE(messages.fits[0]);
    EXPECT_TRUE(
        showsAsTyped(messages.boxes[0], QString(typedPrefix()).replace(QLatin1Char('/'), QLatin1Char('_'))))
        << messages.boxes[0].toStdString();
    expectNothingOpened("firmware question");
}

INSTANTIATE_TEST_SUITE_P(Texts, HostileText, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& param) {
                             return std::string(param.param.name);
                         });

// A profile named <img src="/dev/zero"> imported twice: the second import's
// question names it, and once rendered the window ran out of memory. Now
// the question shows the name, and the window goes on.
TEST(HostileProfileName, ImportingAnImageOfDevZeroTwiceKeepsTheWindow)
{
    Rig rig;
    std::vector<QString> texts;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&texts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box && box->isVisible()) {
            (void)box->grab();
            texts.push_back(box->text());
            (box->button(QMessageBox::No) ? box->button(QMessageBox::No) : box->button(QMessageBox::Ok))
                ->click();
        }
    });
    answer.start();
    std::string file = rig.dlg->controller().exportProfileFile();
    file.replace(file.find("profile Desktop"), 15, "profile <img src=\"/dev/zero\">");
    cvk::TempDir dir("dev-zero");
    cvk::putFile(dir / "zero.cvkp", file);
    rig.dlg->profileFiles().chooseFileToOpen = [&dir] {
        return QString::fromStdString((dir / "zero.cvkp").string());
    };
    rig.dlg->profileFiles().importProfiles();
    rig.settle();
    rig.dlg->profileFiles().importProfiles();
    rig.settle();
    // Imported; the question (answered No); nothing changed.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_TRUE(texts[1].contains(QStringLiteral("'<img src=\"/dev/zero\">' already")))
        << texts[1].toStdString();
    EXPECT_EQ(rig.dlg->controller().profiles().list().size(), 2u);
    EXPECT_TRUE(rig.dlg->isVisible());
}

// The notification area's tip, drawn by Qt or by the desktop, which guess
// at markup: a name with a '<' reads as typed and loads nothing; a plain
// one goes as it is.
TEST(ShownText, TrayTipShowsANameAsTyped)
{
    const QString tip = cvk::shown::trayTip(QStringLiteral("<img src=\"/dev/zero\">\r\n<b>x</b> & y"), 127);
    EXPECT_TRUE(Qt::mightBeRichText(tip)) << "so that a guessing renderer decodes it";
    const Rendered r = rendered(tip);
    EXPECT_FALSE(r.image);
    EXPECT_EQ(r.text, QStringLiteral("<img src=\"/dev/zero\">\n<b>x</b> & y"));
    EXPECT_EQ(cvk::shown::trayTip(QStringLiteral("CV Keys\r\nDesktop"), 127),
              QStringLiteral("CV Keys\nDesktop"));
    EXPECT_EQ(cvk::shown::trayTip(QString(300, QLatin1Char('W')), 127).size(), 128);
}

// Control characters show as their pictures, line breaks stay line
// breaks; a cut never splits a character; a message keeps to its bounds.
TEST(ShownText, VisibleBoundedAndMessageTexts)
{
    EXPECT_EQ(cvk::shown::visible(QStringLiteral("a\r\nb\rc\td\x01\x1b\x7f")),
              QStringLiteral("a\nb\nc\td\u2401\u241b\u2421"));
    const QString pair = QStringLiteral("ab\U0001F600");
    EXPECT_EQ(cvk::shown::bounded(pair, 3), QStringLiteral("ab\u2026"));
    EXPECT_EQ(cvk::shown::bounded(pair, 4), pair);
    EXPECT_EQ(cvk::shown::visible(std::string(100000, 'x'), 10),
              QString(10, QLatin1Char('x')) + QChar(0x2026));
    const QString many = QStringLiteral("line\n").repeated(40);
    EXPECT_EQ(cvk::shown::messageText(many).count(QLatin1Char('\n')), cvk::shown::kMaxMessageLines - 1);
    EXPECT_LE(cvk::shown::messageText(QString(100000, QLatin1Char('W'))).size(),
              cvk::shown::kMaxMessageChars + 1);
}

}  // namespace
