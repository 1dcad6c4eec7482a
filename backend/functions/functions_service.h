// The backend functions of the embedded backend. Every call names the calling user (empty: nobody
// signed in); every payload is checked (a missing key or a value of the wrong type is
// "invalid-argument"); a payload with "isWarm": true only warms the function and answers at once.
// A thread is reached only by its owner or a member; sessions, exports and the account only by
// their own user. Results are plain values (timestamps as ISO-8601 texts).
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

namespace backend {
class AuthService;
class Backend;
}

namespace backend::functions {

class FunctionsService {
public:
    using ChunkFn = std::function<void(const QString& chunk)>;
    static constexpr const char* kCompletedChunk = "COMPLETED_STREAMING";

    // `callerAccounts`: the sign-in the caller made its call under (a server's connection); by default
    // this device's.
    explicit FunctionsService(Backend& backend, AuthService* callerAccounts = nullptr);

    static bool exists(const QString& name);
    static bool isStreamed(const QString& name);  // "chatWithAI"

    QCoro::Task<QVariant> call(QString name, QVariant data, QString callerUid);
    // The streamed form: text chunks go to onChunk (the last one "COMPLETED_STREAMING"); the task
    // answers the final result. A failure after some chunks is thrown like any other.
    QCoro::Task<QVariant> stream(QString name, QVariant data, QString callerUid, ChunkFn onChunk);

    // Pause between the offline responder's chunks (0 in tests).
    static void setOfflineChunkDelayMs(int ms);

    // How often a sign-in session's "lastUsedAt" moves while it is used.
    static constexpr qint64 kSessionUseResolutionMs = 60 * 1000;

private:
    QCoro::Task<QVariant> run(QString name, QVariant data, QString callerUid);
    // Stamps this device's sign-in session as used now (at most once per kSessionUseResolutionMs).
    void noteSessionUse(const QString& callerUid);
    AuthService& callerAccounts() const;

    Backend& _backend;
    AuthService* _callerAccounts = nullptr;
    QHash<QString, qint64> _sessionUsedAt;  // session document → when it was last stamped
};

}  // namespace backend::functions
