/*
 * Keeps the backend's accounts in an SQLite store: users, phone second factors, reset codes,
 * custom tokens, throttling counters and the device's signed-in user. The store is opened lazily
 * by store(). Reads go through one() and rows(), which answer empty while no store exists, and
 * writes go through store(), which creates the file and the schema. Sign-ins that return a result
 * end in completeSignIn and setCurrent, which persist the current uid, auth time and session in
 * device_state and emit the change signals. A password sign-in of an account with phone factors
 * stops with multi-factor-auth-required and a resolver session; startSignInVerification and then
 * resolveSignIn finish it through a one-time SMS code held in memory. Wrong passwords and codes
 * are counted per address digest, per client address and per account to throttle guessing.
 */
#include "backend/auth/auth_service.h"

#include "backend/auth/outbox.h"
#include "backend/auth/password_hasher.h"
#include "backend/common/clock.h"
#include "backend/common/random_id.h"
#include "backend/common/service_error.h"
#include "backend/common/sqlite_db.h"
#include "backend/auth/password_policy.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

// Debug output of this file goes under this category; the shown calls log uids and masked phones,
// never codes, passwords or addresses.
Q_LOGGING_CATEGORY(lcAuth, "vornix.auth")

namespace backend {
namespace {
// Width of the sliding window for wrong passwords: 15 minutes in milliseconds. Failures older than
// this no longer count, and writes prune them.
constexpr qint64 kThrottleWindowMs = 15 * 60 * 1000;
// Upper bound on a password's UTF-8 size, checked in validatePassword before any hashing.
constexpr int kMaxPasswordBytes = 4096;

// Every error leaves the service as a ServiceError whose code string callers match on, e.g.
// "wrong-password". Details carries extra data such as the second-factor session and hints.
[[noreturn]] void fail(const char* code, const QString& message, const QVariant& details = {}) {
    throw ServiceError(QString::fromLatin1(code), message, details);
}
}  // namespace

// Every statement uses IF NOT EXISTS, so running it on each store() open of an existing file
// changes nothing. The REFERENCES clauses tie factors, reset codes, tokens, second-factor use and
// locks to their users row. password_failures holds only an address digest and no uid.
QString AuthService::schema() {
    return uR"(
        CREATE TABLE IF NOT EXISTS users(
            uid TEXT PRIMARY KEY,
            email TEXT UNIQUE,
            password_hash TEXT,
            display_name TEXT,
            photo_url TEXT,
            is_anonymous INTEGER NOT NULL,
            created_at INTEGER NOT NULL,
            last_sign_in_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS phone_factors(
            factor_uid TEXT PRIMARY KEY,
            uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,
            phone TEXT NOT NULL,
            display_name TEXT,
            enrolled_at INTEGER NOT NULL,
            UNIQUE(uid, phone));
        CREATE TABLE IF NOT EXISTS reset_codes(
            code_digest TEXT PRIMARY KEY,
            uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,
            expires_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS custom_tokens(
            token_digest TEXT PRIMARY KEY,
            uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,
            expires_at INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS device_state(key TEXT PRIMARY KEY, value TEXT);
        CREATE TABLE IF NOT EXISTS password_failures(
            email_digest TEXT NOT NULL,
            failed_at INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS password_failures_by_email ON password_failures(email_digest);
        CREATE TABLE IF NOT EXISTS second_factor_use(
            uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,
            kind TEXT NOT NULL,
            used_at INTEGER NOT NULL);
        CREATE INDEX IF NOT EXISTS second_factor_use_by_uid ON second_factor_use(uid, kind);
        CREATE TABLE IF NOT EXISTS second_factor_locks(
            uid TEXT PRIMARY KEY REFERENCES users(uid) ON DELETE CASCADE,
            locked_until INTEGER NOT NULL);
    )"_s;
}

// Opens an existing store at once to restore the device's signed-in user, its auth time and its
// session from device_state. A stored uid whose users row is gone is ignored, and then nobody is
// signed in.
AuthService::AuthService(const QString& databasePath, const Clock& clock, Outbox& outbox, QObject* parent)
    : QObject(parent), _clock(clock), _outbox(outbox), _path(databasePath) {
    // A device where no account was ever made has no store, and nobody is signed in: the store is made
    // by the first write (a sign-in), so a start that only asks who is signed in creates nothing.
    if (!QFile::exists(_path)) return;
    store();
    // The device's signed-in user, kept across restarts.
    if (auto row = _db->one(u"SELECT value FROM device_state WHERE key = 'current_uid'"_s)) {
        const QString uid = row->at(0).toString();
        if (_db->one(u"SELECT 1 FROM users WHERE uid = ?"_s, {uid})) {
            _currentUid = uid;
            // auth_time is stored as text (setCurrent writes QString::number), hence the round
            // trip through toString().toLongLong().
            if (auto t = _db->one(u"SELECT value FROM device_state WHERE key = 'auth_time'"_s))
                _authTime = t->at(0).toString().toLongLong();
            if (auto t = _db->one(u"SELECT value FROM device_state WHERE key = 'current_session'"_s))
                _currentSession = t->at(0).toString();
        }
    }
}

// Works over a store shared with another owner. It never writes device_state, because
// _keepsDeviceState is false, and it reads none, so the signed-in user lives only in memory.
AuthService::AuthService(std::shared_ptr<SqliteDb> accounts, const Clock& clock, Outbox& outbox, QObject* parent)
    : QObject(parent), _clock(clock), _outbox(outbox), _db(std::move(accounts)), _keepsDeviceState(false) {}

AuthService::~AuthService() = default;

// Hands out the shared store, creating the file and the schema first if nothing had been written
// yet.
std::shared_ptr<SqliteDb> AuthService::accountsStore() {
    store();
    return _db;
}

// Signs in an existing account without a password. The auth time must be zeroed after setCurrent,
// which stamps the current time. With 0 the difference now - 0 is the whole clock value, so
// requireRecentLogin fails until a password is typed again.
void AuthService::resumeSignIn(const QString& uid) {
    if (!userById(uid)) fail("user-not-found", u"No account exists for this user."_s);
    setCurrent(uid);
    _authTime = 0;  // proved by a credential, not by a password just typed
}

// _db is set only after the schema ran. A throwing exec therefore leaves _db null, and the next
// call tries again from the start.
SqliteDb& AuthService::store() {
    if (!_db) {
        auto db = std::make_shared<SqliteDb>(_path);
        db->exec(schema());
        _db = std::move(db);
    }
    return *_db;
}

// With no store there is no row, so each lookup on a fresh device reports absence instead of
// creating the file.
std::optional<SqliteDb::Row> AuthService::one(const QString& sql, const QVariantList& params) const {
    return _db ? _db->one(sql, params) : std::nullopt;
}

// The same rule for many rows: an empty list while no store exists.
std::vector<SqliteDb::Row> AuthService::rows(const QString& sql, const QVariantList& params) const {
    return _db ? _db->query(sql, params) : std::vector<SqliteDb::Row>();
}

// ---- validation ---------------------------------------------------------------------------------

QString AuthService::normalizeEmail(const QString& email) { return email.trimmed().toLower(); }

void AuthService::validateEmail(const QString& email) {
    static const QRegularExpression re(uR"(^[^\s@"<>()\[\]\\,;:]+(\.[^\s@"<>()\[\]\\,;:]+)*@([A-Za-z0-9-]+\.)+[A-Za-z]{2,}$)"_s);
    const QString e = email.trimmed();
    if (e.isEmpty() || e.size() > 254 || !re.match(e).hasMatch())
        fail("invalid-email", u"The e-mail address is not valid."_s);
}

// The minimum is counted in UTF-16 units and the maximum in UTF-8 bytes. In this file, only
// confirmPasswordReset adds the stricter PasswordPolicy check.
void AuthService::validatePassword(const QString& password) {
    if (password.size() < kMinPasswordLength)
        fail("weak-password", u"The password must have at least %1 characters."_s.arg(kMinPasswordLength));
    if (password.toUtf8().size() > kMaxPasswordBytes) fail("weak-password", u"The password is too long."_s);
}

// E.164 form: a plus, a first digit 1–9 and 7 to 15 digits in all. For example, +15551234567
// passes, and a number starting +0 or lacking the plus fails.
void AuthService::validatePhoneNumber(const QString& phoneNumber) {
    static const QRegularExpression e164(u"^\\+[1-9][0-9]{6,14}$"_s);
    if (!e164.match(phoneNumber).hasMatch())
        fail("invalid-phone-number", u"The phone number must be in international form, e.g. +15551234567."_s);
}

// ---- reading ------------------------------------------------------------------------------------

AuthUser AuthService::loadUser(const QString& uid) const {
    // Throws user-not-found rather than returning empty. Callers that may meet a missing account
    // check first through userById or findByEmail.
    auto row = one(
        u"SELECT uid, email, password_hash, display_name, photo_url, is_anonymous, created_at, last_sign_in_at "
        u"FROM users WHERE uid = ?"_s,
        {uid});
    if (!row) fail("user-not-found", u"No account exists for this user."_s);
    AuthUser u;
    u.uid = row->at(0).toString();
    u.email = row->at(1).toString();
    // Only whether a hash exists leaves this method. The hash itself is read separately where a
    // password is verified.
    u.hasPassword = !row->at(2).toString().isEmpty();
    u.displayName = row->at(3).toString();
    u.photoURL = row->at(4).toString();
    u.isAnonymous = row->at(5).toLongLong() != 0;
    u.creationTime = row->at(6).toLongLong();
    u.lastSignInTime = row->at(7).toLongLong();
    // Factors come in enrollment order, with ties broken by factor uid, so hint lists keep the
    // same order between calls.
    for (const auto& f : rows(
             u"SELECT factor_uid, phone, display_name, enrolled_at FROM phone_factors WHERE uid = ? "
             u"ORDER BY enrolled_at, factor_uid"_s,
             {uid}))
        u.factors.append({f[0].toString(), f[1].toString(), f[2].toString(), f[3].toLongLong()});
    return u;
}

// The existence check comes first, so a missing or empty uid gives nullopt instead of loadUser's
// error.
std::optional<AuthUser> AuthService::userById(const QString& uid) const {
    if (uid.isEmpty() || !one(u"SELECT 1 FROM users WHERE uid = ?"_s, {uid})) return std::nullopt;
    return loadUser(uid);
}

// Expects an address already passed through normalizeEmail, because the email column is written
// only in that form.
std::optional<AuthUser> AuthService::findByEmail(const QString& normalizedEmail) const {
    auto row = one(u"SELECT uid FROM users WHERE email = ?"_s, {normalizedEmail});
    if (!row) return std::nullopt;
    return loadUser(row->at(0).toString());
}

// An empty _currentUid means signed out, and userById turns it into nullopt.
std::optional<AuthUser> AuthService::currentUser() const { return userById(_currentUid); }

AuthUser AuthService::requireCurrent() const {
    auto u = currentUser();
    if (!u) fail("no-current-user", u"No user is signed in."_s);
    return *u;
}

// Compares the clock with the auth time set by the last setCurrent. After resumeSignIn, whose auth
// time is 0, this fails until the next password sign-in.
void AuthService::requireRecentLogin() const {
    if (_clock.nowMs() - _authTime > kRecentLoginMs)
        fail("requires-recent-login", u"This change needs a recent sign-in. Sign in again, then retry."_s);
}

// For callers acting on a given uid: it must be the signed-in user, and that sign-in must be
// recent.
void AuthService::requireRecentLoginOf(const QString& uid) const {
    if (uid.isEmpty() || uid != _currentUid)
        fail("requires-recent-login", u"This change needs a recent sign-in. Sign in again, then retry."_s);
    requireRecentLogin();
}

// ---- the signed-in user -------------------------------------------------------------------------

void AuthService::setCurrent(const QString& uid, bool accountDeleted) {
    // changed compares against the old uid. A re-authentication of the same user keeps its session
    // and emits only userChanged. A switch or sign-out also emits authStateChanged and, unless the
    // account was just deleted, signInEnded for the session it ended.
    const bool changed = uid != _currentUid;
    // A sign-in of the same user again (a re-authentication) keeps its session; any other change ends it.
    const QString endedUid = _currentUid;
    const QString endedSession = changed ? _currentSession : QString();
    if (changed) _currentSession.clear();
    _currentUid = uid;
    // Signing out zeroes the auth time, so no later recent-login check can pass on it.
    _authTime = uid.isEmpty() ? 0 : _clock.nowMs();
    // Without a store nobody was ever signed in here, which is what a sign-out would write.
    if (_keepsDeviceState && (_db || !uid.isEmpty())) {
        SqliteDb& db = store();
        db.transaction([&] {
            db.run(u"INSERT OR REPLACE INTO device_state(key, value) VALUES('current_uid', ?)"_s, {uid});
            db.run(u"INSERT OR REPLACE INTO device_state(key, value) VALUES('auth_time', ?)"_s,
                   {QString::number(_authTime)});
            db.run(u"INSERT OR REPLACE INTO device_state(key, value) VALUES('current_session', ?)"_s, {_currentSession});
        });
    }
    // Signals are emitted only after the state above is set and stored.
    if (!endedSession.isEmpty() && !accountDeleted) Q_EMIT signInEnded(endedUid, endedSession);
    if (changed) Q_EMIT authStateChanged();
    Q_EMIT userChanged();
}

// Persists only the session key. An instance over a shared store writes nothing.
void AuthService::storeSession() {
    if (!_keepsDeviceState) return;
    store().run(u"INSERT OR REPLACE INTO device_state(key, value) VALUES('current_session', ?)"_s, {_currentSession});
}

// Attaches a session to the current sign-in. It is ignored for another or empty uid, an empty
// session, or the session already bound. A replaced session is reported through signInEnded.
void AuthService::bindSession(const QString& uid, const QString& session) {
    if (uid.isEmpty() || uid != _currentUid || session.isEmpty() || session == _currentSession) return;
    const QString replaced = _currentSession;
    _currentSession = session;
    storeSession();
    if (!replaced.isEmpty()) Q_EMIT signInEnded(uid, replaced);
}

// Stamps last_sign_in_at before setCurrent, so the user loaded into the result already carries the
// new sign-in time.
SignInResult AuthService::completeSignIn(const QString& uid, bool isNewUser, const QString& providerId) {
    store().run(u"UPDATE users SET last_sign_in_at = ? WHERE uid = ?"_s, {_clock.nowMs(), uid});
    setCurrent(uid);
    return {loadUser(uid), isNewUser, providerId};
}

// Wrong passwords are counted in the store, so that a restart does not renew the guesses. Until the
// store exists no account does either: the failures of unknown addresses are counted in memory
// then, and no file is made for them. The store keeps a digest of the address, not the address.
int AuthService::recentPasswordFailures(const QString& email) const {
    // Sums the in-memory times kept before any store existed and the stored rows for the address
    // digest. For example, 3 in memory plus 2 stored within the last 15 minutes gives 5.
    const qint64 since = _clock.nowMs() - kThrottleWindowMs;
    int recent = 0;
    for (qint64 t : _failures.value(email))
        if (t > since) ++recent;
    if (auto row = one(u"SELECT COUNT(*) FROM password_failures WHERE email_digest = ? AND failed_at > ?"_s,
                       {random::digest(email), since}))
        recent += row->at(0).toInt();
    return recent;
}

// The client address is checked first, so guesses spread over many addresses from one network are
// stopped even when each address has few failures.
void AuthService::checkNotThrottled(const QString& email) const {
    checkClientAddressNotThrottled();
    if (recentPasswordFailures(email) >= kMaxPasswordFailures)
        fail("too-many-requests", u"Too many failed attempts. Try again later."_s);
}

// A client address is counted apart from any account (an e-mail address holds no line break).
QString AuthService::clientAddressKey() const {
    // With no client address set this returns empty, and both address checks are skipped.
    return _clientAddress.isEmpty() ? QString() : u"client-address\n"_s + _clientAddress;
}

void AuthService::checkClientAddressNotThrottled() const {
    const QString key = clientAddressKey();
    if (!key.isEmpty() && recentPasswordFailures(key) >= kMaxFailuresPerClientAddress)
        fail("too-many-requests", u"Too many failed attempts from this network address. Try again later."_s);
}

// One wrong password counts twice: once against the address, and once against the client address
// when one is known.
void AuthService::notePasswordFailure(const QString& email) {
    noteFailure(email);
    if (const QString key = clientAddressKey(); !key.isEmpty()) noteFailure(key);
}

// With a store, the failure goes to password_failures and the store is never created here. Without
// a store, it goes to _failures. Once that map reaches kFailureSweepSize keys, expired times are
// dropped from every entry and empty entries are erased, so addresses not seen again do not pile
// up.
void AuthService::noteFailure(const QString& email) {
    const qint64 now = _clock.nowMs();
    if (_db) {
        // Unknown addresses are counted too; the table keeps only the failures of the last window.
        _db->run(u"DELETE FROM password_failures WHERE failed_at <= ?"_s, {now - kThrottleWindowMs});
        _db->run(u"INSERT INTO password_failures(email_digest, failed_at) VALUES(?, ?)"_s, {random::digest(email), now});
        return;
    }
    if (_failures.size() >= kFailureSweepSize) {
        for (auto it = _failures.begin(); it != _failures.end();) {
            it->removeIf([&](qint64 t) { return now - t >= kThrottleWindowMs; });
            it = it->isEmpty() ? _failures.erase(it) : std::next(it);
        }
    }
    // The address's own list is pruned on every write, whether or not a sweep ran.
    auto& list = _failures[email];
    list.removeIf([&](qint64 t) { return now - t >= kThrottleWindowMs; });
    list.append(now);
}

// Called after a correct password or a reset, so the address's next guesses start again from zero.
// The client-address count is left as it is.
void AuthService::forgetPasswordFailures(const QString& email) {
    _failures.remove(email);
    if (_db) _db->run(u"DELETE FROM password_failures WHERE email_digest = ?"_s, {random::digest(email)});
}

// Gives one message for an unknown address and a wrong password alike.
void AuthService::failWrongCredentials() {
    fail("wrong-password", u"The e-mail address or the password is wrong."_s);
}

// Hashes a random throwaway password once and keeps the result, so unknown addresses are verified
// against a real hash. The second isEmpty check covers two callers that both awaited a first hash:
// whichever finishes first is kept.
QCoro::Task<QString> AuthService::dummyHash() {
    if (_dummyHash.isEmpty()) {
        const QString unused = random::token(24);
        const QString made = co_await password::hash(unused);
        if (_dummyHash.isEmpty()) _dummyHash = made;
    }
    // Returned through a local: QCoro's Task moves from any non-const lvalue given to co_return, which
    // emptied the kept hash and made every unknown address pay for a fresh one (twice a wrong
    // password's time).
    const QString kept = _dummyHash;
    co_return kept;
}

// ---- sign-in and accounts -----------------------------------------------------------------------

QCoro::Task<SignInResult> AuthService::signInAnonymously() {
    // Guest rows have no email and no password hash. The random 28-character uid is the primary
    // key.
    const QString uid = random::alnum(28);
    const qint64 now = _clock.nowMs();
    store().run(u"INSERT INTO users(uid, is_anonymous, created_at, last_sign_in_at) VALUES(?, 1, ?, ?)"_s,
             {uid, now, now});
    qCDebug(lcAuth).noquote() << "Auth: guest account created" << uid;
    co_return completeSignIn(uid, true, u"anonymous"_s);
}

// The token must match a stored digest that has not expired. Only the digest is ever stored.
SignInResult AuthService::signInWithCustomToken(const QString& token) {
    const QString uid = uidForCustomToken(token);
    if (uid.isEmpty()) fail("invalid-custom-token", u"The custom token is not valid or has expired."_s);
    return completeSignIn(uid, false, u"custom"_s);
}

QCoro::Task<SignInResult> AuthService::signInWithEmailAndPassword(QString email, QString password) {
    validateEmail(email);
    const QString key = normalizeEmail(email);
    // An unknown address takes the same road as a wrong password: the same throttle, an argon2id
    // check of the same cost and the same answer, so a sign-in never tells which addresses have
    // accounts.
    checkNotThrottled(key);
    // stored is empty for an unknown address and for a passwordless account. Both still pay for a
    // verify against the dummy hash.
    auto user = findByEmail(key);
    const auto hashRow =
        user ? one(u"SELECT password_hash FROM users WHERE uid = ?"_s, {user->uid}) : std::nullopt;
    const QString stored = hashRow ? hashRow->at(0).toString() : QString();
    QString hash = stored;
    if (hash.isEmpty()) hash = co_await dummyHash();
    const bool matches = co_await password::verify(hash, password);
    // An empty password is refused even if it verified. The failure is counted before the error is
    // thrown.
    if (!user || stored.isEmpty() || password.isEmpty() || !matches) {
        notePasswordFailure(key);
        failWrongCredentials();
    }
    // The address's counter is reset only after a correct password.
    forgetPasswordFailures(key);
    user = userById(user->uid);  // may have changed while the hash was checked
    if (!user) failWrongCredentials();
    // With phone factors the sign-in stops here. The error details return a resolver session tied
    // to the uid and valid for kCodeLifetimeMs, plus one hint per factor. Nobody is signed in
    // until resolveSignIn succeeds.
    if (!user->factors.isEmpty()) {
        const QString session = random::token(24);
        _resolvers.insert(session, {user->uid, _clock.nowMs() + kCodeLifetimeMs});
        QVariantList hints;
        for (const PhoneFactor& f : user->factors) hints.append(f.toHint());
        fail("multi-factor-auth-required", u"A second factor is required to finish signing in."_s,
             QVariantMap{{u"session"_s, session}, {u"hints"_s, hints}});
    }
    co_return completeSignIn(user->uid, false, u"password"_s);
}

QCoro::Task<SignInResult> AuthService::createUserWithEmailAndPassword(QString email, QString password) {
    validateEmail(email);
    validatePassword(password);
    const QString key = normalizeEmail(email);
    // The early lookup only saves a hash for a taken address; the insert below decides.
    if (findByEmail(key))
        fail("email-already-in-use", u"This e-mail address is already used by another account."_s);
    const QString hash = co_await password::hash(password);
    const QString uid = random::alnum(28);
    const qint64 now = _clock.nowMs();
    // The UNIQUE e-mail column settles a race between two registrations of one address.
    const int inserted = store().run(
        u"INSERT OR IGNORE INTO users(uid, email, password_hash, is_anonymous, created_at, last_sign_in_at) "
        u"VALUES(?, ?, ?, 0, ?, ?)"_s,
        {uid, key, hash, now, now});
    if (inserted == 0)
        fail("email-already-in-use", u"This e-mail address is already used by another account."_s);
    co_return completeSignIn(uid, true, u"password"_s);
}

QCoro::Task<SignInResult> AuthService::linkWithEmailCredential(QString email, QString password) {
    // Links an e-mail and password to the current account in place, keeping its uid and clearing
    // is_anonymous.
    const AuthUser user = requireCurrent();
    if (user.hasPassword)
        fail("provider-already-linked", u"This account already has an e-mail and password."_s);
    validateEmail(email);
    validatePassword(password);
    const QString key = normalizeEmail(email);
    if (findByEmail(key))
        fail("email-already-in-use", u"This e-mail address is already used by another account."_s);
    const QString hash = co_await password::hash(password);
    // The hash was awaited, so the signed-in user is checked again before the write.
    if (_currentUid != user.uid) fail("user-mismatch", u"The signed-in user changed during linking."_s);
    int changed = 0;
    try {
        // The password_hash IS NULL condition makes a link that finished meanwhile leave zero
        // changed rows, which the check below reports. A ServiceError from the update, such as the
        // UNIQUE email column refusing an address taken during the await, is answered as
        // email-already-in-use.
        changed = store().run(
            u"UPDATE users SET email = ?, password_hash = ?, is_anonymous = 0 WHERE uid = ? AND password_hash IS NULL"_s,
            {key, hash, user.uid});
    } catch (const ServiceError&) {
        fail("email-already-in-use", u"This e-mail address is already used by another account."_s);
    }
    if (changed == 0) fail("provider-already-linked", u"This account already has an e-mail and password."_s);
    Q_EMIT userChanged();
    // No completeSignIn here: the sign-in, its auth time and its session stay as they were.
    co_return SignInResult{loadUser(user.uid), false, u"password"_s};
}

// Re-proves the password of the signed-in user. A credential for any other address fails with
// user-mismatch before a hash is checked.
QCoro::Task<SignInResult> AuthService::reauthenticateWithEmailCredential(QString email, QString password) {
    const AuthUser user = requireCurrent();
    validateEmail(email);
    const QString key = normalizeEmail(email);
    if (!user.hasPassword || user.email != key)
        fail("user-mismatch", u"The credential does not belong to the signed-in user."_s);
    checkNotThrottled(key);
    const auto hashRow = one(u"SELECT password_hash FROM users WHERE uid = ?"_s, {user.uid});
    const QString storedHash = hashRow ? hashRow->at(0).toString() : QString();
    // A missing row counts as a wrong password.
    if (!hashRow || !co_await password::verify(storedHash, password)) {
        notePasswordFailure(key);
        failWrongCredentials();
    }
    forgetPasswordFailures(key);
    if (_currentUid != user.uid) fail("user-mismatch", u"The signed-in user changed during the check."_s);
    // The factors are those loaded before the await. With any factor, the re-authentication also
    // needs a code, through the same resolver path as sign-in.
    if (!user.factors.isEmpty()) {
        const QString session = random::token(24);
        _resolvers.insert(session, {user.uid, _clock.nowMs() + kCodeLifetimeMs});
        QVariantList hints;
        for (const PhoneFactor& f : user.factors) hints.append(f.toHint());
        fail("multi-factor-auth-required", u"A second factor is required to finish signing in."_s,
             QVariantMap{{u"session"_s, session}, {u"hints"_s, hints}});
    }
    // The uid is the same, so setCurrent keeps the session and only renews the auth time that
    // requireRecentLogin checks.
    co_return completeSignIn(user.uid, false, u"password"_s);
}

QCoro::Task<> AuthService::updatePassword(QString newPassword) {
    // Needs an account with a password and a recent sign-in. The user is checked again after the
    // hash, because the await can span a sign-out or switch.
    const AuthUser user = requireCurrent();
    if (!user.hasPassword)
        fail("operation-not-allowed", u"A guest account has no password; link an e-mail address first."_s);
    requireRecentLogin();
    validatePassword(newPassword);
    const QString hash = co_await password::hash(newPassword);
    if (_currentUid != user.uid) fail("user-mismatch", u"The signed-in user changed during the change."_s);
    store().run(u"UPDATE users SET password_hash = ? WHERE uid = ?"_s, {hash, user.uid});
    Q_EMIT userChanged();
}

// Each field is optional: nullopt leaves it untouched, and an empty string stores empty. Both
// lengths are checked before either is written, so a too-long photo URL also leaves the display
// name unchanged.
void AuthService::updateProfile(const std::optional<QString>& displayName, const std::optional<QString>& photoURL) {
    const AuthUser user = requireCurrent();
    if (displayName && displayName->size() > 256) fail("invalid-display-name", u"The display name is too long."_s);
    if (photoURL && photoURL->size() > 4096) fail("invalid-photo-url", u"The photo URL is too long."_s);
    if (displayName) store().run(u"UPDATE users SET display_name = ? WHERE uid = ?"_s, {*displayName, user.uid});
    if (photoURL) store().run(u"UPDATE users SET photo_url = ? WHERE uid = ?"_s, {*photoURL, user.uid});
    Q_EMIT userChanged();
}

void AuthService::signOut() {
    // Pending enrollment sessions are dropped. Sign-in resolvers and verifications are not touched
    // here.
    _enrollSessions.clear();
    setCurrent({});
}

// ---- password reset -----------------------------------------------------------------------------

void AuthService::sendPasswordResetEmail(const QString& email) {
    // Returns silently for an unknown address or a passwordless account; the caller cannot tell
    // this from a sent mail.
    validateEmail(email);
    const QString key = normalizeEmail(email);
    // Every well-formed address gets the same answer; only an account gets a mail.
    auto user = findByEmail(key);
    if (!user || !user->hasPassword) {
        qCDebug(lcAuth).noquote() << "Auth: password reset asked";
        return;
    }
    // Only the code's digest is stored; the plain code goes only into the mail.
    const QString code = random::token(24);
    store().run(u"INSERT INTO reset_codes(code_digest, uid, expires_at) VALUES(?, ?, ?)"_s,
             {random::digest(code), user->uid, _clock.nowMs() + kResetLifetimeMs});
    QString body = u"Someone asked to reset the password of your Vornix account. If it was you, use this "
                   u"code within one hour to choose a new password:\n\n%1\n\n"_s.arg(code);
    // _resetLink is optional. When it is set and returns a non-empty link, the mail carries the
    // link besides the code.
    if (_resetLink) {
        const QString link = _resetLink(code);
        if (!link.isEmpty()) body += u"Or open this page on this computer and choose it there:\n%1\n\n"_s.arg(link);
    }
    body += u"If it was not you, ignore this mail."_s;
    _outbox.sendMail(key, u"Reset your Vornix password"_s, body);
    qCDebug(lcAuth).noquote() << "Auth: password reset asked";
}

// An expired code is deleted as soon as it is seen. A valid one is consumed only after the new
// hash exists.
QCoro::Task<> AuthService::confirmPasswordReset(QString code, QString newPassword) {
    validatePassword(newPassword);
    // The reset page is the one place where this service alone sees the new password: it holds it to
    // the rule registration and the password change show, so a reset never sets a weaker one.
    if (!PasswordPolicy::accepts(newPassword)) fail("weak-password", PasswordPolicy::requirement());
    const QString digest = random::digest(code);
    auto row = one(u"SELECT uid, expires_at FROM reset_codes WHERE code_digest = ?"_s, {digest});
    if (!row) fail("invalid-action-code", u"The reset code is not valid or was already used."_s);
    if (row->at(1).toLongLong() < _clock.nowMs()) {
        store().run(u"DELETE FROM reset_codes WHERE code_digest = ?"_s, {digest});
        fail("expired-action-code", u"The reset code has expired."_s);
    }
    const QString uid = row->at(0).toString();
    const QString hash = co_await password::hash(newPassword);
    // The delete doubles as the claim on the code. If another reset took it during the hash, zero
    // rows are removed and this call fails, so one code sets at most one password.
    const int used = store().run(u"DELETE FROM reset_codes WHERE code_digest = ?"_s, {digest});
    if (used == 0) fail("invalid-action-code", u"The reset code is not valid or was already used."_s);
    store().run(u"UPDATE users SET password_hash = ? WHERE uid = ?"_s, {hash, uid});
    // Any other outstanding codes of the account are voided once the password is set.
    store().run(u"DELETE FROM reset_codes WHERE uid = ?"_s, {uid});
    // The throttle is keyed by the normalized address, which is what the email column holds.
    if (auto u = userById(uid)) forgetPasswordFailures(u->email);
}

// ---- second factor ------------------------------------------------------------------------------

// An account's second-factor use (codes sent, wrong codes) and its lock are kept in the store: a
// restart gives no new guesses and no new codes. Rows older than the window are dropped as new ones
// come; the account's rows go with it.
int AuthService::secondFactorUse(const QString& uid, const QString& kind) const {
    // Counts rows of one kind ("sent" or "wrong") inside the code window. With no store the count
    // is 0.
    auto row = one(u"SELECT COUNT(*) FROM second_factor_use WHERE uid = ? AND kind = ? AND used_at > ?"_s,
                   {uid, kind, _clock.nowMs() - kCodeWindowMs});
    return row ? row->at(0).toInt() : 0;
}

// Pruning on each insert keeps second_factor_use down to one window's rows across all accounts.
void AuthService::noteSecondFactorUse(const QString& uid, const QString& kind) {
    const qint64 now = _clock.nowMs();
    store().run(u"DELETE FROM second_factor_use WHERE used_at <= ?"_s, {now - kCodeWindowMs});
    store().run(u"INSERT INTO second_factor_use(uid, kind, used_at) VALUES(?, ?, ?)"_s, {uid, kind, now});
}

void AuthService::checkSecondFactorNotLocked(const QString& uid) {
    // A lock row past its time is ignored here and removed by the next lock write.
    auto row = one(u"SELECT locked_until FROM second_factor_locks WHERE uid = ?"_s, {uid});
    if (row && row->at(0).toLongLong() > _clock.nowMs())
        fail("too-many-requests", u"Too many wrong codes. The second factor of this account is locked for an hour."_s);
}

// Records the wrong code and returns while below kMaxWrongCodesPerWindow, leaving the caller to
// report it. At the limit it locks the account's second factor for kSecondFactorLockMs and clears
// its wrong count so the next window starts fresh. It then voids pending codes, mails the owner if
// the account has an address, and throws.
void AuthService::noteWrongCode(const QString& uid) {
    const qint64 now = _clock.nowMs();
    noteSecondFactorUse(uid, u"wrong"_s);
    if (secondFactorUse(uid, u"wrong"_s) < kMaxWrongCodesPerWindow) return;
    store().transaction([&] {
        store().run(u"DELETE FROM second_factor_locks WHERE locked_until <= ?"_s, {now});
        store().run(u"INSERT OR REPLACE INTO second_factor_locks(uid, locked_until) VALUES(?, ?)"_s,
                    {uid, now + kSecondFactorLockMs});
        store().run(u"DELETE FROM second_factor_use WHERE uid = ? AND kind = 'wrong'"_s, {uid});
    });
    // Every code of the account is void: a guess that lands during the lock proves nothing.
    _verifications.removeIf([&](QHash<QString, Verification>::iterator it) { return it.value().uid == uid; });
    qCDebug(lcAuth).noquote() << "Auth: second factor locked after too many wrong codes for" << uid;
    const auto user = userById(uid);
    if (user && !user->email.isEmpty())
        _outbox.sendMail(user->email, u"Your Vornix second factor is locked"_s,
                         u"Someone entered too many wrong verification codes for your account. Signing in with "
                         u"the second factor is locked for an hour. If this was not you, change your password."_s);
    fail("too-many-requests", u"Too many wrong codes. The second factor of this account is locked for an hour."_s);
}

QString AuthService::newVerification(const QString& phone, const QString& purpose, const QString& owner,
                                     const QString& uid, int& codesSentToSession) {
    // Both limits are checked before anything is counted: the session's own counter, passed by
    // reference so the caller's session entry is updated, and the account's sends in the window.
    // The returned id is what the client hands back together with the six-digit code.
    checkSecondFactorNotLocked(uid);
    if (codesSentToSession >= kMaxCodesPerSession || secondFactorUse(uid, u"sent"_s) >= kMaxCodesPerWindow)
        fail("too-many-requests", u"Too many codes were asked for. Try again later."_s);
    ++codesSentToSession;
    noteSecondFactorUse(uid, u"sent"_s);
    const QString id = random::token(24);
    const QString code = random::digits(6);
    _verifications.insert(id, {code, phone, purpose, owner, uid, _clock.nowMs() + kCodeLifetimeMs, 0});
    _outbox.sendSms(phone, u"Your Vornix verification code is %1. It is valid for 10 minutes."_s.arg(code));
    qCDebug(lcAuth).noquote() << "Auth: verification code written to the outbox for"
                              << PhoneFactor::maskPhone(phone);
    return id;
}

AuthService::Verification AuthService::takeVerification(const QString& verificationId, const QString& code,
                                                         const QString& purpose, const QString& owner) {
    // The id must match purpose and owner, so a sign-in code cannot enroll a phone. The lock and
    // the client-address throttle are checked before the code is compared. A correct code is
    // erased, which makes it single-use.
    auto it = _verifications.find(verificationId);
    if (it == _verifications.end() || it->purpose != purpose || it->owner != owner)
        fail("invalid-verification-id", u"This code can no longer be used. Ask for a new one."_s);
    const QString uid = it->uid;
    checkSecondFactorNotLocked(uid);
    checkClientAddressNotThrottled();
    if (it->expiresAt < _clock.nowMs()) {
        _verifications.erase(it);
        fail("code-expired", u"The verification code has expired. Ask for a new one."_s);
    }
    if (!random::equalSecrets(it->code, code.trimmed())) {
        // attempts counts wrong tries of this one code. At kMaxCodeAttempts the code is erased
        // before noteWrongCode, which may itself throw for the account lock.
        const bool burnt = ++it->attempts >= kMaxCodeAttempts;
        if (burnt) _verifications.erase(it);
        noteWrongCode(uid);
        // Reached only below the account limit. A wrong code also counts against the client
        // address, the counter that wrong passwords use.
        if (const QString key = clientAddressKey(); !key.isEmpty()) noteFailure(key);
        if (burnt) fail("too-many-requests", u"Too many wrong codes. Ask for a new one."_s);
        fail("invalid-verification-code", u"The verification code is wrong."_s);
    }
    Verification v = *it;
    _verifications.erase(it);
    return v;
}

QString AuthService::startSignInVerification(const QString& session, const QString& hintUid) {
    auto it = _resolvers.find(session);
    if (it == _resolvers.end() || it->expiresAt < _clock.nowMs())
        fail("invalid-multi-factor-session", u"The second-factor session is not valid or has expired."_s);
    // hintUid is a factor uid from the hints. The phone is read again from the store, so the SMS
    // goes only to a number enrolled for the session's account.
    auto row = one(u"SELECT phone FROM phone_factors WHERE uid = ? AND factor_uid = ?"_s, {it->uid, hintUid});
    if (!row) fail("multi-factor-info-not-found", u"This second factor is not enrolled for the account."_s);
    return newVerification(row->at(0).toString(), u"signIn"_s, session, it->uid, it->codesSent);
}

// The resolver is removed only after a correct code, so a wrong code leaves the session usable for
// another try until it expires.
SignInResult AuthService::resolveSignIn(const QString& session, const QString& verificationId, const QString& code) {
    auto it = _resolvers.constFind(session);
    if (it == _resolvers.constEnd() || it->expiresAt < _clock.nowMs())
        fail("invalid-multi-factor-session", u"The second-factor session is not valid or has expired."_s);
    const QString uid = it->uid;
    takeVerification(verificationId, code, u"signIn"_s, session);
    _resolvers.remove(session);
    if (!userById(uid)) fail("user-not-found", u"No account exists for this user."_s);
    return completeSignIn(uid, false, u"password"_s);
}

QString AuthService::multiFactorSession() {
    // Issues an enrollment session bound to the current uid. It needs a non-guest account and a
    // recent sign-in.
    const AuthUser user = requireCurrent();
    if (user.isAnonymous) fail("operation-not-allowed", u"A guest account cannot have a second factor."_s);
    requireRecentLogin();
    const QString session = random::token(24);
    _enrollSessions.insert(session, {user.uid, _clock.nowMs() + kCodeLifetimeMs});
    return session;
}

QString AuthService::startEnrollmentVerification(const QString& session, const QString& phoneNumber) {
    auto it = _enrollSessions.find(session);
    // The session must still belong to the signed-in user. Owner and uid of the code are both that
    // user, which enrollPhoneFactor checks through takeVerification.
    if (it == _enrollSessions.end() || it->uid != _currentUid || it->expiresAt < _clock.nowMs())
        fail("invalid-multi-factor-session", u"The second-factor session is not valid or has expired."_s);
    validatePhoneNumber(phoneNumber);
    return newVerification(phoneNumber, u"enroll"_s, _currentUid, _currentUid, it->codesSent);
}

void AuthService::enrollPhoneFactor(const QString& verificationId, const QString& code, const QString& displayName) {
    const AuthUser user = requireCurrent();
    // The phone comes from the verification, not from the caller, so only a number that received
    // the code is enrolled.
    const Verification v = takeVerification(verificationId, code, u"enroll"_s, user.uid);
    const int added = store().run(
        u"INSERT OR IGNORE INTO phone_factors(factor_uid, uid, phone, display_name, enrolled_at) VALUES(?, ?, ?, ?, ?)"_s,
        {random::alnum(28), user.uid, v.phone, displayName, _clock.nowMs()});
    // UNIQUE(uid, phone) turns a second enrollment of the same number into zero inserted rows.
    if (added == 0) fail("second-factor-already-in-use", u"This phone number is already a second factor."_s);
    Q_EMIT userChanged();
}

void AuthService::unenrollFactor(const QString& factorUid) {
    const AuthUser user = requireCurrent();
    requireRecentLogin();
    // The uid in the WHERE clause keeps a factor uid of another account from matching.
    if (store().run(u"DELETE FROM phone_factors WHERE uid = ? AND factor_uid = ?"_s, {user.uid, factorUid}) == 0)
        fail("multi-factor-info-not-found", u"This second factor is not enrolled for the account."_s);
    Q_EMIT userChanged();
}

// ---- administration -----------------------------------------------------------------------------

AuthUser AuthService::requireEmailAccount(const QString& email) const {
    validateEmail(email);
    // Looks the account up by normalized address, so case and surrounding spaces in the operator's
    // input do not matter.
    auto user = findByEmail(normalizeEmail(email));
    if (!user) fail("user-not-found", u"No account has the e-mail address %1."_s.arg(normalizeEmail(email)));
    return *user;
}

PhoneFactor AuthService::enrollPhoneByOperator(const QString& email, const QString& phoneNumber) {
    // Operator path: no verification code and no recent sign-in, only an existing account. The
    // owner is told by mail, with the number masked.
    const AuthUser user = requireEmailAccount(email);
    validatePhoneNumber(phoneNumber);
    const PhoneFactor factor{random::alnum(28), phoneNumber, u"Phone"_s, _clock.nowMs()};
    const int added = store().run(
        u"INSERT OR IGNORE INTO phone_factors(factor_uid, uid, phone, display_name, enrolled_at) VALUES(?, ?, ?, ?, ?)"_s,
        {factor.uid, user.uid, factor.phoneNumber, factor.displayName, factor.enrollmentTime});
    if (added == 0) fail("second-factor-already-in-use", u"This phone number is already a second factor of the account."_s);
    _outbox.sendMail(user.email, u"A phone now protects your Vornix account"_s,
                     u"The administrator of this Vornix installation added the phone number %1 as the second factor "
                     u"of your account. Signing in with your password now also asks for a code sent to it."_s
                         .arg(PhoneFactor::maskPhone(phoneNumber)));
    Q_EMIT userChanged();
    return factor;
}

int AuthService::removePhonesByOperator(const QString& email) {
    const AuthUser user = requireEmailAccount(email);
    // Removes every phone factor of the account at once and returns how many. Zero is reported as
    // an error.
    const int removed = store().run(u"DELETE FROM phone_factors WHERE uid = ?"_s, {user.uid});
    if (removed == 0) fail("multi-factor-info-not-found", u"The account has no phone as a second factor."_s);
    _outbox.sendMail(user.email, u"Your Vornix account no longer asks for a code"_s,
                     u"The administrator of this Vornix installation removed the phone from the second factor of "
                     u"your account. Signing in now needs only your password."_s);
    Q_EMIT userChanged();
    return removed;
}

void AuthService::deleteUser(const QString& uid) {
    // Its mails and codes leave the outbox with it: they carry its address, phone and reset links.
    QSet<QString> addresses;
    // The account's address and phones are collected before its row is deleted, so the outbox can
    // still be purged of them afterwards.
    if (auto row = one(u"SELECT email FROM users WHERE uid = ?"_s, {uid}); row && !row->at(0).toString().isEmpty())
        addresses.insert(row->at(0).toString());
    for (const auto& row : rows(u"SELECT phone FROM phone_factors WHERE uid = ?"_s, {uid}))
        addresses.insert(row.at(0).toString());
    if (_db) _db->run(u"DELETE FROM users WHERE uid = ?"_s, {uid});
    if (!addresses.isEmpty())
        _outbox.purge([&](const QVariantMap& e) { return addresses.contains(e.value(u"to"_s).toString()); });
    // In-memory resolvers and pending codes of the account are dropped as well.
    for (auto it = _resolvers.begin(); it != _resolvers.end();)
        it = it->uid == uid ? _resolvers.erase(it) : std::next(it);
    _verifications.removeIf([&](QHash<QString, Verification>::iterator it) { return it.value().uid == uid; });
    // Passing true keeps signInEnded quiet for the ended session; authStateChanged and userChanged
    // still fire.
    if (uid == _currentUid) setCurrent({}, true);
    // Last: the log would still hold the pages as they were before the deletion.
    if (_db) _db->truncateLog();
    Q_EMIT accountDeleted(uid);
}

QString AuthService::createCustomToken(const QString& uid, qint64 lifetimeMs) {
    if (!userById(uid)) fail("user-not-found", u"No account exists for this user."_s);
    const qint64 now = _clock.nowMs();
    // Expired tokens of every account are pruned on each creation. The new token is stored only as
    // its digest and is valid for lifetimeMs from now.
    store().run(u"DELETE FROM custom_tokens WHERE expires_at < ?"_s, {now});
    const QString token = random::token(32);
    store().run(u"INSERT INTO custom_tokens(token_digest, uid, expires_at) VALUES(?, ?, ?)"_s,
             {random::digest(token), uid, now + lifetimeMs});
    return token;
}

QString AuthService::uidForCustomToken(const QString& token) const {
    // An unknown or expired token yields an empty uid. A matching token is not consumed, so it
    // keeps working until it expires.
    auto row = one(u"SELECT uid FROM custom_tokens WHERE token_digest = ? AND expires_at >= ?"_s,
                        {random::digest(token), _clock.nowMs()});
    return row ? row->at(0).toString() : QString();
}

}  // namespace backend
