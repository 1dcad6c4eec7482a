// Picking whole notebooks from the user's notebook collection: their sources go to the composer as
// attachments of the next message.
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

class ImportVornbookModal {
public:
    using Chosen = std::function<void(const QList<QVariantMap>& sources)>;

    // Opens the dialog (width 480) over context's window; `chosen` runs only when the user adds a choice.
    static QCoro::Task<> show(QWidget* context, Chosen chosen);

    // One notebook as listed: id, title, sourcesCount, sources (the source maps), created_at.
    static QVariantMap notebookItem(const QString& id, const QVariantMap& notebook, const QList<QVariantMap>& sources,
                                    const QDateTime& now);
    // A source as handed to the composer: id, title, pdfUrl, type, then every stored field over these.
    static QVariantMap sourceMap(const QString& id, const QVariantMap& stored);
    // "today", "1 day ago", "n days ago" from updatedAt, else createdAt; "some time ago" without a date.
    static QString relativeDate(const QVariantMap& notebook, const QDateTime& now);
    // The notebooks of the signed-in user, newest update first, each with its sources.
    static QCoro::Task<QList<QVariantMap>> fetchBooksAndSources();
    // The sources of the chosen notebooks, in list order.
    static QList<QVariantMap> chosenSources(const QList<QVariantMap>& notebooks, const QSet<QString>& selected);
};
