#pragma once
// One running copy per user. The first copy listens on a local socket named
// after the program's fixed instance name; a later copy connects, hands over
// its command line, waits for the first copy's answer and ends. A plain
// start brings the window back; a request such as --profile is carried out
// and answered (see platform/window_channel.h for the lines spoken).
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

#include "platform/window_channel.h"

class QLocalServer;
class QLocalSocket;

class CSingleInstance {
public:
    using Answer = std::function<void(const cvk::WindowReply&)>;
    // A later start's command line (without the program's name) and how to
    // answer it. The answer may be given later; once the caller has gone it
    // goes nowhere.
    using RequestHandler = std::function<void(const QStringList& arguments, const Answer& answer)>;

    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // The folder of the socket (cvk::windowChannelFolder, which the
    // command-line tool uses as well). Empty when there is none, with the
    // reason in *problem.
    static QString channelFolder(QString* problem = nullptr);
    // The socket's full path in that folder; empty when there is none.
    static QString serverName(QString* problem = nullptr);

    // True when this process is now the first copy (it listens, or runs on
    // its own without a channel); false when another copy of this user
    // answered and has been handed `arguments`, its answer in *reply.
    bool claim(const QStringList& arguments, cvk::WindowReply* reply = nullptr);

    // Called in the first copy for every request of a later start. Without
    // one, every start counts as a plain start.
    void onRequest(RequestHandler handler) { requestHandler_ = std::move(handler); }
    // Called in the first copy whenever a later copy started plainly (an
    // older copy's start, or any start without a request handler).
    void onActivation(std::function<void()> handler) { handler_ = std::move(handler); }

    // Stops listening and removes the socket, so that a copy started from
    // here becomes the first one.
    void release();

private:
    void takeCaller(QLocalSocket* client);

    std::unique_ptr<QLocalServer> server_;
    std::function<void()> handler_;
    RequestHandler requestHandler_;
};

// True when the process on the other end of this connected local socket
// runs as this process's user.
bool peerIsThisUser(qintptr socketDescriptor);
