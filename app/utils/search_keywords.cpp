/*
 * Builds lower-cased prefix lists to index projects and thread titles, and the query side of those
 * lookups. titleWordKey picks the query's longest word to look up in the titleWords index,
 * prefixRange gives a store range, and wordStartMatch checks that a hit really starts at a word.
 * projectKeywords splits on blanks only, so punctuation stays inside its words.
 */
#include "utils/search_keywords.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

QStringList projectKeywords(const QString& title, const QString& description, const QString& goals) {
    static const QRegularExpression blanks(u"\\s+"_s);
    const QString all = (title + u' ' + description + u' ' + goals).toLower();
    QStringList out;
    QSet<QString> seen;
    for (const QString& word : all.split(blanks, Qt::SkipEmptyParts)) {
        // One set is shared across all words: for "cat car" this gives c, ca, cat, car.
        for (qsizetype n = 1; n <= word.size(); ++n) {
            QString prefix = word.left(n);
            if (seen.contains(prefix)) continue;
            seen.insert(prefix);
            out.append(std::move(prefix));
        }
    }
    return out;
}

namespace {
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

QStringList wordsOf(const QString& lowered) {
    QStringList words;
    qsizetype start = -1;
    // The loop runs one past the end so that a word reaching the end of the text is still closed
    // and kept.
    for (qsizetype i = 0; i <= lowered.size(); ++i) {
        const bool inWord = i < lowered.size() && isWordChar(lowered.at(i));
        if (inWord && start < 0) start = i;
        if (!inWord && start >= 0) {
            words.append(lowered.mid(start, i - start));
            start = -1;
        }
    }
    return words;
}
}  // namespace

QStringList titleWords(const QString& title) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& word : wordsOf(title.toLower())) {
        for (qsizetype n = 1; n <= std::min<qsizetype>(word.size(), kMaxTitleKeyLength); ++n) {
            QString prefix = word.left(n);
            if (seen.contains(prefix)) continue;
            seen.insert(prefix);
            out.append(std::move(prefix));
        }
    }
    return out;
}

QVariant titleWordsValue(const QString& title) {
    const QStringList words = titleWords(title);
    return QVariantList(words.cbegin(), words.cend());
}

QString titleWordKey(const QString& query) {
    QString longest;
    for (const QString& word : wordsOf(query.toLower()))
        if (word.size() > longest.size()) longest = word;
    // The key is cut to the same length as the stored prefixes, so a 50-unit word is still found
    // by its first 40 units.
    return longest.left(kMaxTitleKeyLength);
}

bool startsAtAWordOf(const QString& title, const QString& query) { return wordStartMatch(title, query) >= 0; }

qsizetype wordStartMatch(const QString& title, const QString& query, qsizetype from) {
    if (query.isEmpty()) return -1;
    // For "xab ab" and "ab", the hit at 1 follows 'x' and is skipped; the one at 4 follows a blank
    // and is returned.
    for (qsizetype at = title.indexOf(query, from, Qt::CaseInsensitive); at >= 0;
         at = title.indexOf(query, at + 1, Qt::CaseInsensitive))
        if (at == 0 || !isWordChar(title.at(at - 1))) return at;
    return -1;
}

std::pair<QString, QString> prefixRange(const QString& query) {
    const QString start = query.toLower();
    // U+10FFFF is the greatest code point, so its UTF-8 bytes sort after every character a title can
    // hold (the store compares strings byte by byte; U+F8FF would stop before emoji).
    return {start, start + QString::fromUcs4(U"\U0010FFFF", 1)};
}
