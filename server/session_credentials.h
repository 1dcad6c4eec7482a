// The session credentials the server gives at sign-in: random, kept only as their digest, each naming
// one account. A program presents its credential on every new connection instead of a password.
#pragma once

#include <QString>

#include <memory>

namespace backend {
class Clock;
class SqliteDb;
}  // namespace backend

namespace server {

class SessionCredentials {
public:
    SessionCredentials(const QString& databasePath, const backend::Clock& clock);
    ~SessionCredentials();

    // A new credential for uid; the text is given out once and never kept.
    QString issue(const QString& uid);
    // The account a credential names, or empty for one that is unknown or ended.
    QString uidFor(const QString& credential);
    // Ends one credential (a sign-out); an unknown one is no error.
    void end(const QString& credential);
    // Ends every credential of an account (its deletion).
    void endAllOf(const QString& uid);

private:
    const backend::Clock& _clock;
    std::unique_ptr<backend::SqliteDb> _db;
};

}  // namespace server
