/*
 * Hashes and checks passwords with libsodium's argon2id at its interactive limits; the coroutine
 * forms run the blocking forms on a QtConcurrent worker and resume when the future finishes, and
 * every computation started is counted for computations().
 */
#include "backend/auth/password_hasher.h"

#include "backend/common/service_error.h"

#include <sodium.h>

#include <QCoroFuture>
#include <atomic>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace backend::password {

namespace {
// Atomic because QtConcurrent workers increment it from their own threads.
std::atomic<int> g_computations{0};
}

int computations() { return g_computations.load(); }

QString hashNow(const QString& password) {
    // sodium_init answers negative only on failure; after a first success it answers 1 and does
    // nothing more, so each call can make sure of it.
    if (sodium_init() < 0) throw ServiceError(u"internal"_s, u"The crypto library is unavailable"_s);
    const QByteArray pw = password.toUtf8();
    ++g_computations;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, pw.constData(), size_t(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw ServiceError(u"internal"_s, u"The password could not be hashed"_s);
    return QString::fromLatin1(out);
}

bool verifyNow(const QString& encodedHash, const QString& password) {
    // An empty stored hash never matches and is not counted as a computation.
    if (sodium_init() < 0 || encodedHash.isEmpty()) return false;
    const QByteArray h = encodedHash.toLatin1();
    const QByteArray pw = password.toUtf8();
    ++g_computations;
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), size_t(pw.size())) == 0;
}

QCoro::Task<QString> hash(QString password) {
    // Exceptions do not cross QtConcurrent as themselves: the worker answers empty on failure.
    // The future is a named local: g++ 12 destroys a temporary awaited here twice.
    QFuture<QString> future = QtConcurrent::run([password]() -> QString {
        try {
            return hashNow(password);
        } catch (...) {
            return {};
        }
    });
    co_await qCoro(future).waitForFinished();
    const QString h = future.result();
    // An empty answer from the worker means a failure, since a real encoded hash is never empty.
    if (h.isEmpty()) throw ServiceError(u"internal"_s, u"The password could not be hashed"_s);
    co_return h;
}

QCoro::Task<bool> verify(QString encodedHash, QString password) {
    QFuture<bool> future = QtConcurrent::run([encodedHash, password] { return verifyNow(encodedHash, password); });
    co_await qCoro(future).waitForFinished();
    co_return future.result();
}

}  // namespace backend::password
