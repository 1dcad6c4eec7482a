#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace docstore {

// The status codes the store answers with; the text forms ("not-found", ...) are the ones the
// client side shows and matches on.
enum class ErrorCode {
    Cancelled,
    Unknown,
    InvalidArgument,
    DeadlineExceeded,
    NotFound,
    AlreadyExists,
    PermissionDenied,
    ResourceExhausted,
    FailedPrecondition,
    Aborted,
    OutOfRange,
    Unimplemented,
    Internal,
    Unavailable,
    DataLoss,
    Unauthenticated,
};

QString errorCodeName(ErrorCode code);

// Every failed store call throws this; nothing of the call has been written when it does.
class Error : public std::exception {
public:
    Error(ErrorCode code, QString message);

    ErrorCode code() const { return m_code; }
    QString codeName() const { return errorCodeName(m_code); }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    ErrorCode m_code;
    QString m_message;
    QByteArray m_what;
};

}  // namespace docstore
