// The one error type of the embedded backend: a machine code in the real service's vocabulary
// ("invalid-email", "permission-denied", ...), a human message and optional details. Bridges hand it
// to the application as it stands.
#pragma once

#include <QString>
#include <QVariant>

#include <stdexcept>

namespace backend {

class ServiceError : public std::runtime_error {
public:
    ServiceError(QString code, QString message, QVariant details = {});
    QString code;
    QString message;
    QVariant details;
};

}  // namespace backend
