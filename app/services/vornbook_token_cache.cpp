#include "app/services/vornbook_token_cache.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

std::optional<QString> VornBookTokenCache::freshToken(const QString& userId, qint64 nowMs) const {
    if (!_token || !_fetchedAtMs || userId.isEmpty() || userId != _userId) return std::nullopt;
    const qint64 wholeMinutes = (nowMs - *_fetchedAtMs) / 60'000;
    if (wholeMinutes >= kFreshMinutes) return std::nullopt;
    return _token;
}

void VornBookTokenCache::store(const QString& userId, std::optional<QString> token, qint64 nowMs) {
    _userId = userId;
    _token = std::move(token);
    _fetchedAtMs = nowMs;
}

void VornBookTokenCache::clear() {
    _userId.clear();
    _token.reset();
    _fetchedAtMs.reset();
}

QUrl VornBookTokenCache::handOffUrl(const QUrl& host, const QString& token) {
    QUrl url = host;
    // Under the address's own path, when it has one ("http://host/nb" hands off at "/nb/notebook").
    QString base = host.path(QUrl::FullyEncoded);
    while (base.endsWith(u'/')) base.chop(1);
    url.setPath(base + u"/notebook"_s, QUrl::StrictMode);
    // Every reserved character of the token is encoded, so "+", "&" or "=" in it reach the notebook
    // as they are.
    url.setQuery(u"token="_s + QString::fromLatin1(QUrl::toPercentEncoding(token)), QUrl::StrictMode);
    return url;
}
