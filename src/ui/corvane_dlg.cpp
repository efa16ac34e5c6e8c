#include "ui/corvane_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSocketNotifier>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <tuple>

#include "app/corvane_app.h"
#include "app/picture_area.h"
#include "device/model_views.h"
#include "device/models.h"
#include "keys/key_names.h"
#include "platform/hotplug.h"
#include "platform/keyboard_layout.h"
#include "texts/text_ids.h"
#include "texts/texts.h"
#include "ui/about_dlg.h"
#include "ui/dialogs.h"
#include "ui/keyboard_access.h"
#include "ui/keyboard_dlg.h"
#include "ui/manuals.h"
#include "ui/picture_symbols.h"
#include "ui/shown_text.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr int kTickMs = 100;
// The profile row's inset from the window's edges and the gap around the
// picture area.
constexpr int kGroupLeft = 10;
constexpr int kPictureGap = 10;
// The widest a text of the profile row and the links above it may be
// drawn: together they stay within the picture area's width, whatever a
// language file or a profile's name holds.
constexpr int kLinkTextWidth = 240;
constexpr int kGroupTitleWidth = 300;
constexpr int kNameLabelWidth = 100;
constexpr int kProfileButtonTextWidth = 110;
constexpr int kSelectorChars = 16;
constexpr int kProfileNameWidth = 360;
// Menus: a translated text, and a shortcut after a tab.
constexpr int kMenuTextWidth = 360;

}  // namespace

// ------------------------------------------------------------ window

