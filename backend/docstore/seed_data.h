#pragma once

#include "docstore/write.h"

#include <QList>

namespace docstore {

// The read-only catalogues a fresh store starts with: the languages (every interface language
// and the other languages offered to users) and the picture styles with their sample pictures.
QList<Write> seedWrites();

// Where the sample picture of a style lives (shipped with the application's assets).
QString imageStyleUrl(const QString& key);

}  // namespace docstore
