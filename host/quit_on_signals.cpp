#include "host/quit_on_signals.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcHost, "vornix.host")

int pipeEnds[2] = {-1, -1};  // [0]: the handler writes, [1]: the event loop reads

extern "C" void onTerminationSignal(int number) {
    // Async-signal-safe calls only: the default action for the next one, and one byte into the pipe.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> quit, QObject* parent) : QuitOnSignals(parent) {
    _quit = std::move(quit);
}

QuitOnSignals::QuitOnSignals(QObject* parent) : QObject(parent) {
    if (pipeEnds[0] >= 0) return;  // one owner per process
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        qCWarning(lcHost) << "Host: SIGTERM and SIGINT cannot be handled (no pipe)";
        return;
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT}) sigaction(number, &action, nullptr);
    _notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &QuitOnSignals::onSignal);
}

QuitOnSignals::~QuitOnSignals() {
    if (!_notifier) return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int number : {SIGTERM, SIGINT}) sigaction(number, &fallback, nullptr);
}

void QuitOnSignals::onSignal() {
    char byte = 0;
    if (::read(pipeEnds[1], &byte, 1) != 1) return;
    if (_quit) return _quit();
    qCDebug(lcHost) << "Host: signal" << int(byte) << "received; quitting as the Quit command does";
    // What Quit does: close every window (the last one closed ends the application)...
    QApplication::closeAllWindows();
    // ...and with no window left open (or none yet), the application ends here.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return;
    QCoreApplication::quit();
}