CCorvaneDlg::CCorvaneDlg(const DlgPorts& ports)
    : system_(ports.desktopMouse ? *ports.desktopMouse : cvk::sessionMouseSources()),
      store_(ports.store),
      clock_(ports.clock),
      app_(ports.app),
      layout_(ports.layout),
      hotplug_(ports.hotplug),
      unattended_(ports.unattended),
      firmware_(ports.firmware),
      notices_(QDBusConnection::sessionBus(),
               [this](const std::string& title, const std::string& text) {
                   return tray_ && tray_->showMessage(title, text);
               }),
      controller_(
          cvk::MainPorts{ports.bus, ports.clock, *this, ports.store, system_, ports.layout, &notices_}),
      profileFiles_(*this, controller_, *this),
      screenshots_({*this, controller_, ports.app, system_, ports.layout, ports.firmware})
{
    settingsFile_ = QString::fromStdString(ports.settingsFile);
    cvk::ui::installKeyboardAccess();
    cvk::ui::markAsDialog(this);
    setWindowTitle(QStringLiteral("Corvane Arvel"));
    setWindowIcon(cvk::symbols::programIcon(true));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The links above the profile row, at the right.
    auto* links = new QHBoxLayout;
    links->setContentsMargins(kGroupLeft, 2, kGroupLeft, 0);
    links->addStretch();
    QPushButton* aboutLink = addLink(links, qs(cvk::text(cvk::kTxtAboutProgram)), &CCorvaneDlg::openAbout);
    links->addSpacing(16);
    QPushButton* languageLink = addLink(links, QStringLiteral("Langauge ..."), &CCorvaneDlg::changeLanguage);
    layout->addLayout(links);

    // Profile row.
    auto* top = new QHBoxLayout;
    top->setContentsMargins(kGroupLeft, 0, kGroupLeft, 0);
    layout->addLayout(top);
    profileBox_ = new QGroupBox(this);
    cvk::shown::setCaption(profileBox_, qs(cvk::text(cvk::kTxtProfile)), kGroupTitleWidth);
    auto* profileRow = new QHBoxLayout(profileBox_);
    auto* nameLabel = new QLabel(profileBox_);
    cvk::shown::setPlainText(nameLabel,
                             cvk::shown::oneLine(qs(cvk::text(cvk::kTxtProfileName)) + QLatin1Char(':'),
                                                 nameLabel->fontMetrics(), kNameLabelWidth));
    controls_.profileLabel = nameLabel;
    profileRow->addWidget(nameLabel);
    selector_ = new QComboBox(profileBox_);
    selector_->setEnabled(false);
    // Its width does not follow the names it holds.
    selector_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    selector_->setMinimumContentsLength(kSelectorChars);
    selector_->setIconSize(QSize(0, 0));  // no icons; none of their height either
    selector_->setAccessibleName(cvk::shown::visible(qs(cvk::text(cvk::kTxtProfile))));
    nameLabel->setBuddy(selector_);
    profileRow->addWidget(selector_, 14);
    connect(selector_, &QComboBox::activated, this, &CCorvaneDlg::selectorActivated);
    for (auto [command, textId, button] :
         {std::tuple{cvk::kCmdNewProfile, cvk::kTxtNewProfile, &controls_.newProfile},
          std::tuple{cvk::kCmdRenameProfile, cvk::kTxtRenameProfile, &controls_.renameProfile},
          std::tuple{cvk::kCmdDeleteProfile, cvk::kTxtDeleteProfile, &controls_.deleteProfile}}) {
        *button = new QPushButton(profileBox_);
        cvk::shown::setCaption(*button, qs(cvk::text(textId)), kProfileButtonTextWidth);
        (*button)->setEnabled(false);
        (*button)->setAutoDefault(false);
        profileRow->addWidget(*button, 10);
        connect(*button, &QPushButton::clicked, this, [this, id = command] { dispatch(id); });
    }
    // Export and import, also in the row's context menu, reachable by a
    // button of their own and by the menu keys.
    const QString filesText = qs(cvk::text(cvk::kTxtProfileFilesMenu));
    profileFilesButton_ = new QToolButton(profileBox_);
    profileFilesButton_->setArrowType(Qt::DownArrow);
    profileFilesButton_->setAutoRaise(true);
    profileFilesButton_->setAccessibleName(filesText);
    profileFilesButton_->setToolTip(cvk::shown::plainTip(filesText));
    profileFilesButton_->setFocusPolicy(Qt::StrongFocus);
    // No taller than the row's push buttons: the window keeps its height.
    profileFilesButton_->setMaximumHeight(controls_.newProfile->sizeHint().height());
    profileRow->addWidget(profileFilesButton_);
    connect(profileFilesButton_, &QToolButton::clicked, this, [this] {
        profileFiles_.openMenu(profileFilesButton_->mapToGlobal(QPoint(0, profileFilesButton_->height())));
    });
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(keys, profileBox_, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            QWidget* at = focusWidget() ? focusWidget() : profileBox_;
            profileFiles_.openMenu(at->mapToGlobal(QPoint(0, at->height())));
        });
    }
    top->addWidget(profileBox_, 1);
    // A model without profiles hides the row and its parts; the window
    // keeps its size.
    QList<QWidget*> profileParts = profileBox_->findChildren<QWidget*>();
    profileParts << profileBox_;
    for (QWidget* w : profileParts) {
        QSizePolicy keepSize = w->sizePolicy();
        keepSize.setRetainSizeWhenHidden(true);
        w->setSizePolicy(keepSize);
    }
    layout->addSpacing(kPictureGap);
    profileBox_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(profileBox_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { profileFiles_.openMenu(profileBox_->mapToGlobal(at)); });

    // The picture area spans the window's width, framed above and below.
    picture_ = new PictureView(*this, this);
    layout->addWidget(picture_);

    // The bottom row where these buttons have always been: w is the OK
    // button's width, at most two thirteenths of the window's; Refresh and
    // Read stay hidden (F5 runs Refresh).
    auto* bar = new QWidget(this);
    QPushButton* restore =
        addCommandButton(bar, qs(cvk::text(cvk::kTxtRestoreDefaults)), cvk::kCmdRestoreDefaults);
    auto* help = new QPushButton(cvk::shown::visible(qs(cvk::text(cvk::kTxtHelp))), bar);
    help->setAutoDefault(false);
    help->setEnabled(false);
    connect(help, &QPushButton::clicked, this, &CCorvaneDlg::openHelp);
    QPushButton* ok = addCommandButton(bar, qs(cvk::text(cvk::kTxtOk)), cvk::kCmdOk);
    ok->setDefault(true);
    QPushButton* cancel = addCommandButton(bar, qs(cvk::text(cvk::kTxtCancel)), cvk::kCmdCancel);
    QPushButton* apply = addCommandButton(bar, qs(cvk::text(cvk::kTxtApply)), cvk::kCmdApply);
    apply->setEnabled(false);
    controls_.restoreDefaults = restore;
    controls_.help = help;
    controls_.ok = ok;
    controls_.apply = apply;
    const int width = cvk::kPictureAreaWidth;
    const int h = ok->sizeHint().height();
    const int w = std::min(ok->sizeHint().width(), 2 * width / 13);
    constexpr int kAbove = 11;  // B to the buttons' top
    constexpr int kBelow = 9;
    bar->setFixedSize(width, kAbove + h + kBelow);
    restore->setGeometry(10, kAbove, 2 * w, h);
    help->setGeometry(2 * w + 11, kAbove, w, h);
    ok->setGeometry(width - 3 * w - 13, kAbove, w, h);
    cancel->setGeometry(width - 2 * w - 12, kAbove, w, h);
    apply->setGeometry(width - w - 11, kAbove, w, h);
    // A text longer than its button ends in an ellipsis inside it.
    for (QPushButton* b : {restore, help, ok, cancel, apply}) {
        const int room = b->width() - (b->sizeHint().width() - b->fontMetrics().horizontalAdvance(b->text()));
        cvk::shown::setCaption(b, b->text(), std::max(room, b->width() / 2));
    }
    layout->addWidget(bar);
    // Tab starts at the device picture, then runs through the window from
    // the top.
    QList<QWidget*> order = picture_->focusChain();
    order << aboutLink << languageLink << selector_ << controls_.newProfile << controls_.renameProfile
          << controls_.deleteProfile << profileFilesButton_ << restore << help << ok << cancel << apply;
    for (qsizetype n = 1; n < order.size(); ++n)
        setTabOrder(order[n - 1], order[n]);
    auto* refresh = new QAction(this);
    refresh->setShortcut(QKeySequence::Refresh);
    connect(refresh, &QAction::triggered, this, [this] { dispatch(cvk::kCmdRefresh); });
    addAction(refresh);

    // Posted: the command rebuilds the very menu it came from.
    tray_ = std::make_unique<TrayIcon>(
        *this, TrayIcon::Handlers{[this](int command) { postCommand(command); },
                                  [this](bool hidden) { controller_.setWindowHidden(hidden); }});

    tickTimer_.setInterval(kTickMs);
    connect(&tickTimer_, &QTimer::timeout, this, [this] {
        controller_.updateFadeAndButtons();
        controller_.pollWirelessStatus();
    });
    deviceChangeTimer_.setSingleShot(true);
    connect(&deviceChangeTimer_, &QTimer::timeout, this, [this] {
        controller_.pollDeviceChange();
        armDeviceChangeTimer();
        refreshView();
    });

    refreshView();
}

