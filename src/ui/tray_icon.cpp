#include "ui/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "app/main_controller.h"
#include "app/tray_rules.h"
#include "ui/picture_symbols.h"
#include "ui/shown_text.h"
#include "ui/status_notifier_item.h"

namespace {

// The notification area cuts tips at 127 characters.
constexpr int kTipLength = 127;
// A profile's name or a translated text, and a shortcut after a tab.
constexpr int kMenuTextWidth = 360;
// How soon a window hidden behind an XEmbed icon comes back after the tray
// has gone; the look is a local query, so it costs nothing noticeable.
constexpr int kHostWatchMs = 2000;

void setBold(QAction* action)
{
    QFont font = action->font();
    font.setBold(true);
    action->setFont(font);
}

}  // namespace

TrayIcon::TrayIcon(QWidget& window, Handlers handlers, const QDBusConnection& bus, bool xembed)
    : window_(window), handlers_(std::move(handlers))
{
    sni_ = std::make_unique<StatusNotifierItem>(
        bus, StatusNotifierItem::Handlers{[this] { clicked(QSystemTrayIcon::Trigger); },
                                          [this](int command) { handlers_.command(command); },
                                          [this](bool) { hostChanged(); }});
    sni_->setIcon(cvk::symbols::programIcon(true));
    if (!xembed || sni_->hostPresent())
        return;
    icon_ = new QSystemTrayIcon(cvk::symbols::programIcon(true), &window_);
    menu_ = new QMenu(&window_);
    // The toolkit opens the menu on the right button (Context); the left
    // button must leave the pointer free for a double-click.
    icon_->setContextMenu(menu_);
    QObject::connect(icon_, &QSystemTrayIcon::activated, &window_,
                     [this](QSystemTrayIcon::ActivationReason reason) { clicked(reason); });
    hostWatch_ = new QTimer(&window_);
    hostWatch_->setInterval(kHostWatchMs);
    QObject::connect(hostWatch_, &QTimer::timeout, &window_, [this] { hostChanged(); });
}

TrayIcon::~TrayIcon() { hideIcon(); }

void TrayIcon::clicked(int reason)
{
    cvk::IconClick click = cvk::IconClick::Single;
    switch (reason) {
    case QSystemTrayIcon::DoubleClick: click = cvk::IconClick::Double; break;
    case QSystemTrayIcon::MiddleClick: click = cvk::IconClick::Middle; break;
    case QSystemTrayIcon::Context: click = cvk::IconClick::Context; break;
    default: break;
    }
    if (cvk::iconAction(click) == cvk::IconAction::Restore && hidden_)
        restoreWindow();
}

bool TrayIcon::qtTrayAvailable() const { return icon_ && QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::hostChanged()
{
    const cvk::TrayFacts facts{sni_->hostPresent() || qtTrayAvailable(),
                               sni_->shown() || (icon_ && icon_->isVisible())};
    if (cvk::restoreOnHostChange(facts, hidden_))
        restoreWindow();
}

void TrayIcon::setTip(const std::string& text)
{
    // A profile's name in the tip shows as typed, whoever draws the tip.
    const QString tip = cvk::shown::trayTip(QString::fromStdString(text), kTipLength);
    sni_->setTip(QStringLiteral("CV Keys"), tip);
    if (icon_)
        icon_->setToolTip(tip);
}

void TrayIcon::setDevicePresent(bool present)
{
    sni_->setIcon(cvk::symbols::programIcon(present));
    if (icon_)
        icon_->setIcon(cvk::symbols::programIcon(present));
}

void TrayIcon::setMenu(const std::vector<cvk::TrayMenuItem>& items)
{
    sni_->setMenu(items);
    if (!menu_)
        return;
    menu_->clear();
    for (const cvk::TrayMenuItem& item : items) {
        if (item.command == 0) {
            menu_->addSeparator();
            continue;
        }
        // A profile's name shows as typed ('&' is no mnemonic, a tab no
        // shortcut); the program's own items keep theirs.
        const bool option = item.command == cvk::kCmdTrayNotices;
        const bool profile = item.command >= cvk::kCmdTrayProfileFirst &&
                             item.command < cvk::kCmdTrayProfileFirst + cvk::kTrayProfileLimit;
        const QFontMetrics metrics = menu_->fontMetrics();
        const QString name = QString::fromStdString(item.text);
        QString text = profile ? cvk::shown::oneLine(name, metrics, kMenuTextWidth)
                                     .replace(QLatin1Char('&'), QStringLiteral("&&"))
                               : cvk::shown::menuText(name, metrics, kMenuTextWidth);
        QAction* action = menu_->addAction(text);
        if (item.checked || option) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        if (item.isDefault) {
            action->setIcon(cvk::symbols::programIcon(true));
            setBold(action);
            menu_->setDefaultAction(action);
        }
        const int command = item.command;
        QObject::connect(action, &QAction::triggered, &window_,
                         [this, command] { handlers_.command(command); });
    }
}

void TrayIcon::windowStateChanged()
{
    if (!(window_.windowState() & Qt::WindowMinimized) || hidden_)
        return;
    QTimer::singleShot(0, &window_, [this] {
        if (window_.windowState() & Qt::WindowMinimized)
            hideWindow();
    });
}

bool TrayIcon::hideWindow()
{
    // The hosts are asked afresh: one may have started or gone since.
    bool shown = sni_->show();
    if (!shown && qtTrayAvailable()) {
        icon_->show();
        shown = icon_->isVisible();
    }
    if (!cvk::hideOnMinimise({sni_->hostPresent() || qtTrayAvailable(), shown})) {
        hideIcon();
        return false;  // no icon, so the window stays where it is
    }
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.hide();
    setHidden(true);
    return true;
}

void TrayIcon::setHidden(bool hidden)
{
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    if (hostWatch_) {
        if (hidden && icon_->isVisible())
            hostWatch_->start();
        else
            hostWatch_->stop();
    }
    if (handlers_.hiddenChanged)
        handlers_.hiddenChanged(hidden);
}

void TrayIcon::restoreWindow()
{
    hideIcon();
    window_.show();
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
    setHidden(false);
}

void TrayIcon::hideIcon()
{
    sni_->hide();
    if (icon_)
        icon_->hide();
}

bool TrayIcon::showMessage(const std::string& title, const std::string& text)
{
    if (!icon_ || !icon_->isVisible())
        return false;
    icon_->showMessage(QString::fromStdString(title), QString::fromStdString(text),
                       cvk::symbols::programIcon(true));
    return true;
}
