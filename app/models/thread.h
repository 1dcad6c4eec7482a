// A conversation, the document users/{owner}/threads/{threadId}. The record keeps what lists show; the
// other keys of a thread document are read by the services and pages that need them, but the reader
// still checks their types.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class Thread {
public:
    QString id;
    QString userId;       // the owner; "" when absent
    bool isGroup = false;
    QString title;        // "" when absent
    QString firstPrompt;  // "" when absent
    QVariant createdAt;   // the store's timestamp; the reading time when absent

    // Throws DocumentFormatError when a kept or checked key holds a value of another type.
    static Thread fromJSON(const QString& id, const QVariantMap& map);

    // "Today" or "Yesterday" for 0 or 1 elapsed 24-hour periods, else "MMM d" within the current year,
    // else "MMM d, yyyy" (English month names, local time).
    QString createdAtLabel(const QDateTime& now = QDateTime::currentDateTime()) const;
};