QPushButton* CCorvaneDlg::addLink(QHBoxLayout* row, const QString& text, void (CCorvaneDlg::*open)())
{
    // A flat button drawn as a link: it takes the focus and Enter like any
    // button, without a rich-text label's cost at start.
    auto* link = new QPushButton(this);
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(cvk::shown::plainTip(text));
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    link->setPalette(palette);
    link->setContentsMargins(0, 0, 0, 0);
    cvk::shown::setCaption(link, text, kLinkTextWidth);
    row->addWidget(link);
    connect(link, &QPushButton::clicked, this, open);
    return link;
}

CCorvaneDlg::~CCorvaneDlg()
{
    if (waitCursor_)
        QApplication::restoreOverrideCursor();
    // The picture asks this window for the device on every focus change;
    // the base class closes the window later, when this part is gone, so the
    // picture goes first.
    delete picture_;
    picture_ = nullptr;
}

QPushButton* CCorvaneDlg::addCommandButton(QWidget* parent, const QString& text, int command)
{
    auto* button = new QPushButton(cvk::shown::visible(text), parent);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, command] { dispatch(command); });
    return button;
}

void CCorvaneDlg::start()
{
    controller_.start();
    refreshView();
    // The keyboard starts at the device picture; the area hands the focus
    // to its first button once they are laid out.
    picture_->takeFocus();
    tickTimer_.start();
    if (hotplug_ && hotplug_->fd() >= 0) {
        hotplugNotifier_ = new QSocketNotifier(hotplug_->fd(), QSocketNotifier::Read, this);
        connect(hotplugNotifier_, &QSocketNotifier::activated, this, &CCorvaneDlg::hotplugReadable);
    }
    // Where udev delivers nothing the monitor's own scan still tells.
    if (hotplug_ && hotplug_->scanPeriodMs() > 0) {
        hotplugScanTimer_.setInterval(hotplug_->scanPeriodMs());
        connect(&hotplugScanTimer_, &QTimer::timeout, this, &CCorvaneDlg::hotplugReadable);
        hotplugScanTimer_.start();
    }
    watchSettingsFile();
    // A settings file that cannot be read (too large, not a file) leaves the
    // window on the defaults: the user is told why instead of seeing an
    // empty list.
    if (std::string problem = store_.lastError(); !problem.empty()) {
        problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
        messageBox("CV Keys", problem + ".", cvk::MessageStyle::Warning);
    }
}

