#include "backend/common/service_error.h"

namespace backend {

// what() carries the code and message as "code: message" for anything that catches a
// std::exception.
ServiceError::ServiceError(QString c, QString m, QVariant d)
    : std::runtime_error(QString(c + QStringLiteral(": ") + m).toStdString()),
      code(std::move(c)),
      message(std::move(m)),
      details(std::move(d)) {}

}  // namespace backend
