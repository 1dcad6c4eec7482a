// Who a bridge serves. In the program that is this device's signed-in user (the backend's own
// accounts service); on a server every connection has a seat of its own, the parent of that
// connection's bridges, so that each call runs under the account the connection signed in as.
#pragma once

#include "docstore/auth_context.h"

#include <QObject>

namespace backend {

class AuthService;

class Seat : public QObject {
    Q_OBJECT
public:
    explicit Seat(AuthService& auth, QObject* parent = nullptr);

    AuthService& auth() const { return _auth; }
    QString uid() const;
    // Who the document store's access rules see: the seat's signed-in user, or nobody.
    docstore::AuthContext authContext() const;

    // The seat of the nearest ancestor of `object` that is one; else null.
    static Seat* find(const QObject* object);
    // The seat a bridge registered under `registrar` serves: its own when it has one, else the
    // process's backend's (asked at every call, so a backend installed later is followed).
    static Seat& of(const QObject* registrar);

private:
    AuthService& _auth;
};

}  // namespace backend
