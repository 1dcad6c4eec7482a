/*
 * Makes session ids: each generate call gives a new random UUID text without braces.
 */
#include "models/auth_session_payload.h"

#include <QUuid>

AuthSessionPayload AuthSessionPayload::generate() {
    return {QUuid::createUuid().toString(QUuid::WithoutBraces)};
}
