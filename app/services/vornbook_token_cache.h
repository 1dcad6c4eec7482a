// The notebook hand-off token kept between hand-offs: whose it is, when it came, and whether a fetch
// is on its way. A token belongs to the account it was fetched for and is never handed to another.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class VornBookTokenCache {
public:
    static constexpr qint64 kFreshMinutes = 50;

    // The cached token when it belongs to userId and fewer than 50 whole minutes have passed since
    // it was fetched (nowMs on the clock in force).
    std::optional<QString> freshToken(const QString& userId, qint64 nowMs) const;
    void store(const QString& userId, std::optional<QString> token, qint64 nowMs);
    // Forgets the token (sign-out, or another account signed in).
    void clear();

    bool fetchInFlight() const { return _inFlight; }
    void setFetchInFlight(bool inFlight) { _inFlight = inFlight; }

    // The notebook address on host with the token as the percent-encoded `token` query value.
    static QUrl handOffUrl(const QUrl& host, const QString& token);

private:
    QString _userId;
    std::optional<QString> _token;
    std::optional<qint64> _fetchedAtMs;
    bool _inFlight = false;
};
