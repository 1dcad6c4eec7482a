/*
 * Reads and writes one attachment; the three keys are read in order, and the first missing, null
 * or non-text one throws.
 */
#include "models/chat_file.h"

#include "models/document_fields.h"

using namespace Qt::StringLiterals;

ChatFile ChatFile::fromJson(const QVariantMap& map) {
    return {docfields::requiredText(map, u"url"_s), docfields::requiredText(map, u"name"_s), docfields::requiredText(map, u"type"_s)};
}

OrderedFields ChatFile::toJson() const { return {{u"url"_s, url}, {u"name"_s, name}, {u"type"_s, type}}; }
