#include "ui/tray_icon.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "app/main_controller.h"
#include "ui/picture_symbols.h"
#include "ui/shown_text.h"

namespace {

// The notification area cuts tips at 127 characters.
constexpr int kTipLength = 127;
// A profile's name or a translated text, and a shortcut after a tab.
constexpr int kMenuTextWidth = 360;

void setBold(QAction* action)
{
    QFont font = action->font();
    font.setBold(true);
    action->setFont(font);
}

}  // namespace

TrayIcon::TrayIcon(QWidget& window, bool hostAvailable, std::function<void(int)> onCommand)
    : window_(window), onCommand_(std::move(onCommand))
{
    if (!hostAvailable)
        return;
    icon_ = new QSystemTrayIcon(cvk::symbols::programIcon(true), &window_);
    menu_ = new QMenu(&window_);
    icon_->setContextMenu(menu_);
    QObject::connect(icon_, &QSystemTrayIcon::activated, icon_,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger)
                             menu_->popup(QCursor::pos());
                         else if (reason == QSystemTrayIcon::DoubleClick)
                             restoreWindow();
                     });
}

TrayIcon::~TrayIcon() { hideIcon(); }

void TrayIcon::setTip(const std::string& text)
{
    // A profile's name in the tip shows as typed, whoever draws the tip.
    if (icon_)
        icon_->setToolTip(cvk::shown::trayTip(QString::fromStdString(text), kTipLength));
}

void TrayIcon::setDevicePresent(bool present)
{
    if (icon_)
        icon_->setIcon(cvk::symbols::programIcon(present));
}

void TrayIcon::setMenu(const std::vector<cvk::TrayMenuItem>& items)
{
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
        const bool profile = item.command >= cvk::kCmdTrayProfileFirst &&
                             item.command < cvk::kCmdTrayProfileFirst + cvk::kTrayProfileLimit;
        const QFontMetrics metrics = menu_->fontMetrics();
        const QString name = QString::fromStdString(item.text);
        QString text = profile ? cvk::shown::oneLine(name, metrics, kMenuTextWidth)
                                     .replace(QLatin1Char('&'), QStringLiteral("&&"))
                               : cvk::shown::menuText(name, metrics, kMenuTextWidth);
        QAction* action = menu_->addAction(text);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item.isDefault) {
            action->setIcon(cvk::symbols::programIcon(true));
            setBold(action);
            menu_->setDefaultAction(action);
        }
        const int command = item.command;
        QObject::connect(action, &QAction::triggered, &window_, [this, command] { onCommand_(command); });
    }
}

void TrayIcon::windowStateChanged()
{
    if (!(window_.windowState() & Qt::WindowMinimized) || !icon_)
        return;
    QTimer::singleShot(0, &window_, [this] {
        if (window_.windowState() & Qt::WindowMinimized)
            hideWindow();
    });
}

bool TrayIcon::hideWindow()
{
    if (!icon_)
        return false;
    icon_->show();
    if (!icon_->isVisible())
        return false;  // no icon, so the window stays where it is
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.hide();
    return true;
}

bool TrayIcon::holdsWindow() const { return icon_ && icon_->isVisible(); }

void TrayIcon::restoreWindow()
{
    hideIcon();
    window_.show();
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
}

void TrayIcon::hideIcon()
{
    if (icon_)
        icon_->hide();
}
