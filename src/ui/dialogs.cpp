#include "ui/dialogs.h"

#include <algorithm>
#include <functional>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "texts/text_ids.h"
#include "texts/texts.h"
#include "ui/picture_symbols.h"
#include "ui/shown_text.h"

// The flags live in a static library, whose resource initialiser the linker
// would drop as unreferenced.
static void registerFlags() { Q_INIT_RESOURCE(flags); }

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr int kFlagSize = 48;
// The widest a translated caption or prompt is drawn.
constexpr int kButtonTextWidth = 150;
constexpr int kPromptWidth = 400;

// The edit field counts a line break as two characters, as the device's
// stroke limit was laid out for.
int editLength(const QString& text) { return static_cast<int>(text.size() + text.count(QLatin1Char('\n'))); }

// The longest start of `text` whose cost in the field's count stays within
// `room`; a surrogate pair is never split.
qsizetype fittingPrefix(const QString& text, int room)
{
    int used = 0;
    qsizetype n = 0;
    while (n < text.size()) {
        const qsizetype step = text[n].isHighSurrogate() && n + 1 < text.size() ? 2 : 1;
        const int cost = text[n] == QLatin1Char('\n') ? 2 : static_cast<int>(step);
        if (used + cost > room)
            break;
        used += cost;
        n += step;
    }
    return n;
}

// A text field that takes no more than its limit, as a limited edit control
// does: typing past it is refused, a paste inserts what fits. Both leave the
// field's undo history whole, because nothing is inserted only to be taken
// back.
class LimitedTextEdit final : public QPlainTextEdit {
public:
    LimitedTextEdit(std::function<int()> room, std::function<void(int)> leftOut, QWidget* parent)
        : QPlainTextEdit(parent), room_(std::move(room)), leftOut_(std::move(leftOut))
    {}

protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!source->hasText()) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        QString text = source->text();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const qsizetype fits = fittingPrefix(text, room_());
        if (fits > 0) {
            // One undo step of its own, apart from the typing before it.
            QTextCursor cursor = textCursor();
            cursor.beginEditBlock();
            cursor.insertText(text.left(fits));
            cursor.endEditBlock();
            setTextCursor(cursor);
            ensureCursorVisible();
        }
        leftOut_(static_cast<int>(text.size() - fits));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const QString typed = lineBreak ? QStringLiteral("\n") : event->text();
        const bool inserts = lineBreak || (!typed.isEmpty() && typed.at(0).isPrint());
        if (inserts && !(event->modifiers() & Qt::ControlModifier) && !event->matches(QKeySequence::Paste)) {
            if (fittingPrefix(typed, room_()) < typed.size()) {
                leftOut_(static_cast<int>(typed.size()));
                return;
            }
            leftOut_(0);
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    std::function<int()> room_;
    std::function<void(int)> leftOut_;
};

QDialogButtonBox* okCancel(QDialog* dialog)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    cvk::shown::setCaption(box->button(QDialogButtonBox::Ok), qs(cvk::text(cvk::kTxtOk)), kButtonTextWidth);
    cvk::shown::setCaption(box->button(QDialogButtonBox::Cancel), qs(cvk::text(cvk::kTxtCancel)),
                           kButtonTextWidth);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

}  // namespace

// ------------------------------------------------------------ language

