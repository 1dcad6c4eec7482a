// The words that make a text read as an e-mail (a subject line, a recipient, greetings and
// sign-offs), found in one pass and readable incrementally while a text grows.
#pragma once

#include <QStringView>

class EmailCues {
public:
    // A new piece must repeat this many characters of the previous one, so that a word cut
    // between two pieces is still found.
    static constexpr qsizetype kOverlap = 12;

    static EmailCues of(QStringView text) {
        EmailCues cues;
        cues.scan(text);
        return cues;
    }
    // Reads more of the text (any letter case); cues once found stay found.
    void scan(QStringView text);

    // A subject line and a recipient, greeting or sign-off: the text is shown as an e-mail.
    bool isEmail() const;
    // A subject, or both a greeting and a sign-off: the text gets e-mail paragraphs.
    bool wantsParagraphs() const;

private:
    unsigned m_found = 0;   // one bit per word of the table in the source
};
