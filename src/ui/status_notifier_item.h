#pragma once
// The notification-area icon as a StatusNotifierItem on the session bus,
// with its menu as com.canonical.dbusmenu: the icon KDE and GNOME (with the
// AppIndicator extension) show. Qt's own D-Bus icon is chosen once at start
// and never sees a host that comes later; this one follows the
// StatusNotifierWatcher as it comes and goes.

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class QDBusArgument;
class QDBusServiceWatcher;

namespace cvk {
struct TrayMenuItem;
}

// The wire types of the two interfaces, for the item and for a host (tests).
namespace sni {
struct Pixmap {  // (iiay): ARGB32 in network byte order
    int width = 0;
    int height = 0;
    QByteArray data;
};
struct ToolTip {  // (sa(iiay)ss)
    QString iconName;
    QList<Pixmap> pixmaps;
    QString title;
    QString text;
};
struct MenuLayout {  // (ia{sv}av), the children as variants of the same
    int id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};
struct ItemProperties {  // (ia{sv})
    int id = 0;
    QVariantMap properties;
};
void registerTypes();
}  // namespace sni

QDBusArgument& operator<<(QDBusArgument& a, const sni::Pixmap& p);
const QDBusArgument& operator>>(const QDBusArgument& a, sni::Pixmap& p);
QDBusArgument& operator<<(QDBusArgument& a, const sni::ToolTip& t);
const QDBusArgument& operator>>(const QDBusArgument& a, sni::ToolTip& t);
QDBusArgument& operator<<(QDBusArgument& a, const sni::MenuLayout& m);
const QDBusArgument& operator>>(const QDBusArgument& a, sni::MenuLayout& m);
Q_DECLARE_METATYPE(sni::Pixmap)
Q_DECLARE_METATYPE(sni::ToolTip)
QDBusArgument& operator<<(QDBusArgument& a, const sni::ItemProperties& p);
const QDBusArgument& operator>>(const QDBusArgument& a, sni::ItemProperties& p);
Q_DECLARE_METATYPE(sni::MenuLayout)
Q_DECLARE_METATYPE(sni::ItemProperties)

class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        // A click on the icon (Activate) or on a menu item.
        std::function<void()> activate;
        std::function<void(int command)> command;
        // The watcher came (true) or went (false).
        std::function<void(bool)> hostChanged;
    };

    StatusNotifierItem(QDBusConnection bus, Handlers handlers, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // A StatusNotifierWatcher is on the bus.
    bool hostPresent() const;
    // Registers the icon with the watcher; false when there is none or the
    // bus refused the item's name.
    bool show();
    void hide();
    bool shown() const { return shown_; }

    void setIcon(const QIcon& icon);
    void setTip(const QString& title, const QString& text);
    void setMenu(const std::vector<cvk::TrayMenuItem>& items);

    // The D-Bus replies, kept here so the bus-facing objects stay thin.
    struct MenuEntry {
        int command = 0;  // 0: separator
        QString label;
        bool checkable = false;
        bool checked = false;
    };
    const std::vector<MenuEntry>& menu() const { return menu_; }
    uint menuRevision() const { return revision_; }
    QVariant itemProperty(const QString& name) const;
    sni::MenuLayout menuLayout() const;
    void activated();
    void menuClicked(int id);

private:
    bool registerWithWatcher();

    QDBusConnection bus_;
    Handlers handlers_;
    QString serviceName_;
    QDBusServiceWatcher* watcher_ = nullptr;
    class ItemObject;
    class MenuObject;
    std::unique_ptr<ItemObject> item_;
    std::unique_ptr<MenuObject> menuObject_;
    bool shown_ = false;
    QIcon icon_;
    QString tipTitle_;
    QString tipText_;
    std::vector<MenuEntry> menu_;
    uint revision_ = 1;
};
