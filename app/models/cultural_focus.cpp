/*
 * Reads catalogue entries leniently, turning stored numbers and flags into text and filling
 * defaults, and maps an entry's tag through a fixed table to the text key of its localized name.
 */
#include "models/cultural_focus.h"

#include "models/document_fields.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> textFormOf(const QVariantMap& map, const QString& key) {
    // A null counts as missing here, so it falls back to the default instead of becoming "null".
    if (!docfields::present(map, key)) return std::nullopt;
    return docfields::textForm(map.value(key), key);
}

// Tags as people write them ("Material & Non-Material") in the one form the table knows.
QString normaliseTag(const QString& tag) {
    // Lowercases, turns spaces and hyphens into underscores, then & into "and": "Material &
    // Non-Material" becomes "material_and_non_material".
    QString t = tag.toLower();
    t.replace(u' ', u'_').replace(u'-', u'_').replace(u"&"_s, u"and"_s);
    return t;
}

}  // namespace

CulturalFocus CulturalFocus::fromJSON(const QVariantMap& map) {
    CulturalFocus f;
    const auto name = textFormOf(map, u"name"_s);
    f.icon = textFormOf(map, u"icon"_s).value_or(u"culture.svg"_s);
    // The tag falls back to the name, so {name: "Family"} gets tag "Family", which normalises to
    // "family" and finds "focus_family".
    f.tag = textFormOf(map, u"tag"_s).value_or(name.value_or(QString()));
    f.name = name.value_or(QString());
    return f;
}

std::optional<QString> CulturalFocus::localizedNameKey() const {
    // Built once; several spellings share one key, such as "national_regional" and
    // "national_and_regional".
    static const QHash<QString, QString> keys = {
        {u"family"_s, u"focus_family"_s},
        {u"business"_s, u"focus_business"_s},
        {u"institutions"_s, u"focus_institutions"_s},
        {u"organization"_s, u"focus_organization"_s},
        {u"national_regional"_s, u"focus_national_regional"_s},
        {u"national_and_regional"_s, u"focus_national_regional"_s},
        {u"pop_culture"_s, u"focus_pop_culture"_s},
        {u"high_culture"_s, u"focus_high_culture"_s},
        {u"counter_culture"_s, u"focus_counter_culture"_s},
        {u"subculture"_s, u"focus_subculture"_s},
        {u"work_culture"_s, u"focus_work_culture"_s},
        {u"material_non_material"_s, u"focus_material_non_material"_s},
        {u"material_and_non_material"_s, u"focus_material_non_material"_s},
        {u"history_kingdoms"_s, u"focus_history_kingdoms"_s},
        {u"arts_architecture"_s, u"focus_arts_architecture"_s},
        {u"food_cultures"_s, u"focus_food_cultures"_s},
        {u"language_oral_traditions"_s, u"focus_language_oral_traditions"_s},
        {u"music_rhythm"_s, u"focus_music_rhythm"_s},
        {u"life_tips_african_diaspora"_s, u"focus_life_tips_diaspora"_s},
        {u"life_tips_diaspora"_s, u"focus_life_tips_diaspora"_s},
        {u"philosophy_ethics"_s, u"focus_philosophy_ethics"_s},
    };
    const auto it = keys.constFind(normaliseTag(tag));
    // An unlisted tag, or an empty one, gives no key.
    if (it == keys.cend()) return std::nullopt;
    return *it;
}
