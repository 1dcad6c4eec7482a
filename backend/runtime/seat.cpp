/*
 * A Seat reports the uid of its AuthService's current user. Bridges locate it through their
 * QObject parent chain. Seat::of falls back to the shared backend's device seat when no ancestor
 * is a Seat.
 */
#include "backend/runtime/seat.h"

#include "backend/auth/auth_service.h"
#include "backend/runtime/backend.h"

namespace backend {

Seat::Seat(AuthService& auth, QObject* parent) : QObject(parent), _auth(auth) {}

QString Seat::uid() const { return _auth.currentUid(); }

docstore::AuthContext Seat::authContext() const {
    const QString id = uid();
    // An empty uid means nobody is signed in, which maps to the none context.
    return id.isEmpty() ? docstore::AuthContext::none() : docstore::AuthContext::user(id);
}

Seat* Seat::find(const QObject* object) {
    // The walk starts at object itself, so a Seat passed in is returned as it is.
    for (const QObject* o = object; o; o = o->parent())
        if (auto* seat = qobject_cast<Seat*>(const_cast<QObject*>(o))) return seat;
    return nullptr;
}

Seat& Seat::of(const QObject* registrar) {
    if (Seat* seat = find(registrar)) return *seat;
    return Backend::shared().deviceSeat();
}

}  // namespace backend
