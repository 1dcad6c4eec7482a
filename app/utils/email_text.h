// The parts of an e-mail an answer composed: subject, recipient and the body without the header lines.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct EmailText {
    std::optional<QString> subject;     // the first "Subject:" label's text
    std::optional<QString> recipient;   // the first "To:" label's text
    QString body;                        // without the lines that start with a label, trimmed

    static EmailText of(const QString& text);
    // The body as paragraphs: greeting and sign-off set apart, sentences ending a line split off.
    QStringList paragraphs() const;
};
