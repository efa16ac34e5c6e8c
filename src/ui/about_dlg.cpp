#include "ui/about_dlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/picture_area.h"
#include "app/window_state.h"
#include "device/device_state.h"
#include "device/models.h"
#include "service/firmware_service.h"
#include "texts/text_ids.h"
#include "texts/texts.h"
#include "ui/firmware_dlg.h"
#include "ui/keyboard_access.h"
#include "ui/picture_symbols.h"
#include "ui/shown_text.h"

namespace {

// Converts a UTF-8 std::string, the form every cvk text comes in, to a QString.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Background of the device-lines box, paired with the dark text colour set on that label.
constexpr QColor kDeviceBack(248, 247, 245);
// The widest a tab's or a button's caption is drawn.
constexpr int kCaptionWidth = 200;

// The strip across the top of the first tab: a quiet gradient with the
// program's name, drawn as vectors so it is sharp at any pixel ratio.
class AboutBanner final : public QWidget {
public:
    explicit AboutBanner(QWidget* parent) : QWidget(parent)
    {
        setMinimumSize(350, 100);
        // Stretches across the dialog but never grows vertically, so extra height goes to the
        // body's stretch instead.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // A diagonal gradient runs from dark blue at the top-left corner to pale blue at the
        // bottom-right.
        QLinearGradient back(r.topLeft(), r.bottomRight());
        back.setColorAt(0, QColor(38, 70, 110));
        back.setColorAt(0.55, QColor(74, 118, 160));
        back.setColorAt(1, QColor(164, 196, 222));
        p.fillRect(r, back);

        // Two soft swells echo the pad's outline without drawing a device.
        for (int k = 0; k < 2; ++k) {
            QPainterPath wave;
            // The first swell starts at 62% of the height and the second at 78% (62 and 78 px at
            // the minimum height of 100). The ±34 and +26 px control offsets are fixed, so the
            // swells keep their depth at any height.
            const double base = r.height() * (0.62 + 0.16 * k);
            wave.moveTo(r.left(), base);
            wave.cubicTo(r.left() + r.width() * 0.35, base - 34, r.left() + r.width() * 0.65, base + 26,
                         r.right(), base - 10);
            wave.lineTo(r.bottomRight());
            wave.lineTo(r.bottomLeft());
            wave.closeSubpath();
            // Alpha 28 for the upper swell and 40 for the lower one; where the two overlap, the
            // fill is lighter still.
            p.fillPath(wave, QColor(255, 255, 255, k == 0 ? 28 : 40));
        }

        QFont title = font();
        title.setPixelSize(34);
        title.setWeight(QFont::DemiBold);
        p.setFont(title);
        p.setPen(Qt::white);
        // The title box ends at 55% of the height and is bottom-aligned, so the title sits on that
        // line. The subtitle box starts at 58%, which leaves a 3 px gap at a height of 100.
        const QRectF text = r.adjusted(22, 14, -16, -r.height() * 0.45);
        p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("CV Keys"));

        QFont sub = font();
        sub.setPixelSize(13);
        p.setFont(sub);
        p.setPen(QColor(255, 255, 255, 210));
        p.drawText(r.adjusted(24, r.height() * 0.58, -16, -8), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("for the Corvane pointing pads"));
    }
};

// A 64x64 icon taken at the screen's pixel ratio, so it is not scaled up.
class IconView final : public QWidget {
public:
    explicit IconView(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The icon is painted into the whole fixed 64x64 rectangle.
        cvk::symbols::programIcon(true).paint(&p, rect());
    }
};

// The program's HTML through the one filter. The label takes the width the
// dialog gives it: a long word in a translation or from the device is cut
// at the label's edge instead of widening the dialog.
QLabel* richLabel(const std::string& html, QWidget* parent)
{
    auto* label = new QLabel(parent);
    cvk::shown::setProgramHtml(label, html);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy = label->sizePolicy();
    // Only the horizontal policy changes, so the wrapped text's height still counts in the layout.
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    return label;
}

