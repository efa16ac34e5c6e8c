#pragma once
// SIGTERM and SIGINT end the window's event loop normally, so the instance
// socket is removed on the way out (a logout sends SIGTERM). A firmware
// update is asked to stop first: before its erase the program quits at once,
// after it once the update has reached a safe point (CFirmwareDlg).

class QObject;

// Installs the handlers; the notifier that turns a signal into the quit
// belongs to owner. Install it only once the event loop is about to run:
// before that, an ended loop would not stop the start-up, and the default
// action (end at once) is right.
void quitOnTerminate(QObject* owner);
