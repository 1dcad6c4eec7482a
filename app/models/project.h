// A project, the document users/{uid}/projects/{projectId}.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class Project {
public:
    QString id;
    QString title;                         // "" when absent
    QString description;                   // "description", else "goals", else ""
    QString goals;                         // "goals", else "description", else ""
    QString memoryMode = QStringLiteral("default");  // "default" or "project_only"
    std::optional<QString> instructions;
    std::optional<QString> memory;
    std::optional<QList<QVariantMap>> contextFiles;  // entries as the project workspace builds them
    QString userId;
    QString authorName;
    bool isShared = false;
    QVariant createdAt;  // the store's timestamp; the reading time when absent

    // Throws DocumentFormatError when a kept or checked key holds a value of another type.
    static Project fromJSON(const QString& id, const QVariantMap& map);

    // createdAt as "d MMM" (day, abbreviated English month), local time.
    QString formattedDate() const;
};