QWidget* aboutPage(const AboutFacts& facts, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(10);
    column->addWidget(new AboutBanner(page));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 4, 16, 0);
    body->setSpacing(10);
    column->addLayout(body);

    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    head->addWidget(new IconView(page), 0, Qt::AlignTop);
    auto* program = new QVBoxLayout;
    program->setSpacing(4);
    // Built from the build's version and the compile date. The line is plain text and selectable,
    // so it can be copied.
    auto* version = new QLabel(qs(cvk::aboutVersionText(CVKEYS_VERSION, __DATE__)), page);
    version->setObjectName(QStringLiteral("versionText"));
    version->setTextFormat(Qt::PlainText);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    program->addWidget(version);
    auto* copyright = new QLabel(qs(cvk::aboutCopyrightLine()), page);
    copyright->setTextFormat(Qt::PlainText);
    program->addWidget(copyright);
    const QString address = QString::fromLatin1(cvk::kMakerWebAddress);
    // The address is HTML-escaped once, and one arg() fills both the href and the visible text.
    // External links open in the system browser when clicked.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()), page);
    link->setObjectName(QStringLiteral("makerLink"));
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    program->addWidget(link);
    head->addLayout(program, 1);
    body->addLayout(head);

    QLabel* device =
        richLabel(cvk::aboutDeviceLines(facts.hardwareVersion, facts.firmwareText, facts.serialText), page);
    device->setObjectName(QStringLiteral("deviceLines"));
    device->setAutoFillBackground(true);
    QPalette palette = device->palette();
    palette.setColor(QPalette::Window, kDeviceBack);
    palette.setColor(QPalette::WindowText, QColor(40, 40, 40));
    device->setPalette(palette);
    device->setContentsMargins(8, 6, 8, 6);
    // Room for three lines; the extra 12 px match the 6 px top and bottom contents margins.
    device->setMinimumHeight(device->fontMetrics().lineSpacing() * 3 + 12);
    body->addWidget(device);

    QLabel* display = richLabel(cvk::aboutDisplayLines(facts.monitors), page);
    display->setObjectName(QStringLiteral("displayLines"));
    // In line with the device lines' text, not with their box.
    display->setContentsMargins(8, 0, 8, 0);
    body->addWidget(display);
    // The stretch takes any spare height, so the labels stay packed at the top.
    body->addStretch(1);
    return page;
}

}  // namespace

AboutFacts aboutFacts(const cvk::DeviceState& device, const cvk::WindowState& window,
                      const std::vector<cvk::MonitorRect>& monitors)
{
    cvk::MonitorRect primary;
    // Without a primary screen, the default MonitorRect is passed on. QRect's right and bottom are
    // inclusive, so +1 gives exclusive edges: 1920 px wide from 0 gives right 1919, stored as
    // 1920.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        primary = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    }
    // Only a device on its cable can be the one in the bootloader; the
    // receiver alone names no model.
    const bool model = device.attached() && device.modelCode >= cvk::kModelArvelOld;
    // An empty string stands for "no model" whenever the check above fails.
    return {device.hardwareVersionText, window.firmwareText, window.serialText,
            cvk::markPrimary(monitors, primary), model ? cvk::displayName(device.modelCode) : std::string()};
}

// Only the file's name, not its folder, fills %1 of the firmware question.
QString firmwareConfirmText(const QString& hexPath)
{
    // The update reaches only the device in bootloader mode, never the pad
    // the window shows: the question names that one.
    return qs(cvk::textWith(cvk::kTxtFirmwareQuestion, QFileInfo(hexPath).fileName().toStdString()));
}

