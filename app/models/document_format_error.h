// Raised by a record reader when a stored value has another type than the record expects (or a required
// key is missing). The stream or query that delivered the document reports it as its error; no record
// is made of that version of the document.
#pragma once

#include <QString>

#include <stdexcept>

class DocumentFormatError : public std::runtime_error {
public:
    DocumentFormatError(QString key, QString expected);

    QString key;       // the offending key ("files[1].url" for a nested one)
    QString expected;  // what the record reads there ("text", "whole number", ...)
};
