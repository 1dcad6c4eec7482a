// How a fenced block of an answer is typed: by its tag, its code and the request words of the
// whole answer.
#pragma once

#include "utils/content_segment.h"

#include <QStringView>

// The request words of an answer, read from its lower-cased text.
struct RequestWords {
    bool pdf = false;
    bool word = false;         // only when not a PDF request
    bool spreadsheet = false;

    static RequestWords of(const QString& answer);
    // The same words, read incrementally from pieces of the lower-cased answer; each piece must
    // overlap the one before by a few characters and start after a non-word character.
    void scan(QStringView lowerText);
    bool operator==(const RequestWords&) const = default;

private:
    bool m_wordish = false;    // "word", "docx" or \bdoc\b seen (a Word request unless also pdf)
    void settle() { word = m_wordish && !pdf; }
};

ContentSegment fencedSegment(const QString& tag, const QString& code, const RequestWords& words);
