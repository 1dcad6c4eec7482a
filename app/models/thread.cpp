/*
 * Reads a thread document into the few fields that lists show, type-checks its other known keys,
 * and turns the creation time into a short list label.
 */
#include "models/thread.h"

#include "models/document_fields.h"

#include <QLocale>

using namespace Qt::StringLiterals;
using docfields::Kind;

Thread Thread::fromJSON(const QString& id, const QVariantMap& map) {
    Thread t;
    t.id = id;
    t.userId = docfields::text(map, u"userId"_s).value_or(QString());
    t.isGroup = docfields::flag(map, u"isGroup"_s).value_or(false);
    t.title = docfields::text(map, u"title"_s).value_or(QString());
    t.firstPrompt = docfields::text(map, u"firstPrompt"_s).value_or(QString());
    t.createdAt = docfields::timestamp(map, u"createdAt"_s).value_or(docfields::timestampNow());
    // Each key here is checked even when the record does not keep it; any wrong type throws before
    // a Thread is returned.
    static const std::pair<const char16_t*, Kind> checked[] = {
        {u"userId", Kind::Text},     {u"titleLowercase", Kind::Text}, {u"chats", Kind::WholeNumber},
        {u"isPinned", Kind::Flag},   {u"isGroup", Kind::Flag},        {u"isPublic", Kind::Flag},
        {u"members", Kind::TextList}, {u"permission", Kind::Text},    {u"projectId", Kind::Text},
        {u"projectTitle", Kind::Text}, {u"updatedAt", Kind::Timestamp},
    };
    for (const auto& [key, kind] : checked) docfields::check(map, QString::fromUtf16(key), kind);
    return t;
}

QString Thread::createdAtLabel(const QDateTime& now) const {
    const QDateTime created = docfields::timestampToDateTime(createdAt).toLocalTime();
    // Counts whole elapsed 24-hour periods, truncated: created 30 hours before now gives 1,
    // "Yesterday", and 47 hours still gives 1.
    const qint64 days = created.msecsTo(now) / (24LL * 60 * 60 * 1000);
    if (days == 0) return u"Today"_s;
    if (days == 1) return u"Yesterday"_s;
    const QLocale english(QLocale::English);
    // now is converted to local time as well, so the year comparison uses the same zone as the
    // created date.
    if (created.date().year() == now.toLocalTime().date().year()) return english.toString(created, u"MMM d"_s);
    return english.toString(created, u"MMM d, yyyy"_s);
}
