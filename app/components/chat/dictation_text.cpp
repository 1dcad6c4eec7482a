/*
 * Works out the field's text during dictation: the recogniser's whole transcript goes after a
 * base, and when the user has edited the field, the base is reset and the words already recognised
 * before the edit are dropped.
 */
#include "components/chat/dictation_text.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString DictationText::baseText(const QString& fieldText) {
    if (fieldText.isEmpty() || fieldText.endsWith(u' ') || fieldText.endsWith(u'\n')) return fieldText;
    return fieldText + u' ';
}

DictationText::DictationText(const QString& fieldText) : _base(baseText(fieldText)), _shown(fieldText) {}

QString DictationText::apply(const QString& fieldNow, const QString& transcript) {
    if (fieldNow != _shown) {
        _base = baseText(fieldNow);
        // For example, if the user edits after "hello there", the next result "hello there friend"
        // adds only "friend".
        _skipWords = _lastTranscript.split(u' ', Qt::SkipEmptyParts).size();
    }
    _lastTranscript = transcript;
    QString words = transcript;
    if (_skipWords > 0) words = transcript.split(u' ', Qt::SkipEmptyParts).mid(_skipWords).join(u' ');
    _shown = _base + words;
    return _shown;
}
