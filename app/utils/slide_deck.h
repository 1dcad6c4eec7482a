// A slide deck as an answer gives it (JSON: a title and slides with titles and bullets) and the
// HTML page a download writes from it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct SlideDeck {
    struct Slide {
        std::optional<QString> title;   // values that are not text in their text form
        QStringList bullets;
    };
    std::optional<QString> title;
    QList<Slide> slides;

    // None when the body is not a JSON object whose `slides` is a non-empty list of objects.
    static std::optional<SlideDeck> decode(const QString& body);
    // The downloadable page: every title and bullet escaped, so the answer's text stays text.
    QString html() const;
};
