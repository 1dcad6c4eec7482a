/*
 * Builds the exception's message from the key and the expected kind, and keeps both for callers.
 */
#include "models/document_format_error.h"

using namespace Qt::StringLiterals;

DocumentFormatError::DocumentFormatError(QString key_, QString expected_)
    : std::runtime_error((u"Unreadable document: \"%1\" must be %2"_s.arg(key_, expected_)).toStdString()),
      key(std::move(key_)),
      expected(std::move(expected_)) {}
