// SIGTERM and SIGINT end the program as its Quit command does: the windows close, the application
// quits and the backend ends its connection normally (the user's presence goes offline, the
// connection lock goes). The handler only writes the signal's number into a pipe; the event loop
// reads it and quits. A second signal while that runs ends the process at once (the default action
// is back by then).
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class QuitOnSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers (once per process); false when the pipe or a handler cannot be set up.
    explicit QuitOnSignals(QObject* parent = nullptr);
    // With what a signal does instead of closing the windows (a program without any, the server).
    QuitOnSignals(std::function<void()> quit, QObject* parent);
    ~QuitOnSignals() override;
    bool isInstalled() const { return _notifier != nullptr; }

private:
    void onSignal();
    QSocketNotifier* _notifier = nullptr;
    std::function<void()> _quit;
};
