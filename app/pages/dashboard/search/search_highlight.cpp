#include "pages/dashboard/search/search_highlight.h"

#include "utils/search_keywords.h"

QList<TitlePiece> highlightText(const QString& title, const QString& query) {
    QList<TitlePiece> pieces;
    if (query.isEmpty()) {
        if (!title.isEmpty()) pieces.append({title, false});
        return pieces;
    }
    qsizetype from = 0;
    while (from < title.size()) {
        // Letter by letter case folding, so a match has the query's length in the title too. The search
        // finds a title by the start of a word: a letter inside a word is not what it matched.
        const qsizetype at = wordStartMatch(title, query, from);
        if (at < 0) break;
        if (at > from) pieces.append({title.mid(from, at - from), false});
        pieces.append({title.mid(at, query.size()), true});
        from = at + query.size();
    }
    if (from < title.size()) pieces.append({title.mid(from), false});
    return pieces;
}
