/*
 * Publishes the program's tray icon on D-Bus as a StatusNotifierItem whose menu is served over
 * dbusmenu. StatusNotifierItem owns two virtual objects, ItemObject at the item path and
 * MenuObject at the menu path; each answers bus calls by asking the owner for properties, the menu
 * layout and its revision. show registers both objects and a per-process service name, then asks
 * the watcher to list that name. setIcon, setTip and setMenu store state and, while shown, signal
 * the host to read it again. Clicks coming back from the host go through activated and
 * menuClicked, which queue the handlers.
 */
#include "ui/status_notifier_item.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QImage>
#include <QtEndian>

#include "app/main_controller.h"  // the tray commands, with the profile session

namespace {

// The watcher's service name is also its interface name, as registerWithWatcher's call shows.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Renders the icon at four sizes as the a(iiay) list of IconPixmap; sizes that give a null image
// are skipped, so a null icon yields an empty list.
QList<sni::Pixmap> pixmaps(const QIcon& icon)
{
    QList<sni::Pixmap> list;
    for (const int size : {16, 22, 32, 48}) {
        const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        sni::Pixmap p{image.width(), image.height(), {}};
        // One 32-bit word per pixel: a 22 by 22 image takes 1936 bytes.
        p.data.resize(image.width() * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(p.data.data());
        for (int y = 0; y < image.height(); ++y) {
            // qToBigEndian writes each 0xAARRGGBB word as bytes A, R, G, B in that order, the byte
            // order the protocol's pixmaps use.
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        list.append(p);
    }
    return list;
}

// Properties.Get / GetAll for one object's table of properties.
bool answerProperties(const QDBusMessage& message, const QDBusConnection& connection,
                      const std::function<QVariant(const QString&)>& get, const QStringList& names)
{
    // Get carries an interface and a property name; only the name, args[1], is looked up. A name
    // the getter does not know comes back as an invalid QVariant, which is answered with
    // InvalidArgs.
    const QList<QVariant> args = message.arguments();
    if (message.member() == QLatin1String("Get") && args.size() == 2) {
        const QVariant value = get(args[1].toString());
        connection.send(value.isValid() ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                                        : message.createErrorReply(QDBusError::InvalidArgs,
                                                                   QStringLiteral("no such property")));
        return true;
    }
    // GetAll replies with every name in the table, whatever interface was asked for.
    if (message.member() == QLatin1String("GetAll")) {
        QVariantMap all;
        for (const QString& name : names)
            all.insert(name, get(name));
        connection.send(message.createReply(QVariant::fromValue(all)));
        return true;
    }
    // Set and any other Properties member get NotSupported; returning true still marks the message
    // as handled.
    connection.send(
        message.createErrorReply(QDBusError::NotSupported, QStringLiteral("read-only properties")));
    return true;
}

}  // namespace

// ------------------------------------------------------------ wire types

void sni::registerTypes()
{
    // A function-local static is initialised only once, so every constructor can call this and the
    // types are registered a single time, before any of them goes into a bus message.
    static const bool once = [] {
        qDBusRegisterMetaType<sni::Pixmap>();
        qDBusRegisterMetaType<QList<sni::Pixmap>>();
        qDBusRegisterMetaType<sni::ToolTip>();
        qDBusRegisterMetaType<sni::MenuLayout>();
        qDBusRegisterMetaType<sni::ItemProperties>();
        qDBusRegisterMetaType<QList<sni::ItemProperties>>();
        return true;
    }();
    (void)once;
}

// A pixmap goes out as the struct (iiay): width, height, pixel bytes.
QDBusArgument& operator<<(QDBusArgument& a, const sni::Pixmap& p)
{
    a.beginStructure();
    a << p.width << p.height << p.data;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, sni::Pixmap& p)
{
    a.beginStructure();
    a >> p.width >> p.height >> p.data;
    a.endStructure();
    return a;
}

// A tip goes out as (sa(iiay)ss): icon name, pixmaps, title, text.
QDBusArgument& operator<<(QDBusArgument& a, const sni::ToolTip& t)
{
    a.beginStructure();
    a << t.iconName << t.pixmaps << t.title << t.text;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, sni::ToolTip& t)
{
    a.beginStructure();
    a >> t.iconName >> t.pixmaps >> t.title >> t.text;
    a.endStructure();
    return a;
}

// Each child is wrapped in a variant and written through this same operator, so nested layouts
// marshal recursively as (ia{sv}av).
QDBusArgument& operator<<(QDBusArgument& a, const sni::MenuLayout& m)
{
    a.beginStructure();
    a << m.id << m.properties;
    a.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const sni::MenuLayout& child : m.children)
        a << QDBusVariant(QVariant::fromValue(child));
    a.endArray();
    a.endStructure();
    return a;
}

// The children are cleared first so that reading into a used layout keeps none of its old entries;
// each variant child is cast back through this operator.
const QDBusArgument& operator>>(const QDBusArgument& a, sni::MenuLayout& m)
{
    a.beginStructure();
    a >> m.id >> m.properties;
    m.children.clear();
    a.beginArray();
    while (!a.atEnd()) {
        QDBusVariant child;
        a >> child;
        m.children.append(qdbus_cast<sni::MenuLayout>(child.variant()));
    }
    a.endArray();
    a.endStructure();
    return a;
}

// An item's id and properties as (ia{sv}), the element of GetGroupProperties' reply.
QDBusArgument& operator<<(QDBusArgument& a, const sni::ItemProperties& p)
{
    a.beginStructure();
    a << p.id << p.properties;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, sni::ItemProperties& p)
{
    a.beginStructure();
    a >> p.id >> p.properties;
    a.endStructure();
    return a;
}

// ------------------------------------------------------------ bus objects

class StatusNotifierItem::ItemObject : public QDBusVirtualObject {
public:
    // Holds a reference to its owner, which keeps it in a unique_ptr, so it lives no longer than
    // the item.
    explicit ItemObject(StatusNotifierItem& owner) : owner_(owner) {}

