#pragma once
// Desktop notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus); where no service
// runs, a message beside the notification-area icon, if one is shown.

#include <QDBusConnection>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/notices.h"

class DesktopNotices : public cvk::INoticeSink {
public:
    // `fallback` shows a message beside the icon; false when it could not.
    using Fallback = std::function<bool(const std::string& title, const std::string& text)>;
    explicit DesktopNotices(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                            Fallback fallback = {});

    void send(const cvk::Notice& notice) override;

private:
    // A server runs or the bus starts one when called.
    bool serviceThere() const;

    QDBusConnection bus_;
    Fallback fallback_;
    // Shared with the replies, which may come after this is gone.
    struct Server {
        // The id of the last notice of each kind: a new one replaces it
        // rather than piling up.
        std::array<uint, 3> lastId{};
        // The server reads the body as markup.
        bool markup = false;
        bool asked = false;
    };
    std::shared_ptr<Server> server_ = std::make_shared<Server>();
};
