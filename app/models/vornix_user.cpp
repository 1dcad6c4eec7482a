/*
 * Converts the profile document to a VornixUser and back. fromMap leaves each field empty when its
 * key is absent, and reads the nested language entries through LanguageModel. toMap writes every
 * field under its own key in a fixed order, with null for empty ones. The occupation is read from
 * either "workType" or "work", but it is written only as "workType".
 */
#include "models/vornix_user.h"

#include "models/document_fields.h"

using namespace Qt::StringLiterals;
using docfields::flag;
using docfields::orNull;
using docfields::text;

VornixUser VornixUser::fromMap(const QVariantMap& map) {
    VornixUser u;
    u.id = text(map, u"id"_s);
    u.email = text(map, u"email"_s);
    u.name = text(map, u"name"_s);
    u.nickname = text(map, u"nickname"_s);
    u.organisation = text(map, u"organisation"_s);
    u.joinedAt = docfields::timestamp(map, u"joinedAt"_s);
    u.avatar = text(map, u"avatar"_s);
    // Older settings pages wrote the occupation under "work".
    u.workType = text(map, u"workType"_s);
    // The newer key wins: when both keys are stored, "work" is ignored, and because toMap writes
    // only workType, the old key is not carried forward.
    if (!u.workType) u.workType = text(map, u"work"_s);
    u.otherWork = text(map, u"otherWork"_s);
    u.pushNotification = flag(map, u"pushNotification"_s);
    u.emailNotification = flag(map, u"emailNotification"_s);
    u.persona = text(map, u"persona"_s);
    u.length = text(map, u"length"_s);
    // The cultural focus page saves this key as a list of topic tags.
    u.culturalFocus = docfields::textFormList(map, u"culturalFocus"_s);
    u.sentimentAwareness = flag(map, u"sentimentAwareness"_s);
    u.continuousLearning = flag(map, u"continuousLearning"_s);
    u.predictiveTyping = flag(map, u"predictiveTyping"_s);
    u.tone = docfields::wholeNumber(map, u"tone"_s);
    u.autoTranslate = flag(map, u"autoTranslate"_s);
    u.language = text(map, u"language"_s);
    // Each entry is read with no id, because the profile stores languages inline; a mistyped field
    // in any entry throws, and then no user is returned.
    if (const auto entries = docfields::mapList(map, u"availableLanguages"_s)) {
        QList<LanguageModel> languages;
        languages.reserve(entries->size());
        for (const QVariantMap& entry : *entries) languages.append(LanguageModel::fromJSON(std::nullopt, entry));
        u.availableLanguages = languages;
    }
    u.improveAI = flag(map, u"improveAI"_s);
    u.searchReferenceChats = flag(map, u"searchReferenceChats"_s);
    u.rememberChats = flag(map, u"rememberChats"_s);
    u.audioListenCount = docfields::wholeNumber(map, u"audioListenCount"_s);
    u.allowConsent = flag(map, u"allowConsent"_s);
    return u;
}

OrderedFields VornixUser::toMap() const {
    // Stays a null QVariant when the profile has no language list, in line with the nulls written
    // for the other absent fields.
    QVariant languages;
    if (availableLanguages) languages = LanguageModel::toJSONList(*availableLanguages);
    // Keys follow the fields' declaration order, which is the layout the tests compare against.
    return {{u"id"_s, orNull(id)},
            {u"email"_s, orNull(email)},
            {u"name"_s, orNull(name)},
            {u"nickname"_s, orNull(nickname)},
            {u"organisation"_s, orNull(organisation)},
            {u"joinedAt"_s, orNull(joinedAt)},
            {u"avatar"_s, orNull(avatar)},
            {u"workType"_s, orNull(workType)},
            {u"otherWork"_s, orNull(otherWork)},
            {u"pushNotification"_s, orNull(pushNotification)},
            {u"emailNotification"_s, orNull(emailNotification)},
            {u"persona"_s, orNull(persona)},
            {u"length"_s, orNull(length)},
            {u"culturalFocus"_s, orNull(culturalFocus)},
            {u"sentimentAwareness"_s, orNull(sentimentAwareness)},
            {u"continuousLearning"_s, orNull(continuousLearning)},
            {u"predictiveTyping"_s, orNull(predictiveTyping)},
            {u"tone"_s, orNull(tone)},
            {u"autoTranslate"_s, orNull(autoTranslate)},
            {u"language"_s, orNull(language)},
            {u"availableLanguages"_s, languages},
            {u"improveAI"_s, orNull(improveAI)},
            {u"searchReferenceChats"_s, orNull(searchReferenceChats)},
            {u"rememberChats"_s, orNull(rememberChats)},
            {u"audioListenCount"_s, orNull(audioListenCount)},
            {u"allowConsent"_s, orNull(allowConsent)}};
}