    // The same description is returned for any path asked about.
    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierItem\">"
            "<property name=\"Category\" type=\"s\" access=\"read\"/>"
            "<property name=\"Id\" type=\"s\" access=\"read\"/>"
            "<property name=\"Title\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
            "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
            "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
            "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
            "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
            "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
            "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
            "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
            "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
            "<signal name=\"NewIcon\"/><signal name=\"NewToolTip\"/>"
            "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // The names listed here have to match those itemProperty answers, or GetAll reports values
        // that Get does not know.
        if (message.interface() == kProperties)
            return answerProperties(message, connection,
                                    [this](const QString& name) { return owner_.itemProperty(name); },
                                    {"Category", "Id", "Title", "Status", "WindowId", "IconName",
                                     "IconPixmap", "ToolTip", "ItemIsMenu", "Menu"});
        const QString member = message.member();
        // A left click activates: the window comes back. The host itself
        // shows the menu (from the Menu property) on the right button.
        if (member == QLatin1String("Activate"))
            owner_.activated();
        else if (member != QLatin1String("SecondaryActivate") && member != QLatin1String("ContextMenu") &&
                 member != QLatin1String("Scroll"))
            return false;
        // The reply goes out before the activate handler runs, because activated only queues it.
        connection.send(message.createReply());
        return true;
    }

private:
    StatusNotifierItem& owner_;
};

// Answers the dbusmenu calls of the host for the owner's flat menu.
class StatusNotifierItem::MenuObject : public QDBusVirtualObject {
public:
    explicit MenuObject(StatusNotifierItem& owner) : owner_(owner) {}

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"com.canonical.dbusmenu\">"
            "<property name=\"Version\" type=\"u\" access=\"read\"/>"
            "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
            "<property name=\"Status\" type=\"s\" access=\"read\"/>"
            "<method name=\"GetLayout\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/>"
            "<arg type=\"(ia{sv}av)\" direction=\"out\"/></method>"
            "<method name=\"GetGroupProperties\"><arg type=\"ai\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a(ia{sv})\" direction=\"out\"/></method>"
            "<method name=\"Event\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"v\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/></method>"
            "<method name=\"AboutToShow\"><arg type=\"i\" direction=\"in\"/>"
            "<arg type=\"b\" direction=\"out\"/></method>"
            "<signal name=\"LayoutUpdated\"><arg type=\"u\"/><arg type=\"i\"/></signal>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() == kProperties)
            return answerProperties(message, connection,
                                    [](const QString& name) -> QVariant {
                                        // These three properties have fixed answers; any other
                                        // name is invalid.
                                        if (name == QLatin1String("Version"))
                                            return 3u;
                                        if (name == QLatin1String("TextDirection"))
                                            return QStringLiteral("ltr");
                                        if (name == QLatin1String("Status"))
                                            return QStringLiteral("normal");
                                        return {};
                                    },
                                    {"Version", "TextDirection", "Status"});
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // The parent id, depth and property names asked for are not read: the reply is always the
        // current revision and the whole one-level layout.
        if (member == QLatin1String("GetLayout")) {
            QDBusMessage reply = message.createReply();
            reply << owner_.menuRevision() << QVariant::fromValue(owner_.menuLayout());
            connection.send(reply);
        } else if (member == QLatin1String("Event")) {
            // Event's arguments are the item id, the event type, its data and a timestamp; only
            // "clicked" acts, other events just get an empty reply.
            if (args.size() >= 2 && args[1].toString() == QLatin1String("clicked"))
                owner_.menuClicked(args[0].toInt());
            connection.send(message.createReply());
        } else if (member == QLatin1String("AboutToShow")) {
            // Replying false tells the host it need not fetch the layout again; setMenu already
            // signals each change.
            connection.send(message.createReply(false));
        } else if (member == QLatin1String("GetGroupProperties")) {
            // The properties of the asked items (all when none is named).
            QList<int> ids;
            // With ids {2} only the second entry comes back; an empty list gives every entry. Only
            // top-level children are searched, which is the whole menu because menuLayout builds
            // no deeper level.
            if (!args.isEmpty())
                ids = qdbus_cast<QList<int>>(args[0]);
            QList<sni::ItemProperties> found;
            for (const sni::MenuLayout& child : owner_.menuLayout().children)
                if (ids.isEmpty() || ids.contains(child.id))
                    found.append({child.id, child.properties});
            connection.send(message.createReply(QVariant::fromValue(found)));
        } else {
            return false;
        }
        return true;
    }

