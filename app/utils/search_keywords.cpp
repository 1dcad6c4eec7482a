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
        for (qsizetype n = 1; n <= word.size(); ++n) {
            QString prefix = word.left(n);
            if (seen.contains(prefix)) continue;
            seen.insert(prefix);
            out.append(std::move(prefix));
        }
    }
    return out;
}

std::pair<QString, QString> prefixRange(const QString& query) {
    const QString start = query.toLower();
    // U+10FFFF is the greatest code point, so its UTF-8 bytes sort after every character a title can
    // hold (the store compares strings byte by byte; U+F8FF would stop before emoji).
    return {start, start + QString::fromUcs4(U"\U0010FFFF", 1)};
}
