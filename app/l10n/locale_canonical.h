// Canonical language and country codes: deprecated subtags of the IANA Language Subtag Registry are
// replaced by their preferred values ("iw" -> "he", "in" -> "id", "BU" -> "MM", ...).
#pragma once

#include <QString>

QString canonicalLanguageCode(const QString& code);
QString canonicalCountryCode(const QString& code);
