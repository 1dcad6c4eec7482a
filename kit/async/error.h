// An error as it travels through streams and provider states: a code (may be empty) and a text.
#pragma once

#include <QString>

#include <exception>

namespace kit {

struct Error {
    QString code;
    QString message;

    // The text a log line or an error toast shows: the message, or the code when there is none.
    QString text() const { return message.isEmpty() ? code : message; }
    bool operator==(const Error& other) const = default;

    // Reads whatever was thrown: our own errors, engine platform errors, std::exception, or other.
    static Error from(std::exception_ptr error);
    static Error current() { return from(std::current_exception()); }
};

// Thrown by operations that report an Error (for example a service whose backend is missing).
class ErrorException : public std::exception {
public:
    explicit ErrorException(Error error);
    const char* what() const noexcept override { return _what.constData(); }
    const Error& error() const { return _error; }

private:
    Error _error;
    QByteArray _what;
};

}  // namespace kit
