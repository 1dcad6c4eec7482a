// The application's analytics client: events, the standard login and sign-up events, screen views.
#pragma once

#include "engine/binary_messenger.h"

#include <QCoroTask>
#include <QVariantMap>

namespace plugins::analytics {

class FirebaseAnalytics {
public:
    explicit FirebaseAnalytics(engine::BinaryMessenger* messenger = engine::appMessenger()) : _messenger(messenger) {}
    static FirebaseAnalytics instance() { return FirebaseAnalytics(engine::appMessenger()); }

    QCoro::Task<> logEvent(QString name, QVariantMap parameters = {}) const;
    QCoro::Task<> logLogin(QString loginMethod) const;    // event "login" {method}
    QCoro::Task<> logSignUp(QString signUpMethod) const;  // event "sign_up" {method}
    QCoro::Task<> logScreenView(QString screenName, QString screenClass = {}) const;  // event "screen_view"
    QCoro::Task<> setUserId(QString userId) const;

private:
    engine::BinaryMessenger* _messenger;
};

}  // namespace plugins::analytics
