// An entry of the cultural-focus catalogue: an icon file, a tag and a display name.
#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class CulturalFocus {
public:
    QString icon = QStringLiteral("culture.svg");
    QString tag;
    QString name;

    // Missing keys take their defaults: icon "culture.svg", tag the name, name "". Stored values are
    // turned into their text form.
    static CulturalFocus fromJSON(const QVariantMap& map);

    // The text key of the localized name for this entry's tag, or none when the tag has no text.
    std::optional<QString> localizedNameKey() const;

    bool operator==(const CulturalFocus&) const = default;
};
