/*
 * Reads one style catalogue entry, taking its name, key and sample-picture URL as required texts.
 */
#include "models/image_style.h"

#include "models/document_fields.h"

using namespace Qt::StringLiterals;

ImageStyle ImageStyle::fromJSON(const QVariantMap& map) {
    return {docfields::requiredText(map, u"name"_s), docfields::requiredText(map, u"key"_s), docfields::requiredText(map, u"image"_s)};
}