CAboutCVDlg::CAboutCVDlg(const AboutFacts& facts, QWidget* parent, FirmwareUpdater updater)
    : QDialog(parent), facts_(facts), updater_(std::move(updater))
{
    cvk::ui::installKeyboardAccess();
    cvk::shown::setTitle(this, qs(cvk::text(cvk::kTxtAboutProgram)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 8, 8);

    tabs_ = new QTabWidget(this);
    // Together with oneLine capped at kCaptionWidth, a long translated tab caption is cut at the
    // right instead of widening the dialog.
    tabs_->setElideMode(Qt::ElideRight);
    const QFontMetrics metrics = tabs_->fontMetrics();
    tabs_->addTab(aboutPage(facts, tabs_),
                  cvk::shown::oneLine(qs(cvk::text(cvk::kTxtAboutProgram)), metrics, kCaptionWidth));
    notice_ = new QPlainTextEdit(tabs_);
    notice_->setObjectName(QStringLiteral("legalNotice"));
    notice_->setReadOnly(true);
    notice_->setPlainText(qs(cvk::aboutLegalNotice()));
    // With the scroll bar always shown, the text width stays the same whether or not the notice
    // needs scrolling.
    notice_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette white = notice_->palette();
    white.setColor(QPalette::Base, Qt::white);
    notice_->setPalette(white);
    tabs_->addTab(notice_, cvk::shown::oneLine(qs(cvk::text(cvk::kTxtLegalNotice)), metrics, kCaptionWidth));
    tabs_->setMinimumSize(420, 380);
    layout->addWidget(tabs_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    update_ = new QPushButton(cvk::shown::visible(qs(cvk::text(cvk::kTxtUpdateFirmwareButton))), this);
    update_->setObjectName(QStringLiteral("updateFirmware"));
    // Enter then triggers Close, the default button, and never starts an update.
    update_->setAutoDefault(false);
    // Hidden when the updater is empty, which firmwareUpdater returns for a null service.
    update_->setVisible(static_cast<bool>(updater_));
    connect(update_, &QPushButton::clicked, this, &CAboutCVDlg::updateFirmware);
    buttons->addWidget(update_);
    close_ = new QPushButton(this);
    cvk::shown::setCaption(close_, qs(cvk::text(cvk::kTxtClose)), kCaptionWidth);
    close_->setDefault(true);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    // The filter offers "*.hex" first and then all files. A cancelled dialog returns an empty
    // string, which updateFirmware treats as a stop.
    chooseFirmwareFile = [this] {
        return QFileDialog::getOpenFileName(this, qs(cvk::text(cvk::kTxtUpdateFirmware)), QString(),
                                            qs(cvk::text(cvk::kTxtFirmwareImages)) +
                                                QStringLiteral(" (*.hex);;") +
                                                qs(cvk::text(cvk::kTxtAllFiles)) + QStringLiteral(" (*)"));
    };
    // The question names the file the user picked: shown as typed.
    confirmUpdate = [this](const QString& text) {
        const std::unique_ptr<QMessageBox> box =
            cvk::shown::messageBox(QMessageBox::Question, qs(cvk::text(cvk::kTxtUpdateFirmware)), text,
                                   QMessageBox::Yes | QMessageBox::No, this);
        // No is preset, so pressing Enter does not start an update.
        box->setDefaultButton(QMessageBox::No);
        return box->exec() == QMessageBox::Yes;
    };
}

void CAboutCVDlg::updateFirmware()
{
    // Any empty callable ends the action quietly; the two dialog callables are members and can be
    // replaced after construction.
    if (!updater_ || !chooseFirmwareFile || !confirmUpdate)
        return;
    const QString file = chooseFirmwareFile();
    if (file.isEmpty() || !confirmUpdate(firmwareConfirmText(file)))
        return;
    const std::string path = file.toStdString();
    // The job captures its own copy of the updater and the path by value, so it does not read the
    // dialog's members while the worker runs.
    CFirmwareDlg progress(
        [updater = updater_, path](cvk::service::IUpdateLog& log) { return updater(path, log); }, this);
    // exec blocks until the progress window closes.
    progress.exec();
}

FirmwareUpdater firmwareUpdater(cvk::service::CFirmwareService* service)
{
    // A null service yields an empty updater, which keeps the update button hidden.
    if (!service)
        return {};
    // Runs on the progress window's worker thread; the service takes one
    // update at a time, also when a cancelled one is still ending.
    return [service](const std::string& hexPath, cvk::service::IUpdateLog& log) {
        // The service's result is passed back unchanged to the progress window.
        return service->update(hexPath, log);
    };
}

void showAboutDialog(QWidget* parent, const AboutFacts& facts, FirmwareUpdater updater)
{
    // Modal; the dialog is destroyed when exec returns.
    CAboutCVDlg dialog(facts, parent, std::move(updater));
    dialog.exec();
}
