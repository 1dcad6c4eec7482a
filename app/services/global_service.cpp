/*
 * Reads two read-only catalogues, languages and cultural-focus topics, from the document store and
 * turns each document into a model. Each read runs inside a try block, so a throw from requireHost
 * or from the query is logged at debug level and answered with a fallback: no languages, or the
 * built-in topics. getCulturalFocus passes what it reads through mergeCulturalFocus, so the
 * built-in topics complete any stored list.
 */
#include "services/global_service.h"

#include "app/services/service_unavailable.h"
#include "kit/async/error.h"

#include <QLoggingCategory>
#include <QSet>

using namespace Qt::StringLiterals;
using plugins::cloud_firestore::FirebaseFirestore;
using plugins::cloud_firestore::QuerySnapshot;

namespace {
Q_LOGGING_CATEGORY(lcCatalogues, "vornix.catalogues")
}  // namespace

plugins::cloud_firestore::FirebaseFirestore& GlobalService::db() { return FirebaseFirestore::instance(); }

QCoro::Task<QList<LanguageModel>> GlobalService::getLanguages() {
    QList<LanguageModel> languages;
    try {
        requireHost("the document database is not connected");
        const QuerySnapshot snapshot = co_await db().collection(u"languages"_s).get();
        // The document id goes to LanguageModel together with its fields, and the list keeps the
        // snapshot's order.
        for (const auto& doc : snapshot.docs()) languages.append(LanguageModel::fromJSON(doc.id(), doc.data()));
    } catch (...) {
        // An unreadable catalogue leaves the pickers empty rather than failing the caller.
        qCDebug(lcCatalogues).noquote() << u"GlobalService.getLanguages error: "_s + kit::Error::current().text();
        co_return QList<LanguageModel>();
    }
    co_return languages;
}

QCoro::Task<QList<CulturalFocus>> GlobalService::getCulturalFocus() {
    QList<CulturalFocus> stored;
    try {
        requireHost("the document database is not connected");
        const QuerySnapshot snapshot = co_await db().collection(u"cultural focus"_s).get();
        // Topics are built from the document's fields alone; unlike languages, the document id is
        // not passed on.
        for (const auto& doc : snapshot.docs()) stored.append(CulturalFocus::fromJSON(doc.data()));
    } catch (...) {
        qCDebug(lcCatalogues).noquote() << u"GlobalService.getCulturalFocus error: "_s + kit::Error::current().text();
        co_return defaultCulturalFocus();
    }
    // A readable but empty catalogue falls back too, so the answer always holds topics.
    if (stored.isEmpty()) co_return defaultCulturalFocus();
    co_return mergeCulturalFocus(stored);
}

const QList<CulturalFocus>& GlobalService::defaultCulturalFocus() {
    // Built once, on the first call, by the static-local initialiser; every later call returns a
    // reference to the same list.
    static const QList<CulturalFocus> topics = [] {
        const std::tuple<const char16_t*, const char16_t*> entries[] = {
            {u"history_kingdoms", u"History & Kingdoms"},
            {u"arts_architecture", u"Arts & Architecture"},
            {u"food_cultures", u"Food & Cultures"},
            {u"language_oral_traditions", u"Language & Oral Traditions"},
            {u"music_rhythm", u"Music & Rhythm"},
            {u"life_tips_african_diaspora", u"Life tips for Africans in Diaspora"},
            {u"philosophy_ethics", u"Philosophy & Ethics"},
            {u"family", u"Family"},
            {u"business", u"Business"},
            {u"institutions", u"Institutions"},
            {u"organization", u"Organization"},
            {u"national_regional", u"National & Regional"},
            {u"pop_culture", u"Pop Culture"},
            {u"high_culture", u"High Culture"},
            {u"counter_culture", u"Counter Culture"},
            {u"subculture", u"Subculture"},
            {u"work_culture", u"Work Culture"},
            {u"material_non_material", u"Material & Non-Material"},
        };
        QList<CulturalFocus> out;
        for (const auto& [tag, name] : entries) {
            const QString t = QString::fromUtf16(tag);
            // Each tag yields a topic of tag plus .svg, the tag and the display name, e.g.
            // {family.svg, family, Family}.
            out.append({t + u".svg"_s, t, QString::fromUtf16(name)});
        }
        return out;
    }();
    return topics;
}

QList<CulturalFocus> GlobalService::mergeCulturalFocus(const QList<CulturalFocus>& stored) {
    QList<CulturalFocus> out = stored;
    QSet<QString> tags;
    // Tags are compared in lower case, so a stored Business hides the built-in business; e.g.
    // stored [Business, Family] gives those two, then the other 16 built-in topics, 18 in all.
    // Duplicates among the stored topics are kept.
    for (const CulturalFocus& f : stored) tags.insert(f.tag.toLower());
    for (const CulturalFocus& f : defaultCulturalFocus())
        if (!tags.contains(f.tag.toLower())) out.append(f);
    return out;
}
