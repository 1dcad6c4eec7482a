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
    return {start, start + QChar(0xF8FF)};
}
