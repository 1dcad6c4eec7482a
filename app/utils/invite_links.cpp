/*
 * Makes invite codes and the links that share a conversation or a group. Each link is the web host
 * followed by a path holding the percent-encoded id and an authorId query holding the
 * percent-encoded owner. The links differ only in their path and trailing flag;
 * groupThreadLocation carries no host because it is a location inside the app.
 */
#include "utils/invite_links.h"

#include "plugins/deep_links/protocol.h"

#include <QUrl>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace {

// Ids go into a path segment or a query value encoded, so that none can add segments or keys.
QString part(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString webBase() { return u"https://"_s + QString(plugins::deep_links::kWebHost); }

}  // namespace

QString newInviteCode() {
    // libsodium is initialised once per process through the static. If that fails, every call
    // throws instead of returning a code.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("The random source is not available");
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString code;
    code.reserve(10);
    // randombytes_uniform(36) yields 0 to 35 without modulo bias, so it indexes only the 36
    // letters and digits and never the array's trailing null.
    for (int i = 0; i < 10; ++i) code.append(QLatin1Char(kAlphabet[randombytes_uniform(36)]));
    return code;
}

QString groupInviteLink(const QString& code, const QString& ownerId) {
    return webBase() + u"/gc/u/"_s + part(code) + u"?authorId="_s + part(ownerId);
}

QString conversationInviteLink(const QString& threadId, const QString& ownerId) {
    return webBase() + u"/app/threads/"_s + part(threadId) + u"?authorId="_s + part(ownerId) + u"&invitegc=true"_s;
}

QString sharedConversationLink(const QString& threadId, const QString& ownerId) {
    return webBase() + u"/app/threads/"_s + part(threadId) + u"?authorId="_s + part(ownerId);
}

QString groupThreadLocation(const QString& threadId, const QString& ownerId) {
    return u"/app/threads/"_s + part(threadId) + u"?authorId="_s + part(ownerId) + u"&isGroup=true"_s;
}
