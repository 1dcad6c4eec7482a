// An attachment of a message: where it is, what it is called and its MIME type.
#pragma once

#include "models/ordered_fields.h"

#include <QString>
#include <QVariantMap>

class ChatFile {
public:
    QString url;
    QString name;
    QString type;  // MIME type

    // "url", "name" and "type" are required texts; throws DocumentFormatError otherwise.
    static ChatFile fromJson(const QVariantMap& map);
    OrderedFields toJson() const;

    bool operator==(const ChatFile&) const = default;
};
