// A web source cited by an answer. Every key may be missing.
#pragma once

#include "models/ordered_fields.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class ChatSource {
public:
    std::optional<QString> articleLink;
    std::optional<QString> siteImageUrl;
    std::optional<QString> siteName;
    std::optional<QString> description;

    static ChatSource fromJson(const QVariantMap& map);
    OrderedFields toJson() const;

    bool operator==(const ChatSource&) const = default;
};
