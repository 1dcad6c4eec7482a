/*
 * Converts language entries between store maps and records: fromJSON reads optional texts and
 * flags, toJSON writes every key in a fixed order, and toJSONList maps a whole list through
 * toJSON.
 */
#include "models/language_model.h"

#include "models/document_fields.h"

using namespace Qt::StringLiterals;

LanguageModel LanguageModel::fromJSON(const std::optional<QString>& id, const QVariantMap& map) {
    LanguageModel m;
    m.id = id;
    m.name = docfields::text(map, u"name"_s);
    m.countryCode = docfields::text(map, u"countryCode"_s);
    m.languageCode = docfields::text(map, u"languageCode"_s);
    // A missing flag reads as false, so toJSON always writes a boolean for it, never null.
    m.isAfrican = docfields::flag(map, u"isAfrican"_s).value_or(false);
    m.isGlobal = docfields::flag(map, u"isGlobal"_s).value_or(false);
    return m;
}

OrderedFields LanguageModel::toJSON() const {
    return {{u"id"_s, docfields::orNull(id)},
            {u"name"_s, docfields::orNull(name)},
            {u"countryCode"_s, docfields::orNull(countryCode)},
            {u"languageCode"_s, docfields::orNull(languageCode)},
            {u"isAfrican"_s, isAfrican},
            {u"isGlobal"_s, isGlobal}};
}

QVariantList LanguageModel::toJSONList(const QList<LanguageModel>& languages) {
    QVariantList out;
    out.reserve(languages.size());
    // Each entry becomes a plain map here, so toJSON's key order does not survive inside the list.
    for (const LanguageModel& l : languages) out << l.toJSON().toMap();
    return out;
}
