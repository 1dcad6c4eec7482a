// An entry of the picture-style catalogue of the image studio.
#pragma once

#include <QString>
#include <QVariantMap>

class ImageStyle {
public:
    QString name;
    QString key;
    QString image;  // URL of the style's sample picture

    // All three keys are required texts; a missing or mistyped one throws DocumentFormatError.
    static ImageStyle fromJSON(const QVariantMap& map);

    bool operator==(const ImageStyle&) const = default;
};
