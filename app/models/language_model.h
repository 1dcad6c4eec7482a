// An entry of the languages catalogue, also the element of a profile's spoken languages.
#pragma once

#include "models/ordered_fields.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class LanguageModel {
public:
    std::optional<QString> id;  // the catalogue document's id; absent for entries read from a profile
    std::optional<QString> name;
    std::optional<QString> countryCode;
    std::optional<QString> languageCode;
    bool isAfrican = false;
    bool isGlobal = false;

    // Throws DocumentFormatError for a value of the wrong type.
    static LanguageModel fromJSON(const std::optional<QString>& id, const QVariantMap& map);
    // "id", "name", "countryCode", "languageCode", "isAfrican", "isGlobal": all present, absent as null.
    OrderedFields toJSON() const;
    // The list as a profile stores it (`availableLanguages`): each entry's toJSON() in order.
    static QVariantList toJSONList(const QList<LanguageModel>& languages);

    bool operator==(const LanguageModel&) const = default;
};
