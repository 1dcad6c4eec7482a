// A failed database call: the store's code ("not-found", "permission-denied", ...) and its text. What it
// says (what()) is the text alone: it reaches people in toasts, and the code is for the program.
#pragma once

#include <QString>

#include <stdexcept>

namespace plugins::cloud_firestore {

class FirestoreException : public std::runtime_error {
public:
    FirestoreException(QString code, QString message)
        : std::runtime_error((message.isEmpty() ? code : message).toStdString()), code(std::move(code)),
          message(std::move(message)) {}

    QString code;
    QString message;
};

}  // namespace plugins::cloud_firestore
