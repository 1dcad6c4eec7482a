// What dictation writes into the composer's field. The recogniser always reports the whole text so
// far; it goes after the text that stood in the field when dictation began (the base). When the user
// edits the field meanwhile, the edited text becomes the new base and later results add only the
// words recognised after the edit, so typing is never wiped by the next partial result.
#pragma once

#include <QString>

class DictationText {
public:
    // The field's text followed by one blank, unless it is empty or already ends with a blank or a
    // line break.
    static QString baseText(const QString& fieldText);

    explicit DictationText(const QString& fieldText);
    // The field's new text for a transcript, given what the field holds now.
    QString apply(const QString& fieldNow, const QString& transcript);
    const QString& base() const { return _base; }

private:
    QString _base;
    QString _shown;            // what we last put into the field
    QString _lastTranscript;
    qsizetype _skipWords = 0;  // words of the transcript that came before the user's last edit
};
