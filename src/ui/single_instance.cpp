#include "ui/single_instance.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "app/corvane_app.h"
#include "platform/linux/window_socket.h"

namespace {

// A copy that is still setting up its socket refuses for a moment; a crashed
// one refuses for good. A few tries tell the two apart.
constexpr int kConnectAttempts = 3;
constexpr unsigned long kRetryPauseMs = 100;
// A caller has this long to say what it wants; then it is dropped.
constexpr int kRequestTimeoutMs = 5000;

}  // namespace

bool peerIsThisUser(qintptr socketDescriptor)
{
    return socketDescriptor >= 0 && cvk::socketPeerIsThisUser(static_cast<int>(socketDescriptor));
}

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance() { release(); }

QString CSingleInstance::channelFolder(QString* problem)
{
    std::string why;
    const std::string folder = cvk::windowChannelFolder(&why);
    if (problem)
        *problem = QString::fromLocal8Bit(why);
    return QFile::decodeName(folder.c_str());
}

QString CSingleInstance::serverName(QString* problem)
{
    const QString folder = channelFolder(problem);
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + QString::fromLatin1(cvk::kInstanceName);
}

bool CSingleInstance::claim(const QStringList& arguments, cvk::WindowReply* reply)
{
    QString problem;
    const QString name = serverName(&problem);
    if (name.isEmpty()) {
        qWarning("cvkeys: no private folder for the single-instance socket (%s); this copy runs on its own",
                 qPrintable(problem));
        return true;
    }
    std::vector<std::string> handed;
    for (const QString& a : arguments)
        handed.push_back(a.toStdString());
    const std::string path = QFile::encodeName(name).toStdString();
    auto handOver = [&] {
        const cvk::WindowExchange e = cvk::exchangeWithWindow(path, handed);
        if (e.status == cvk::WindowExchange::Status::Replied ||
            e.status == cvk::WindowExchange::Status::NoReply) {
            if (reply)
                *reply = e.reply;
        }
        return e.status;
    };
    using Status = cvk::WindowExchange::Status;
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        const Status s = handOver();
        if (s == Status::Replied || s == Status::NoReply)
            return false;
        if (s == Status::OtherUser) {
            qWarning("cvkeys: another user listens on %s; this copy takes its place", qPrintable(name));
            break;
        }
        if (!QFileInfo::exists(name))
            break;
        if (attempt + 1 < kConnectAttempts)
            QThread::msleep(kRetryPauseMs);
    }
    // Nobody of this user answers: a socket left behind by a copy that
    // crashed, or one of somebody else's.
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        // Another copy won the race in the meantime: hand over to it.
        const Status s = handOver();
        if (s == Status::Replied || s == Status::NoReply)
            return false;
        // Without a socket this copy still runs, only unreachable.
        qWarning("cvkeys: cannot listen on %s: %s", qPrintable(name), qPrintable(server_->errorString()));
        server_.reset();
        return true;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // A caller of another user neither brings the window up nor
            // gets an answer.
            if (!peerIsThisUser(client->socketDescriptor())) {
                client->abort();
                client->deleteLater();
                continue;
            }
            takeCaller(client);
        }
    });
    return true;
}

void CSingleInstance::takeCaller(QLocalSocket* client)
{
    // The caller's bytes so far; dropped with the socket.
    auto received = std::make_shared<std::string>();
    auto taken = std::make_shared<bool>(false);
    auto* deadline = new QTimer(client);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, client, [client] { client->abort(); });
    deadline->start(kRequestTimeoutMs);

    const QPointer<QLocalSocket> guarded(client);
    const Answer answer = [guarded](const cvk::WindowReply& r) {
        if (!guarded || guarded->state() != QLocalSocket::ConnectedState)
            return;
        guarded->write(QByteArray::fromStdString(cvk::channel::encodeReply(r)));
        guarded->disconnectFromServer();
    };
    auto examine = [this, client, received, taken, deadline, answer](bool ended) {
        if (*taken)
            return;
        const cvk::channel::ParsedRequest r = cvk::channel::parseRequest(*received, ended);
        using State = cvk::channel::ParsedRequest::State;
        switch (r.state) {
        case State::Incomplete: return;
        case State::Malformed:
            *taken = true;
            deadline->stop();
            answer({cvk::kReplyUsage, r.problem});
            return;
        case State::Legacy:
            *taken = true;
            deadline->stop();
            if (handler_)
                handler_();
            return;
        case State::Complete: break;
        }
        *taken = true;
        deadline->stop();
        QStringList arguments;
        for (const std::string& a : r.arguments)
            arguments << QString::fromStdString(a);
        if (requestHandler_) {
            requestHandler_(arguments, answer);
            return;
        }
        if (handler_)
            handler_();
        answer({cvk::kReplyDone, "the window is brought to the front"});
    };
    // Reads no more than the longest request allows, plus one byte to tell
    // that it was longer; what comes after the request is dropped.
    auto take = [client, received, taken] {
        const qint64 room = static_cast<qint64>(cvk::channel::kMaxRequestBytes + 1 - received->size());
        const QByteArray bytes = client->read(*taken ? client->bytesAvailable() : std::max<qint64>(room, 0));
        if (!*taken)
            received->append(bytes.constData(), static_cast<size_t>(bytes.size()));
    };
    QObject::connect(client, &QLocalSocket::readyRead, client, [take, examine] {
        take();
        examine(false);
    });
    QObject::connect(client, &QLocalSocket::disconnected, client, [take, examine] {
        take();
        examine(true);
    });
    // What arrived with the connection itself.
    if (client->bytesAvailable() > 0)
        QTimer::singleShot(0, client, [client] { emit client->readyRead(); });
}

void CSingleInstance::release()
{
    if (server_) {
        server_->close();
        server_.reset();
    }
}