private:
    StatusNotifierItem& owner_;
};

// ------------------------------------------------------------ the item

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, Handlers handlers, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), handlers_(std::move(handlers))
{
    // The counter makes each item in the process a distinct bus name: pid 4242 gives "-4242-1" for
    // the first item and "-4242-2" for the second.
    sni::registerTypes();
    static int instances = 0;
    serviceName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++instances);
    // The objects exist even without a connected bus; then no watcher is made and show fails at
    // hostPresent.
    item_ = std::make_unique<ItemObject>(*this);
    menuObject_ = std::make_unique<MenuObject>(*this);
    if (!bus_.isConnected())
        return;
    // Follows the watcher service coming onto and leaving the bus, to re-register and to tell the
    // program whether a tray host is there.
    watcher_ = new QDBusServiceWatcher(
        kWatcherService, bus_,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // A new watcher knows nothing of the icon: register again.
        if (shown_)
            registerWithWatcher();
        if (handlers_.hostChanged)
            handlers_.hostChanged(true);
    });
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        if (handlers_.hostChanged)
            handlers_.hostChanged(false);
    });
}

// Hiding on destruction takes the name and both objects off the bus before the objects they point
// at are freed.
StatusNotifierItem::~StatusNotifierItem() { hide(); }

bool StatusNotifierItem::hostPresent() const
{
    // A host counts as present when the watcher's service name is registered on the bus.
    return bus_.isConnected() && bus_.interface() && bus_.interface()->isServiceRegistered(kWatcherService);
}

bool StatusNotifierItem::show()
{
    if (shown_)
        return true;
    if (!hostPresent())
        return false;
    // If any registration fails, the object registrations are undone so that a later show can try
    // again from a clean state.
    if (!bus_.registerVirtualObject(kItemPath, item_.get()) ||
        !bus_.registerVirtualObject(kMenuPath, menuObject_.get()) || !bus_.registerService(serviceName_)) {
        bus_.unregisterObject(kItemPath);
        bus_.unregisterObject(kMenuPath);
        return false;
    }
    // If the watcher call cannot be sent, hide takes the name and objects off again and show
    // reports false.
    shown_ = registerWithWatcher();
    if (!shown_)
        hide();
    return shown_;
}

bool StatusNotifierItem::registerWithWatcher()
{
    // Asynchronous: the watcher may sit in this very process (tests) and a
    // blocking call would wait for itself.
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    // True means the call was queued for sending, not that the watcher accepted the item.
    return bus_.send(call);
}

void StatusNotifierItem::hide()
{
    // Without a connected bus nothing was registered, and shown_ cannot be true because show needs
    // hostPresent.
    if (!bus_.isConnected())
        return;
    // The watcher drops the item when its name leaves the bus.
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(kItemPath);
    bus_.unregisterObject(kMenuPath);
    shown_ = false;
}

void StatusNotifierItem::setIcon(const QIcon& icon)
{
    // The icon is stored even while hidden; the host reads it through IconPixmap once the item is
    // shown.
    icon_ = icon;
    if (shown_)
        bus_.send(QDBusMessage::createSignal(kItemPath, kItemInterface, QStringLiteral("NewIcon")));
}