// A save replaces the file by a rename, which ends a watch on the file
// itself: the folder is watched, and the file again whenever it is back.
void CCorvaneDlg::watchSettingsFile()
{
    if (settingsFile_.isEmpty())
        return;
    if (!settingsWatcher_) {
        settingsWatcher_ = new QFileSystemWatcher(this);
        settingsSettle_.setSingleShot(true);
        settingsSettle_.setInterval(200);
        connect(&settingsSettle_, &QTimer::timeout, this, &CCorvaneDlg::settingsFileChanged);
        const auto changed = [this] { settingsSettle_.start(); };
        connect(settingsWatcher_, &QFileSystemWatcher::fileChanged, this, changed);
        connect(settingsWatcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    }
    const QFileInfo info(settingsFile_);
    if (info.absoluteDir().exists() && !settingsWatcher_->directories().contains(info.absolutePath()))
        settingsWatcher_->addPath(info.absolutePath());
    if (info.exists() && !settingsWatcher_->files().contains(info.absoluteFilePath()))
        settingsWatcher_->addPath(info.absoluteFilePath());
}

void CCorvaneDlg::settingsFileChanged()
{
    watchSettingsFile();
    controller_.settingsChangedElsewhere();
    refreshView();
}

void CCorvaneDlg::dispatch(int command)
{
    if (command == cvk::kCmdAbout) {
        openAbout();
        return;
    }
    ++arrivals_;
    controller_.handleCommand(command);
    refreshView();
}

// ------------------------------------------------------------ drawing

void CCorvaneDlg::refreshView()
{
    picture_->refresh();
    const int line = controller_.profiles().currentLine();
    if (selector_->currentIndex() != line && line < selector_->count())
        selector_->setCurrentIndex(line);
}

void CCorvaneDlg::drawBusyPicture() { picture_->showBusy(); }

void CCorvaneDlg::drawWakeFrame(int frame) { picture_->showWakeFrame(frame); }

void CCorvaneDlg::drawWakePrompt(const std::string& text, bool bright)
{
    picture_->showWakePrompt(cvk::shown::visible(text), bright);
}

void CCorvaneDlg::paintEvent(QPaintEvent*)
{
    // The frame in the shadow colour around the picture area.
    QPainter painter(this);
    const QRect r = picture_->geometry();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(r.left(), r.top() - 1, r.right(), r.top() - 1);
    painter.drawLine(r.left(), r.bottom() + 1, r.right(), r.bottom() + 1);
}

void CCorvaneDlg::change(const std::function<void(cvk::CMainController&)>& action)
{
    ++arrivals_;
    action(controller_);
    refreshView();
}

cvk::WindowReply CCorvaneDlg::applyProfileRequest(const std::string& name, bool quiet)
{
    if (requestRunning_ || controller_.device().busy || openMenu_ || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget())
        return {cvk::kReplyNotTaken,
                "the window is busy (a dialog, a menu or a transfer is open); try again"};
    requestRunning_ = true;
    cvk::WindowReply reply;
    change([&](cvk::CMainController& c) { reply = c.applyProfileRequest(name, quiet); });
    requestRunning_ = false;
    return reply;
}

std::string CCorvaneDlg::keyText(uint16_t word) const
{
    return layout_ ? cvk::keyText(word, *layout_) : std::string();
}

void CCorvaneDlg::openWebSite()
{
    if (unattended_) {
        std::fprintf(stderr, "cvkeys: would open %s\n", cvk::kMakerWebAddress);
        return;
    }
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(cvk::kMakerWebAddress)));
}

