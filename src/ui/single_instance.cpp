#include "ui/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/corvane_app.h"

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 1000;
// A copy that is still setting up its socket refuses for a moment; a crashed
// one refuses for good. A few tries tell the two apart.
constexpr int kConnectAttempts = 3;
constexpr unsigned long kRetryPauseMs = 100;

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Empty when `path` is a folder itself (no link to one) of this user's that
// nobody else may enter or change; else why not.
QString privateFolderProblem(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 cannot be examined: %2").arg(path, systemError(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(path);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(path);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("%1 is open to other users (mode %2)")
            .arg(path)
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

// Empty when nobody but this user and the system can rename or replace
// entries of `path` (the folder that holds the channel's folder).
QString safeParentProblem(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 cannot be examined: %2").arg(path, systemError(errno));
    const bool trustedOwner = st.st_uid == 0 || st.st_uid == ::geteuid();
    const bool othersMayReplace = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0;
    if (!trustedOwner || othersMayReplace)
        return QStringLiteral("other users may replace what %1 holds").arg(path);
    return {};
}

}  // namespace

bool peerIsThisUser(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return false;
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof peer && peer.uid == ::geteuid();
}

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance() { release(); }

QString CSingleInstance::channelFolder(QString* problem)
{
    QStringList why;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty()) {
        const QString folder = QDir::cleanPath(runtimeDir);
        const QString wrong = QDir::isAbsolutePath(folder)
                                  ? privateFolderProblem(folder)
                                  : QStringLiteral("XDG_RUNTIME_DIR is no absolute path");
        if (wrong.isEmpty())
            return folder;
        why << wrong;
    }
    const QString parent = QDir::cleanPath(QDir::tempPath());
    const QString folder = parent + QStringLiteral("/cvkeys-") + QString::number(::geteuid());
    QString wrong = safeParentProblem(parent);
    if (wrong.isEmpty()) {
        // Made here with no access for others, or taken only when it is
        // such a folder already: a folder someone else made first is never
        // used.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            wrong = QStringLiteral("%1 cannot be made: %2").arg(folder, systemError(errno));
        else
            wrong = privateFolderProblem(folder);
    }
    if (wrong.isEmpty())
        return folder;
    why << wrong;
    if (problem)
        *problem = why.join(QStringLiteral("; "));
    return {};
}

QString CSingleInstance::serverName(QString* problem)
{
    const QString folder = channelFolder(problem);
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + QString::fromLatin1(cvk::kInstanceName);
}

CSingleInstance::HandOver CSingleInstance::handOver(const QString& name, const QStringList& arguments)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return HandOver::NoAnswer;
    // Nothing goes to a listener of another user, not even the command line.
    if (!peerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return HandOver::OtherUser;
    }
    socket.write(arguments.join(QLatin1Char('\n')).toUtf8() + '\n');
    socket.waitForBytesWritten(kWriteTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    return HandOver::Done;
}

bool CSingleInstance::claim(const QStringList& arguments)
{
    QString problem;
    const QString name = serverName(&problem);
    if (name.isEmpty()) {
        qWarning("cvkeys: no private folder for the single-instance socket (%s); this copy runs on its own",
                 qPrintable(problem));
        return true;
    }
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        const HandOver h = handOver(name, arguments);
        if (h == HandOver::Done)
            return false;
        if (h == HandOver::OtherUser) {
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
        if (handOver(name, arguments) == HandOver::Done)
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
            // The command line is not used; drain and drop it.
            QObject::connect(client, &QLocalSocket::readyRead, client, [client] { client->readAll(); });
            if (handler_)
                handler_();
        }
    });
    return true;
}

void CSingleInstance::release()
{
    if (server_) {
        server_->close();
        server_.reset();
    }
}
