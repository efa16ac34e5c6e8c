/*
 * Sends each notice to the session bus's notification service, or to the fallback callback when no
 * service is registered or can be started. The first send also asks the server, once and
 * asynchronously, whether it reads bodies as markup; until that reply comes, bodies go out as they
 * are. Each Notify passes the last id stored for the notice's kind, so the server replaces that
 * notice, and the reply stores the new id. Replies write into the shared Server record, so they
 * can still land after this object is gone.
 */
#include "ui/desktop_notices.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

DesktopNotices::DesktopNotices(const QDBusConnection& bus, Fallback fallback)
    : bus_(bus), fallback_(std::move(fallback))
{}

bool DesktopNotices::serviceThere() const
{
    // A bus that is not connected has no interface, which counts as no service.
    QDBusConnectionInterface* bus = bus_.isConnected() ? bus_.interface() : nullptr;
    if (!bus)
        return false;
    // Many desktops start their notification server on the first call.
    return bus->isServiceRegistered(kService).value() ||
           bus->activatableServiceNames().value().contains(kService);
}

void DesktopNotices::send(const cvk::Notice& notice)
{
    const QString summary = QString::fromStdString(notice.summary);
    const QString body = QString::fromStdString(notice.body);
    if (!serviceThere()) {
        if (fallback_)
            fallback_(notice.summary, notice.body);
        return;
    }
    // A failed capabilities reply leaves markup false, so bodies are then sent unescaped.
    if (!server_->asked) {
        server_->asked = true;
        auto* asked = new QDBusPendingCallWatcher(bus_.asyncCall(
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"))));
        QObject::connect(
            asked, &QDBusPendingCallWatcher::finished, asked, [server = server_](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<QStringList> reply = *w;
                server->markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
                w->deleteLater();
            });
    }
    // The kind indexes lastId through at(), so a kind past its three entries throws.
    const auto kind = static_cast<size_t>(notice.kind);
    QVariantMap hints;
    // A failed write matters more than the others; the servers show
    // "normal" notices for a few seconds only.
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue<uchar>(notice.kind == cvk::NoticeKind::WriteFailed ? 2 : 1));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("example.corvane.CVKeys"));
    // Arguments in order: application name, id to replace (0 for a new notice), icon, summary,
    // body, no actions, hints, and -1 for the server's own timeout.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // The body is markup to some servers: the texts are plain.
    call << QStringLiteral("CV Keys") << server_->lastId.at(kind) << QStringLiteral("cvkeys") << summary
         << (server_->markup ? body.toHtmlEscaped() : body) << QStringList() << hints << -1;
    // Asynchronous: a server that hangs must not hang the window.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [server = server_, kind](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<uint> reply = *w;
                         // An error reply keeps the old id, so the next notice of this kind still
                         // replaces the earlier one.
                         if (!reply.isError())
                             server->lastId.at(kind) = reply.value();
                         w->deleteLater();
                     });
}
