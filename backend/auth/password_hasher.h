// Password hashing with argon2id (libsodium crypto_pwhash), done on a worker thread so the UI thread
// never waits for it.
#pragma once

#include <QCoroTask>
#include <QString>

namespace backend::password {

// The encoded hash (algorithm, parameters and salt included).
QCoro::Task<QString> hash(QString password);
QCoro::Task<bool> verify(QString encodedHash, QString password);

// How many argon2id computations (hashes and checks) this process has run: what a sign-in costs.
int computations();

// Blocking forms, for the worker and for tools.
QString hashNow(const QString& password);
bool verifyNow(const QString& encodedHash, const QString& password);

}  // namespace backend::password
