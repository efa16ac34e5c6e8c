// The small dialogs driven by keys and clicks: the signature's caption and
// limit follow what is typed, the profile name needs a name, the language
// choice keeps the preset when closed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "test_support.h"
#include "ui/dialogs.h"

namespace {

// Return starts a new line (it does not press OK); the caption counts the
// key strokes the text becomes, and the limit grows with each line break,
// which the field counts twice but the device takes as one stroke.
TEST(SignatureDialog, CaptionAndLimitFollowTheTyping)
{
    CSignatureDlg dialog(u"", &cvk::test::namedLayout("us"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Signature")) << "no count before the first change";
    auto* edit = dialog.findChild<QPlainTextEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Signature (1/254)"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_TRUE(dialog.isVisible()) << "Return is a line break, not OK";
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Signature (3/254)"));
    EXPECT_EQ(dialog.lengthLimit(), 255);
    EXPECT_EQ(dialog.text(), u"a\r\nb");
}

// A paste past the 254-stroke limit inserts what fits and says how much was
// left out; typing past it is refused. Neither breaks the undo history.
TEST(SignatureDialog, PastePastTheLimitInsertsWhatFitsAndUndoStillWorks)
{
    CSignatureDlg dialog(u"", &cvk::test::namedLayout("us"));
    dialog.show();
    auto* edit = dialog.findChild<QPlainTextEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    for (Qt::Key k : {Qt::Key_A, Qt::Key_B, Qt::Key_C})
        QTest::keyClick(edit, k);
    EXPECT_FALSE(dialog.leftOutNote()->isVisible());

    QApplication::clipboard()->setText(QString(300, QLatin1Char('x')));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("abc") + QString(251, QLatin1Char('x')));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Signature (254/254)"));
    ASSERT_TRUE(dialog.leftOutNote()->isVisible());
    EXPECT_EQ(dialog.leftOutNote()->text(), QStringLiteral("49 characters did not fit and were left out."));

    // A full field refuses a typed character and says so.
    QTest::keyClick(edit, Qt::Key_Y);
    EXPECT_EQ(edit->toPlainText().size(), 254);
    EXPECT_EQ(dialog.leftOutNote()->text(), QStringLiteral("1 character did not fit and was left out."));

    // Undo takes back the paste, then the typing before it.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("abc"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Signature (3/254)"));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), QString());

    // A paste with line breaks counts each twice, as the field does.
    QApplication::clipboard()->setText(QStringLiteral("a\nb").repeated(100));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("a\nb").repeated(63) + QStringLiteral("a"));
    EXPECT_EQ(dialog.leftOutNote()->text(), QStringLiteral("110 characters did not fit and were left out."));
}

TEST(ProfileNameDialog, OkNeedsAName)
{
    CProfileNameDlg dialog("");
    dialog.show();
    auto* edit = dialog.findChild<QLineEdit*>();
    QPushButton* ok = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("OK"))
            ok = b;
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("Office"));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.name(), "Office");
}

TEST(LanguageDialog, ShowsTwoChoicesAndKeepsThePresetWhenClosed)
{
    CDefaultLanguge dialog;
    dialog.setCode("SE");
    int visible = 0;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        visible += b->isVisibleTo(&dialog);
    EXPECT_EQ(visible, 2);
    dialog.reject();
    EXPECT_EQ(dialog.code(), "SE");
    auto* english = dialog.findChild<QPushButton*>(QStringLiteral("EN"));
    ASSERT_NE(english, nullptr);
    EXPECT_FALSE(english->icon().isNull()) << "each choice shows its flag";
    english->click();
    EXPECT_EQ(dialog.code(), "EN");
}

}  // namespace