namespace {

// A flag drawn from its SVG into a 48x48 icon, centred, with a thin frame
// so that the white of a flag stays apart from the button.
QIcon flagIcon(const char* code)
{
    static const bool registered = (registerFlags(), true);
    (void)registered;
    QSvgRenderer svg(QStringLiteral(":/flags/%1.svg").arg(QString::fromLatin1(code)));
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(kFlagSize, kFlagSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF size =
            QSizeF(svg.defaultSize()).scaled(QSizeF(kFlagSize, kFlagSize - 8), Qt::KeepAspectRatio);
        const QRectF target(QPointF((kFlagSize - size.width()) / 2, (kFlagSize - size.height()) / 2), size);
        svg.render(&painter, target);
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.drawRect(target.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

CDefaultLanguge::CDefaultLanguge(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Default Language"));
    setWindowIcon(cvk::symbols::programIcon(true));
    auto* layout = new QVBoxLayout(this);
    struct Choice {
        const char* caption;
        const char* code;
        const char* flag;
        bool offered;
    };
    // English is built in and Swedish ships as a language file; the other
    // languages have no translation yet.
    static constexpr Choice kChoices[] = {{"English", "EN", "en", true},
                                          {"Svenska", "SE", "se", true},
                                          {"Norska", "NO", "no", false},
                                          {"Suomi", "FI", "fi", false},
                                          {"Danska", "DK", "dk", false}};
    for (const Choice& c : kChoices) {
        auto* button = new QPushButton(flagIcon(c.flag), QString::fromUtf8(c.caption), this);
        button->setIconSize(QSize(kFlagSize, kFlagSize));
        button->setMinimumSize(250, 56);
        button->setAutoDefault(false);
        button->setVisible(c.offered);
        button->setEnabled(c.offered);
        button->setObjectName(QString::fromLatin1(c.code));
        layout->addWidget(button);
        const std::string code = c.code;
        connect(button, &QPushButton::clicked, this, [this, code] {
            code_ = code;
            accept();
        });
    }
}

std::string askLanguageDialog(QWidget* parent, const std::string& preset)
{
    CDefaultLanguge dialog(parent);
    dialog.setCode(preset);
    dialog.exec();
    return dialog.code();
}

// ------------------------------------------------------------ profile name

CProfileNameDlg::CProfileNameDlg(const std::string& name, QWidget* parent) : QDialog(parent)
{
    cvk::shown::setTitle(
        this, qs(name.empty() ? cvk::text(cvk::kTxtNewProfile) : cvk::text(cvk::kTxtRenameProfile)));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(this);
    cvk::shown::setPlainText(prompt, cvk::shown::oneLine(qs(cvk::text(cvk::kTxtEnterProfileName)),
                                                         prompt->fontMetrics(), kPromptWidth));
    layout->addWidget(prompt);
    edit_ = new QLineEdit(qs(name), this);
    edit_->setMinimumWidth(280);
    layout->addWidget(edit_);
    QDialogButtonBox* box = okCancel(this);
    layout->addWidget(box);
    ok_ = box->button(QDialogButtonBox::Ok);
    ok_->setEnabled(!name.empty());
    connect(edit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); });
    edit_->selectAll();
    edit_->setFocus();
}

std::string CProfileNameDlg::name() const { return edit_->text().toStdString(); }

void CProfileNameDlg::accept()
{
    if (edit_->text().isEmpty())
        return;
    QDialog::accept();
}

// ------------------------------------------------------------ signature

CSignatureDlg::CSignatureDlg(const std::u16string& text, cvk::IKeyboardLayout* layout, QWidget* parent)
    : QDialog(parent), layout_(layout), model_(cvk::text(cvk::kTxtSignature, "Signature"), text)
{
    cvk::shown::setTitle(this, qs(model_.caption()));
    auto* box = new QVBoxLayout(this);
    edit_ =
        new LimitedTextEdit([this] { return room(); }, [this](int characters) { leftOut(characters); }, this);
    edit_->setTabChangesFocus(true);
    edit_->setMinimumSize(420, 200);
    box->addWidget(edit_);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("leftOut"));
    note_->setWordWrap(true);
    note_->hide();
    box->addWidget(note_);
    box->addWidget(okCancel(this));

    QString shown = QString::fromStdU16String(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Filling the field is not an edit: the caption keeps its base until
    // the user changes the text.
    edit_->setPlainText(shown);
    edit_->moveCursor(QTextCursor::End);
    accepted_ = shown;
    limit_ = std::max(cvk::kMaxSignatureStrokes, editLength(shown));
    connect(edit_, &QPlainTextEdit::textChanged, this, &CSignatureDlg::edited);
    edit_->setFocus();
}

std::u16string CSignatureDlg::text() const
{
    QString t = edit_->toPlainText();
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t.toStdU16String();
}

int CSignatureDlg::room() const
{
    const QTextCursor cursor = edit_->textCursor();
    QString selected = cursor.selectedText();
    // A selection reports its line breaks as paragraph separators.
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return std::max(0, limit_ - editLength(edit_->toPlainText()) + editLength(selected));
}

void CSignatureDlg::leftOut(int characters)
{
    if (characters <= 0) {
        note_->hide();
        return;
    }
    note_->setText(characters == 1
                       ? QStringLiteral("1 character did not fit and was left out.")
                       : QStringLiteral("%1 characters did not fit and were left out.").arg(characters));
    note_->show();
}

void CSignatureDlg::edited()
{
    const QString now = edit_->toPlainText();
    const int length = editLength(now);
    if (length > limit_ && length > editLength(accepted_)) {
        // Past the limit: the field refuses the change, as a limited edit
        // control does.
        const int grown = static_cast<int>(now.size() - accepted_.size());
        const int position =
            std::clamp(edit_->textCursor().position() - grown, 0, static_cast<int>(accepted_.size()));
        const QSignalBlocker blocker(edit_);
        edit_->setPlainText(accepted_);
        QTextCursor cursor = edit_->textCursor();
        cursor.setPosition(position);
        edit_->setTextCursor(cursor);
        return;
    }
    accepted_ = now;
    if (!layout_)
        return;
    model_.textChanged(text(), *layout_);
    limit_ = model_.lengthLimit();
    cvk::shown::setTitle(this, qs(model_.caption()));
}
