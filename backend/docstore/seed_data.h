#pragma once

#include "docstore/write.h"

#include <QList>

namespace docstore {

// The read-only catalogues a fresh store starts with: the languages (every interface language
// and the other languages offered to users) and the picture styles with their sample pictures.
QList<Write> seedWrites();

// The placeholder address of a style's sample picture, replaced by its download URL once the bucket
// serves the shipped sample (backend/runtime/style_samples.h).
QString imageStyleUrl(const QString& key);

}  // namespace docstore