void StatusNotifierItem::setTip(const QString& title, const QString& text)
{
    tipTitle_ = title;
    tipText_ = text;
    if (shown_)
        bus_.send(QDBusMessage::createSignal(kItemPath, kItemInterface, QStringLiteral("NewToolTip")));
}

void StatusNotifierItem::setMenu(const std::vector<cvk::TrayMenuItem>& items)
{
    menu_.clear();
    for (const cvk::TrayMenuItem& item : items) {
        // The notices option and each profile entry within the profile range become checkable
        // items; other commands are plain.
        const bool option = item.command == cvk::kCmdTrayNotices;
        const bool profile = item.command >= cvk::kCmdTrayProfileFirst &&
                             item.command < cvk::kCmdTrayProfileFirst + cvk::kTrayProfileLimit;
        QString label = QString::fromStdString(item.text);
        // dbusmenu reads '_' as the mnemonic mark; a profile's name shows
        // as typed, the program's own items keep their '&' mnemonic.
        label.replace(QLatin1Char('_'), QStringLiteral("__"));
        if (!profile)
            label.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
                .replace(QLatin1Char('&'), QLatin1Char('_'))
                .replace(QLatin1Char('\x01'), QLatin1Char('&'));
        menu_.push_back({item.command, label, option || profile, item.checked});
    }
    // The revision rises on each setMenu, even when hidden, so GetLayout's answer always carries a
    // new number after a change; LayoutUpdated with parent 0 tells the host to fetch again from
    // the root.
    ++revision_;
    if (shown_) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kMenuPath, kMenuInterface, QStringLiteral("LayoutUpdated"));
        signal << revision_ << 0;
        bus_.send(signal);
    }
}

QVariant StatusNotifierItem::itemProperty(const QString& name) const
{
    // IconName is empty so the host draws IconPixmap; ItemIsMenu false makes a left click arrive
    // as Activate rather than opening the menu.
    if (name == QLatin1String("Category"))
        return QStringLiteral("Hardware");
    if (name == QLatin1String("Id"))
        return QStringLiteral("cvkeys");
    if (name == QLatin1String("Title"))
        return QStringLiteral("CV Keys");
    if (name == QLatin1String("Status"))
        return QStringLiteral("Active");
    if (name == QLatin1String("WindowId"))
        return 0;
    if (name == QLatin1String("IconName"))
        return QString();
    if (name == QLatin1String("IconPixmap"))
        return QVariant::fromValue(pixmaps(icon_));
    if (name == QLatin1String("ToolTip"))
        return QVariant::fromValue(sni::ToolTip{QString(), {}, tipTitle_, tipText_});
    if (name == QLatin1String("ItemIsMenu"))
        return false;
    if (name == QLatin1String("Menu"))
        return QVariant::fromValue(QDBusObjectPath(kMenuPath));
    return {};
}

sni::MenuLayout StatusNotifierItem::menuLayout() const
{
    // The root has id 0; entries get ids 1 to n in menu order, which menuClicked relies on to find
    // an entry at index id - 1. An entry with command 0 becomes a separator without a label.
    sni::MenuLayout root;
    root.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    int id = 0;
    for (const MenuEntry& entry : menu_) {
        sni::MenuLayout child;
        child.id = ++id;
        if (entry.command == 0) {
            child.properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            child.properties.insert(QStringLiteral("label"), entry.label);
            if (entry.checkable) {
                child.properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
                child.properties.insert(QStringLiteral("toggle-state"), entry.checked ? 1 : 0);
            }
        }
        root.children.append(child);
    }
    return root;
}

// The handlers run after the bus call has been answered: they may take
// the item off the bus, which cannot happen inside its own call.
void StatusNotifierItem::activated()
{
    // With this as the context, the queued call is dropped if the item is destroyed before the
    // event loop reaches it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (handlers_.activate)
                handlers_.activate();
        },
        Qt::QueuedConnection);
}

void StatusNotifierItem::menuClicked(int id)
{
    // Ids outside 1 to the menu's size are ignored, as are separators and clicks when no command
    // handler is set.
    if (id < 1 || id > static_cast<int>(menu_.size()))
        return;
    const int command = menu_[static_cast<size_t>(id - 1)].command;
    if (command == 0 || !handlers_.command)
        return;
    // The command is captured by value, so a setMenu that runs before the queued call still leaves
    // the clicked command to run.
    QMetaObject::invokeMethod(
        this, [this, command] { handlers_.command(command); }, Qt::QueuedConnection);
}
