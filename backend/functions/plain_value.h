// Document values made plain for the function protocol and for JSON: timestamps become ISO-8601
// UTC texts, references their paths; everything else stays as it is.
#pragma once

#include <QVariant>

namespace backend::functions {

QVariant toPlain(const QVariant& value);
QVariantMap toPlainMap(const QVariantMap& map);

}  // namespace backend::functions
