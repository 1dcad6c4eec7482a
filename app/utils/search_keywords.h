// Search keys of projects and threads: prefixes for "starts with" lookups in the document store.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// Every prefix (UTF-16 units, shortest first) of every distinct word of title + " " + description +
// " " + goals, lower-cased and split on runs of white space; words in order of first occurrence, every
// keyword once.
QStringList projectKeywords(const QString& title, const QString& description, const QString& goals);

// The range of a prefix query on a lower-cased key: from the lower-cased query to the same followed by
// U+10FFFF, whose UTF-8 bytes sort after every character a title holds (the store orders strings by
// UTF-8 bytes). The query is not trimmed.
std::pair<QString, QString> prefixRange(const QString& query);
