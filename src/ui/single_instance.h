#pragma once
// One running copy per user. The first copy listens on a local socket named
// after the program's fixed instance name; a later copy connects, hands over
// its command line and ends, and the first brings its window back.
//
// Only this user's copies may take part. The socket lives in a folder only
// this user can create in (its owner and mode are checked), and both ends
// ask the kernel who is on the other end (SO_PEERCRED): a listener or a
// caller of another user is ignored, so nobody else can swallow a start or
// bring the window up. Without such a folder the copy runs on its own.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLocalServer;

class CSingleInstance {
public:
    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // The folder of the socket: $XDG_RUNTIME_DIR when it is this user's own
    // and closed to everybody else, else "cvkeys-<uid>" in the temporary
    // folder, made with mode 0700, or taken when it exists only as such a
    // folder. Empty when there is none, with the reason in *problem.
    static QString channelFolder(QString* problem = nullptr);
    // The socket's full path in that folder; empty when there is none.
    static QString serverName(QString* problem = nullptr);

    // True when this process is now the first copy (it listens, or runs on
    // its own without a channel); false when another copy of this user
    // answered and has been handed `arguments`.
    bool claim(const QStringList& arguments);

    // Called in the first copy whenever a later copy started.
    void onActivation(std::function<void()> handler) { handler_ = std::move(handler); }

    // Stops listening and removes the socket, so that a copy started from
    // here becomes the first one.
    void release();

private:
    enum class HandOver { Done, NoAnswer, OtherUser };
    static HandOver handOver(const QString& name, const QStringList& arguments);

    std::unique_ptr<QLocalServer> server_;
    std::function<void()> handler_;
};

// True when the process on the other end of this connected local socket
// runs as this process's user.
bool peerIsThisUser(qintptr socketDescriptor);
