/*
 * Reads and writes one cited web source. Each key is optional text, so a missing or null key stays
 * absent and is written back as null, while a non-text value throws DocumentFormatError.
 */
#include "models/chat_source.h"

#include "models/document_fields.h"

using namespace Qt::StringLiterals;

ChatSource ChatSource::fromJson(const QVariantMap& map) {
    return {docfields::text(map, u"articleLink"_s), docfields::text(map, u"siteImageUrl"_s),
            docfields::text(map, u"siteName"_s), docfields::text(map, u"description"_s)};
}

OrderedFields ChatSource::toJson() const {
    return {{u"articleLink"_s, docfields::orNull(articleLink)},
            {u"siteImageUrl"_s, docfields::orNull(siteImageUrl)},
            {u"siteName"_s, docfields::orNull(siteName)},
            {u"description"_s, docfields::orNull(description)}};
}
