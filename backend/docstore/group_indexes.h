#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace docstore {

// Fields kept in a collection-group index, by collection id. Every field of every document is
// indexed for queries on its own collection; only these are indexed across all collections of
// the same id (what collection-group queries need), which keeps each write small. A group query
// that no configured field can serve fails with failed-precondition.
using GroupIndexes = QHash<QString, QStringList>;

// The group indexes the application's queries use.
GroupIndexes defaultGroupIndexes();

}  // namespace docstore