void CCorvaneDlg::openAbout()
{
    if (unattended_) {
        std::fprintf(stderr, "cvkeys: would show the About box\n");
        return;
    }
    showAboutDialog(this, aboutFacts(controller_.device(), controller_.window(), system_.monitors()),
                    firmwareUpdater(firmware_));
}

void CCorvaneDlg::openHelp()
{
    // The model's manual with the desktop's viewer; a missing one is named
    // so that the user knows what to look for.
    const QString name = qs(controller_.window().helpDocument);
    const QString found = findManual(name);
    if (!found.isEmpty()) {
        if (unattended_) {
            std::fprintf(stderr, "cvkeys: would open %s\n", qPrintable(found));
            return;
        }
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(found)))
            return;
    }
    messageBox(qs(cvk::text(cvk::kTxtHelp)).remove(QLatin1Char('&')).toStdString(),
               cvk::textWith(cvk::kTxtManualMissing, name.toStdString()), cvk::MessageStyle::Information);
}

// ------------------------------------------------------------ function menus

void CCorvaneDlg::openButtonMenu(int button, const QPoint& globalPos)
{
    if (openMenu_)
        return;
    const bool ctrl = (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
    const std::optional<std::vector<cvk::MenuItem>> items = controller_.openButtonMenu(button, ctrl);
    if (!items)
        return;
    openMenu_ = new FunctionMenu(this);
    openMenu_->setAccessibleName(button == 0 ? qs(cvk::text(cvk::kTxtPadFunctions))
                                             : qs(cvk::text(cvk::kTxtButtonFunctions)).arg(button));
    openMenu_->setItems(*items);
    // Posted: the command may rebuild the window while the menu closes.
    openMenu_->onCommand = [this](int command) { postCommand(command); };
    openMenu_->onClosed = [this] {
        openMenu_ = nullptr;
        picture_->refresh();
    };
    openMenu_->popup(globalPos);
}

// ------------------------------------------------------------ profile row

void CCorvaneDlg::selectorActivated(int line)
{
    // The selector is refilled by the selection change: let its signal end
    // first.
    QTimer::singleShot(0, this, [this, line] {
        ++arrivals_;
        controller_.selectLine(line);
        refreshView();
    });
}

void CCorvaneDlg::profilesChanged()
{
    {
        const QSignalBlocker blocker(selector_);
        selector_->clear();
        const QFontMetrics metrics = selector_->fontMetrics();
        const int current = controller_.profiles().currentLine();
        const bool modified = controller_.window().modified;
        int n = 0;
        for (const cvk::SelectorLine& line : controller_.profiles().selector()) {
            // The mark goes after the shortened name, so that it always shows.
            const QString name = cvk::shown::oneLine(qs(line.name), metrics, kProfileNameWidth);
            const bool marked = n++ == current && modified;
            selector_->addItem(qs(cvk::profileLineText(name.toStdString(), marked)));
        }
        selector_->setCurrentIndex(controller_.profiles().currentLine());
    }
    tray_->setMenu(controller_.trayMenu());
}

std::optional<std::string> CCorvaneDlg::askProfileName(const std::string& current)
{
    CProfileNameDlg dialog(current, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.name();
}

std::optional<std::u16string> CCorvaneDlg::askSignature(const std::u16string& current)
{
    CSignatureDlg dialog(current, layout_, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.text();
}

std::optional<uint16_t> CCorvaneDlg::askKeyCombination(uint16_t current)
{
    return askKeyCombinationDialog(this, current, layout_);
}

std::string CCorvaneDlg::askLanguage(const std::string& preset) { return askLanguageDialog(this, preset); }

void CCorvaneDlg::changeLanguage() { changeLanguageTo(askLanguage(app_.language())); }

void CCorvaneDlg::changeLanguageTo(const std::string& chosen)
{
    std::string error;
    if (!app_.changeLanguage(store_, chosen, &error)) {
        if (!error.empty())
            messageBox(cvk::text(cvk::kTxtSaveErrorCaption), cvk::textWith(cvk::kTxtSettingsNotSaved, error),
                       cvk::MessageStyle::Error);
        return;
    }
    // The new language takes effect in a new copy of the program.
    restartRequested_ = true;
    endWindow();
}

void CCorvaneDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* about = menu.addAction(
        cvk::shown::menuText(qs(cvk::text(cvk::kTxtAboutProgram)), menu.fontMetrics(), kMenuTextWidth));
    QAction* language = menu.addAction(QStringLiteral("Langauge ..."));
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == about)
        openAbout();
    else if (chosen == language)
        changeLanguage();
}

// ------------------------------------------------------------ view port

void CCorvaneDlg::postCommand(int command)
{
    QTimer::singleShot(0, this, [this, command] { dispatch(command); });
}

void CCorvaneDlg::beep(int, int) { QApplication::beep(); }
void CCorvaneDlg::messageBeep() { QApplication::beep(); }
void CCorvaneDlg::flash() { QApplication::alert(this); }

cvk::MessageAnswer CCorvaneDlg::messageBox(const std::string& caption, const std::string& text,
                                           cvk::MessageStyle style)
{
    const QString title = caption.empty() ? QStringLiteral("CV Keys") : qs(caption);
    if (unattended_) {
        std::fprintf(stderr, "cvkeys: %s: %s\n", qPrintable(cvk::shown::visible(title)),
                     qPrintable(cvk::shown::visible(text)));
        // Nobody to ask: a run without a user keeps what it was told to end.
        if (style == cvk::MessageStyle::ApplyDiscardCancel)
            return cvk::MessageAnswer::Discard;
        return cvk::isQuestion(style) ? cvk::MessageAnswer::No : cvk::MessageAnswer::Ok;
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (style) {
    case cvk::MessageStyle::Information: icon = QMessageBox::Information; break;
    case cvk::MessageStyle::Warning: icon = QMessageBox::Warning; break;
    case cvk::MessageStyle::Error:
    case cvk::MessageStyle::YesNoStop: icon = QMessageBox::Critical; break;
    case cvk::MessageStyle::YesNoQuestion:
    case cvk::MessageStyle::YesNoDefaultNo:
    case cvk::MessageStyle::ApplyDiscardCancel: icon = QMessageBox::Question; break;
    }
    if (style == cvk::MessageStyle::ApplyDiscardCancel)
        return askApplyDiscardCancel(title, qs(text));
    const bool question = cvk::isQuestion(style);
    const std::unique_ptr<QMessageBox> box = cvk::shown::messageBox(
        icon, title, qs(text),
        question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::StandardButtons(QMessageBox::Ok), this);
    if (style == cvk::MessageStyle::YesNoDefaultNo)
        box->setDefaultButton(QMessageBox::No);
    const int answer = box->exec();
    if (!question)
        return cvk::MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? cvk::MessageAnswer::Yes : cvk::MessageAnswer::No;
}

cvk::MessageAnswer CCorvaneDlg::askApplyDiscardCancel(const QString& title, const QString& text)
{
    // The buttons carry the window's own words, so a language file reaches
    // them; Escape and the close box keep the window.
    const std::unique_ptr<QMessageBox> box =
        cvk::shown::messageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, this);
    QPushButton* apply =
        box->addButton(cvk::shown::visible(qs(cvk::text(cvk::kTxtApply))), QMessageBox::AcceptRole);
    QPushButton* discard =
        box->addButton(cvk::shown::visible(qs(cvk::text(cvk::kTxtDiscard))), QMessageBox::DestructiveRole);
    QPushButton* cancel =
        box->addButton(cvk::shown::visible(qs(cvk::text(cvk::kTxtCancel))), QMessageBox::RejectRole);
    apply->setObjectName(QStringLiteral("apply"));
    discard->setObjectName(QStringLiteral("discard"));
    cancel->setObjectName(QStringLiteral("cancel"));
    box->setDefaultButton(apply);
    box->setEscapeButton(cancel);
    box->exec();
    if (box->clickedButton() == apply)
        return cvk::MessageAnswer::Apply;
    if (box->clickedButton() == discard)
        return cvk::MessageAnswer::Discard;
    return cvk::MessageAnswer::Cancel;
}

void CCorvaneDlg::setTitle(const std::string& text) { cvk::shown::setTitle(this, qs(text)); }

void CCorvaneDlg::setTrayTip(const std::string& text) { tray_->setTip(text); }

void CCorvaneDlg::setTrayIcon(int iconId) { tray_->setDevicePresent(iconId != cvk::kIconNoDevice); }

void CCorvaneDlg::controlsChanged(const cvk::WindowControls& c)
{
    const auto apply = [](QWidget* widget, const cvk::ControlState& state) {
        if (state.enabled)
            widget->setEnabled(*state.enabled);
        if (state.shown)
            widget->setVisible(*state.shown);
    };
    apply(controls_.ok, c.ok);
    apply(controls_.apply, c.apply);
    apply(profileBox_, c.profileBox);
    apply(controls_.profileLabel, c.profileLabel);
    apply(selector_, c.profileSelector);
    apply(controls_.newProfile, c.newProfile);
    apply(controls_.deleteProfile, c.deleteProfile);
    apply(controls_.renameProfile, c.renameProfile);
    apply(controls_.help, c.help);
    apply(controls_.restoreDefaults, c.restoreDefaults);
}

void CCorvaneDlg::showWindow()
{
    if (tray_->holdsWindow())
        tray_->restoreWindow();
    else if (!isVisible())
        show();
}

void CCorvaneDlg::closeWindow() { endWindow(); }

void CCorvaneDlg::endWindow()
{
    ending_ = true;
    tickTimer_.stop();
    deviceChangeTimer_.stop();
    tray_->hideIcon();
    close();
    // The window may sit hidden in the notification area, where closing it
    // does not end the event loop by itself.
    QCoreApplication::quit();
}

cvk::PumpResult CCorvaneDlg::pump()
{
    const uint64_t before = arrivals_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return {arrivals_ != before, !isVisible()};
}

void CCorvaneDlg::waitCursor(bool on)
{
    if (on && !waitCursor_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!on && waitCursor_)
        QApplication::restoreOverrideCursor();
    waitCursor_ = on;
}

// ------------------------------------------------------------ window events

void CCorvaneDlg::closeEvent(QCloseEvent* event)
{
    if (ending_) {
        event->accept();
        return;
    }
    // The close box acts as Cancel, which ends the window through the core.
    event->ignore();
    postCommand(cvk::kCmdCancel);
}

void CCorvaneDlg::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The user may have switched the keyboard layout while elsewhere: key
    // names on the buttons follow the layout in use.
    const bool switched = event->type() == QEvent::KeyboardLayoutChange && layout_;
    if (switched ||
        (event->type() == QEvent::ActivationChange && isActiveWindow() && layout_ && layout_->refresh())) {
        picture_->keyNamesChanged();
        refreshView();
    }
    if (event->type() == QEvent::WindowStateChange)
        tray_->windowStateChanged();
}

void CCorvaneDlg::bringToFront()
{
    if (ending_)
        return;
    if (!isVisible() || tray_->holdsWindow()) {
        tray_->restoreWindow();
    } else {
        showNormal();
        raise();
        activateWindow();
    }
}

// ------------------------------------------------------------ device changes

void CCorvaneDlg::hotplugReadable()
{
    for (cvk::HotplugEvent event : hotplug_->drain()) {
        ++arrivals_;
        controller_.deviceChanged(event == cvk::HotplugEvent::Arrival);
    }
    armDeviceChangeTimer();
}

void CCorvaneDlg::armDeviceChangeTimer()
{
    const std::optional<int64_t> deadline = controller_.deviceChangeTimer().deadline();
    if (!deadline) {
        deviceChangeTimer_.stop();
        return;
    }
    const int64_t wait = std::max<int64_t>(0, *deadline - clock_.nowMs());
    deviceChangeTimer_.start(static_cast<int>(std::min<int64_t>(wait, 60'000)));
}
