/*
 * Reads a project document, defaulting absent texts and flags, and renders its creation day for
 * lists.
 */
#include "models/project.h"

#include "models/document_fields.h"

#include <QLocale>

using namespace Qt::StringLiterals;
using docfields::Kind;

Project Project::fromJSON(const QString& id, const QVariantMap& map) {
    Project p;
    p.id = id;
    p.title = docfields::text(map, u"title"_s).value_or(QString());
    // A project made with only goals (or only a description) shows the one text in both places.
    const auto description = docfields::text(map, u"description"_s);
    const auto goals = docfields::text(map, u"goals"_s);
    // With only goals "Learn Yoruba" stored, both description and goals read "Learn Yoruba"; with
    // both stored, each keeps its own text.
    p.description = description ? *description : goals.value_or(QString());
    p.goals = goals ? *goals : description.value_or(QString());
    p.memoryMode = docfields::text(map, u"memoryMode"_s).value_or(u"default"_s);
    p.instructions = docfields::text(map, u"instructions"_s);
    p.memory = docfields::text(map, u"memory"_s);
    p.contextFiles = docfields::mapList(map, u"contextFiles"_s);
    p.userId = docfields::text(map, u"userId"_s).value_or(QString());
    p.authorName = docfields::text(map, u"authorName"_s).value_or(QString());
    p.isShared = docfields::flag(map, u"isShared"_s).value_or(false);
    // An absent createdAt takes the moment of reading, so repeated reads of the same document can
    // give different dates.
    p.createdAt = docfields::timestamp(map, u"createdAt"_s).value_or(docfields::timestampNow());
    // These keys are not kept on the record, but a value of the wrong type in any of them still
    // makes the read throw.
    docfields::check(map, u"keywords"_s, Kind::TextList);
    docfields::check(map, u"members"_s, Kind::TextList);
    docfields::check(map, u"updatedAt"_s, Kind::Timestamp);
    return p;
}

QString Project::formattedDate() const {
    return QLocale(QLocale::English).toString(docfields::timestampToDateTime(createdAt).toLocalTime(), u"d MMM"_s);
}
