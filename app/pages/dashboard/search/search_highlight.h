// The pieces of a title for the search list: what the search matched is a match, that is every
// case-insensitive occurrence of the query where a word starts, left to right and without overlaps;
// the pieces keep the title's own letters and are plain text.
#pragma once

#include <QList>
#include <QString>

struct TitlePiece {
    QString text;
    bool match = false;
    bool operator==(const TitlePiece&) const = default;
};

QList<TitlePiece> highlightText(const QString& title, const QString& query);
