// Follows the signed-in account for the whole process on behalf of the dashboard: the device is
// subscribed to the push topic of the user the dashboard shows, and only of that user. When that user
// signs out or another account signs in, the previous user's topic is dropped and the notebook token
// kept for the previous user is forgotten.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class AccountSwitchWatch : public QObject {
    Q_OBJECT
public:
    static AccountSwitchWatch& instance();

    // The dashboard shell started for uid: subscribe the device to the user's topic (dropping another
    // user's topic first).
    void shellStarted(const QString& uid);
    // The signed-in account is now uid (empty: nobody).
    void accountChanged(const QString& uid);

    const QString& subscribedUser() const { return _subscribed; }

private:
    AccountSwitchWatch();
    void attach();
    QCoro::Task<> switchTopic(QString from, QString to);

    QString _subscribed;   // the user whose topic the device is subscribed to, or empty
    QString _account;      // the account last seen signed in
    QPointer<QObject> _node;   // the sign-in state followed
};
