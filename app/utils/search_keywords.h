// Search keys of projects and threads: prefixes for "starts with" lookups in the document store.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

// Every prefix (UTF-16 units, shortest first) of every distinct word of title + " " + description +
// " " + goals, lower-cased and split on runs of white space; words in order of first occurrence, every
// keyword once.
QStringList projectKeywords(const QString& title, const QString& description, const QString& goals);

// The word index of a thread title (`titleWords`): every prefix, up to kMaxTitleKeyLength UTF-16 units,
// of every word of the lower-cased title, a word being a run of letters, marks and digits; each once,
// words in order, each word's prefixes shortest first. A title is found by the start of any word.
constexpr int kMaxTitleKeyLength = 40;
QStringList titleWords(const QString& title);
// The same as a document value (a list of texts).
QVariant titleWordsValue(const QString& title);
// What a query is looked up by in that index: its longest word, lower-cased and cut to the same
// length; empty when it holds no word.
QString titleWordKey(const QString& query);
// Whether the query (letter case ignored, not trimmed) occurs in the title where a word starts: at
// the title's start or after a character that is not part of a word.
bool startsAtAWordOf(const QString& title, const QString& query);
// Where the query (letter case ignored, not trimmed) next occurs at a word start of the title, at
// `from` or after it; -1 when it does not (or the query is empty).
qsizetype wordStartMatch(const QString& title, const QString& query, qsizetype from = 0);

// The range of a prefix query on a lower-cased key: from the lower-cased query to the same followed by
// U+10FFFF, whose UTF-8 bytes sort after every character a title holds (the store orders strings by
// UTF-8 bytes). The query is not trimmed.
std::pair<QString, QString> prefixRange(const QString& query);
