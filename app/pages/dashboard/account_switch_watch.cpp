#include "app/pages/dashboard/account_switch_watch.h"

#include "app/providers/providers.h"
#include "app/services/fcm_service.h"
#include "app/services/vornbook_service.h"
#include "kit/async/error.h"
#include "kit/async/task.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAccountWatch, "vornix.account")

AccountSwitchWatch& AccountSwitchWatch::instance() {
    static AccountSwitchWatch* watch = new AccountSwitchWatch;   // lives for the process
    watch->attach();
    return *watch;
}

AccountSwitchWatch::AccountSwitchWatch() : QObject(QCoreApplication::instance()) {}

void AccountSwitchWatch::attach() {
    // The sign-in state of the container in force (one for the process; tests give each case its own).
    AuthStateNode& node = authStateProvider();
    if (_node == &node) return;
    _node = &node;
    kit::listen(this, authStateProvider, [this](AuthStateNode& n) {
        const auto& state = n.value();
        if (!state.hasValue()) return;   // loading or failed: nothing is known to have changed
        accountChanged(state.value() ? state.value()->uid : QString());
    });
}

void AccountSwitchWatch::shellStarted(const QString& uid) {
    if (uid.isEmpty()) return;
    _account = uid;
    const QString previous = _subscribed;
    _subscribed = uid;
    kit::detach(switchTopic(previous == uid ? QString() : previous, uid));
}

void AccountSwitchWatch::accountChanged(const QString& uid) {
    if (uid == _account) return;
    _account = uid;
    // Whatever was kept for the previous account stays with it.
    VornBookService::cache().clear();
    if (_subscribed.isEmpty() || _subscribed == uid) return;
    const QString previous = _subscribed;
    _subscribed.clear();
    kit::detach(switchTopic(previous, QString()));
}

QCoro::Task<> AccountSwitchWatch::switchTopic(QString from, QString to) {
    try {
        if (!from.isEmpty()) co_await FCMService::unsubscribeFrom(from);
    } catch (...) {
        qCDebug(lcAccountWatch).noquote() << "Push topic: unsubscribe failed: " + kit::Error::current().text();
    }
    try {
        if (!to.isEmpty()) co_await FCMService::subscribeTo(to);
    } catch (...) {
        qCDebug(lcAccountWatch).noquote() << "Push topic: subscribe failed: " + kit::Error::current().text();
    }
}
