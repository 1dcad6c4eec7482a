// One typed piece of an assistant answer, as split by parseContent.
#pragma once

#include <QList>
#include <QString>

enum class SegmentType { text, codeBlock, slideDeck, pdfDocument, wordDocument, excelDocument, email };

struct ContentSegment {
    SegmentType type = SegmentType::text;
    QString content;    // fenced block: the text between the fence lines; text/e-mail: as found, untrimmed
    QString language;   // fence tag, lower-cased and trimmed; empty outside fences

    bool operator==(const ContentSegment&) const = default;
};

using ContentSegments = QList<ContentSegment>;
