// The side bar's recent threads under date headings, and what a thread row derives from its document.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

// One thread document as the live history query delivers it.
struct ThreadDoc {
    QString id;
    QVariantMap data;
};

struct ThreadHistoryGroup {
    QString label;
    QList<ThreadDoc> threads;
};

namespace threadhistory {

// The heading of a thread dated `date` seen at `now` (fixed English in every language): whole elapsed
// days, truncated toward zero, give "Today", "Yesterday", "Last Week" (up to 7, and any future date
// beyond a day), "Last 30 Days" (up to 30), else the English month name and the four-digit year.
QString dateLabel(const QDateTime& date, const QDateTime& now);

// The date a thread is filed under: createdAt, else updatedAt, else now.
QDateTime threadDate(const QVariantMap& data, const QDateTime& now);

// Groups in the order their heading is first met; threads keep the query order (pinned ones come
// first from the query, so their headings lead and a heading never repeats).
QList<ThreadHistoryGroup> groupByDate(const QList<ThreadDoc>& docs, const QDateTime& now);

// The row's title: `title`, else `firstPrompt`, else "Untitled Chat" (only a missing value falls
// through; an empty text is kept).
QString rowTitle(const QVariantMap& data);
// The thread's owner: its `userId` when that is a text, else the side bar's user.
QString rowOwner(const QVariantMap& data, const QString& sidebarUserId);
bool isPinned(const QVariantMap& data);
bool isGroup(const QVariantMap& data);
// Where a tap on the row goes: groups carry their owner and the group flag.
QString rowLocation(const QString& threadId, const QString& owner, bool group);

}  // namespace threadhistory
