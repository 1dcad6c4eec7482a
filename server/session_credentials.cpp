/*
 * Keeps the session credentials in an SQLite table keyed by each credential's digest, with its
 * account and the times it was issued and last used. Only the digest is stored, so every look-up
 * or ending digests the presented text again; the index on uid serves endAllOf.
 */
#include "server/session_credentials.h"

#include "backend/common/clock.h"
#include "backend/common/random_id.h"
#include "backend/common/sqlite_db.h"

using namespace Qt::StringLiterals;

namespace server {

namespace {
// Credentials are long random texts: anything else is not worth a look-up.
bool plausible(const QString& credential) { return credential.size() >= 32 && credential.size() <= 128; }
}  // namespace

SessionCredentials::SessionCredentials(const QString& databasePath, const backend::Clock& clock)
    : _clock(clock), _db(std::make_unique<backend::SqliteDb>(databasePath)) {
    // Created only when missing, so the same file serves across runs; the digest is the primary
    // key, so a digest names one account.
    _db->exec(uR"(CREATE TABLE IF NOT EXISTS session_credentials(
                      digest TEXT PRIMARY KEY, uid TEXT NOT NULL, issued_at INTEGER NOT NULL,
                      last_used_at INTEGER NOT NULL);
                  CREATE INDEX IF NOT EXISTS session_credentials_uid ON session_credentials(uid);)"_s);
}

SessionCredentials::~SessionCredentials() = default;

QString SessionCredentials::issue(const QString& uid) {
    const QString credential = backend::random::token(32);
    const qint64 now = _clock.nowMs();
    // issued_at and last_used_at both start at the clock's current time in milliseconds.
    _db->run(u"INSERT INTO session_credentials(digest, uid, issued_at, last_used_at) VALUES(?, ?, ?, ?)"_s,
             {backend::random::digest(credential), uid, now, now});
    return credential;
}

QString SessionCredentials::uidFor(const QString& credential) {
    // Text shorter than 32 or longer than 128 characters is unknown without a query: an empty
    // credential gives an empty uid.
    if (!plausible(credential)) return {};
    const QString digest = backend::random::digest(credential);
    const auto row = _db->one(u"SELECT uid FROM session_credentials WHERE digest = ?"_s, {digest});
    if (!row) return {};
    // Each successful look-up is also a write, recording when the credential was last used.
    _db->run(u"UPDATE session_credentials SET last_used_at = ? WHERE digest = ?"_s, {_clock.nowMs(), digest});
    return row->at(0).toString();
}

void SessionCredentials::end(const QString& credential) {
    // An implausible text is ignored, and deleting an absent digest changes nothing.
    if (!plausible(credential)) return;
    _db->run(u"DELETE FROM session_credentials WHERE digest = ?"_s, {backend::random::digest(credential)});
}

void SessionCredentials::endAllOf(const QString& uid) {
    // Removes every row of the account at once; an unknown uid deletes nothing.
    _db->run(u"DELETE FROM session_credentials WHERE uid = ?"_s, {uid});
}

}  // namespace server
