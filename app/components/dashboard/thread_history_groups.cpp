/*
 * Pure helpers for the side bar: groupByDate files each document by threadDate, then dateLabel.
 * The row helpers read single fields and fall back when a field is missing or has another type.
 */
#include "app/components/dashboard/thread_history_groups.h"

#include "app/models/document_fields.h"

#include <QLocale>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace threadhistory {

namespace {
constexpr qint64 kMicrosPerDay = 86'400'000'000LL;
}

QString dateLabel(const QDateTime& date, const QDateTime& now) {
    // Milliseconds are the finest the stored timestamps reach here; the division truncates toward zero.
    const qint64 micros = date.msecsTo(now) * 1000;
    const qint64 days = micros / kMicrosPerDay;
    if (days == 0) return u"Today"_s;
    if (days == 1) return u"Yesterday"_s;
    if (days <= 7) return u"Last Week"_s;
    if (days <= 30) return u"Last 30 Days"_s;
    // Month and year come from the local date. The year is padded to four digits, so 987 reads
    // "0987".
    const QDate local = date.toLocalTime().date();
    return QLocale(QLocale::English).standaloneMonthName(local.month(), QLocale::LongFormat) + u' ' +
           QString::number(local.year()).rightJustified(4, u'0');
}

QDateTime threadDate(const QVariantMap& data, const QDateTime& now) {
    // The first key that holds a timestamp wins. A value of any other type is skipped, not
    // converted.
    for (const auto* key : {u"createdAt", u"updatedAt"}) {
        const QVariant value = data.value(QString::fromUtf16(key));
        if (docfields::isTimestamp(value)) return docfields::timestampToDateTime(value).toLocalTime();
    }
    // With no usable date, the thread is filed under "Today".
    return now;
}

QList<ThreadHistoryGroup> groupByDate(const QList<ThreadDoc>& docs, const QDateTime& now) {
    // Converted once, so every document is measured against the same local moment.
    const QDateTime localNow = now.toLocalTime();
    QList<ThreadHistoryGroup> groups;
    for (const ThreadDoc& doc : docs) {
        const QString label = dateLabel(threadDate(doc.data, localNow), localNow);
        // A linear search by label text. Two documents with the same label share one group
        // wherever they appear.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.label == label; });
        if (it == groups.end()) {
            groups.append({label, {}});
            // After the append, the last element is the new group.
            it = std::prev(groups.end());
        }
        it->threads.append(doc);
    }
    return groups;
}

QString rowTitle(const QVariantMap& data) {
    for (const auto* key : {u"title", u"firstPrompt"}) {
        const QVariant value = data.value(QString::fromUtf16(key));
        // Only a missing or null value falls through to the next key.
        if (value.isValid() && !value.isNull()) return value.toString();
    }
    return u"Untitled Chat"_s;
}

QString rowOwner(const QVariantMap& data, const QString& sidebarUserId) {
    const QVariant owner = data.value(u"userId"_s);
    // A missing or non-text userId, such as a number, falls back to the side bar's user.
    return owner.typeId() == QMetaType::QString ? owner.toString() : sidebarUserId;
}

bool isPinned(const QVariantMap& data) {
    const QVariant v = data.value(u"isPinned"_s);
    // Only a stored boolean true counts; a text "true" or a number 1 reads as false.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

bool isGroup(const QVariantMap& data) {
    const QVariant v = data.value(u"isGroup"_s);
    return v.typeId() == QMetaType::Bool && v.toBool();
}

QString rowLocation(const QString& threadId, const QString& owner, bool group) {
    // Percent-encoding keeps the id one path segment: "a/b" becomes "a%2Fb".
    const QString path = u"/app/threads/"_s + QString::fromUtf8(QUrl::toPercentEncoding(threadId));
    if (!group) return path;
    // Groups add the owner, encoded the same way, and the flag as query parameters.
    return path + u"?authorId="_s + QString::fromUtf8(QUrl::toPercentEncoding(owner)) + u"&isGroup=true"_s;
}

}  // namespace threadhistory
