/*
 * Turns store status codes into the hyphenated text forms and builds the exception that carries a
 * code and a message.
 */
#include "docstore/error.h"

using namespace Qt::StringLiterals;

namespace docstore {

QString errorCodeName(ErrorCode code) {
    switch (code) {
    case ErrorCode::Cancelled: return u"cancelled"_s;
    case ErrorCode::Unknown: return u"unknown"_s;
    case ErrorCode::InvalidArgument: return u"invalid-argument"_s;
    case ErrorCode::DeadlineExceeded: return u"deadline-exceeded"_s;
    case ErrorCode::NotFound: return u"not-found"_s;
    case ErrorCode::AlreadyExists: return u"already-exists"_s;
    case ErrorCode::PermissionDenied: return u"permission-denied"_s;
    case ErrorCode::ResourceExhausted: return u"resource-exhausted"_s;
    case ErrorCode::FailedPrecondition: return u"failed-precondition"_s;
    case ErrorCode::Aborted: return u"aborted"_s;
    case ErrorCode::OutOfRange: return u"out-of-range"_s;
    case ErrorCode::Unimplemented: return u"unimplemented"_s;
    case ErrorCode::Internal: return u"internal"_s;
    case ErrorCode::Unavailable: return u"unavailable"_s;
    case ErrorCode::DataLoss: return u"data-loss"_s;
    case ErrorCode::Unauthenticated: return u"unauthenticated"_s;
    }
    // Reached only for a value outside the listed enumerators, which then reads as "unknown".
    return u"unknown"_s;
}

// The what() text is built once here, e.g. "[not-found] No such document" as UTF-8, so the pointer
// what() returns stays valid as long as the Error does.
Error::Error(ErrorCode code, QString message)
    : m_code(code), m_message(std::move(message)),
      m_what((u"["_s + errorCodeName(code) + u"] "_s + m_message).toUtf8()) {}

}  // namespace docstore
