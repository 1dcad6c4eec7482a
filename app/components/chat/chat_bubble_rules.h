// What a message bubble shows, decided from the message alone (no widgets).
#pragma once

#include "kit/pdf/pdf_builder.h"

#include <QDateTime>

#include "models/chat.h"

#include <QList>
#include <QString>

// The header's text key for an answer: video_generated, sheets_organized, presentation_generated,
// document_generated or vornix_response_title.
QString bubbleHeaderKey(const QString& text, bool isVideo);

struct ReviewState {
    bool blocked = false;
    bool underReview = false;
    bool approved = false;
};
// The human-review classes of an answer (all false for the user's own messages).
ReviewState reviewStateOf(const Chat& message, bool isUser);

// A picture or video answer without its Markdown pictures, trimmed; other messages unchanged.
QString bubbleShownText(const QString& text, bool isMedia);

// The user's text in runs: plain text, and tokens (#tags, @mentions, web links) drawn apart.
struct TextRun {
    enum class Kind { Plain, Tag, Link };
    Kind kind = Kind::Plain;
    QString text;
    bool operator==(const TextRun&) const = default;
};
QList<TextRun> userTextRuns(const QString& text);

// The address the media actions use: for a picture its generatedImage, for a video the clip shown,
// else mergedVideoUrl, else generatedVideo; the bubble's media URL when that gives nothing.
QString bubbleMediaLink(const Chat& message, bool isVideo, const QString& activeVideoUrl, const QString& mediaUrl);

// One line of an answer laid out for its PDF.
struct PdfLine {
    enum class Kind { Space, Heading1, Heading2, Heading3, Bullet, Paragraph };
    Kind kind;
    QString text;
    bool operator==(const PdfLine&) const = default;
};
QList<PdfLine> answerPdfLines(const QString& text);
// The answer's PDF export: titled pages stamped with the time, one paragraph per line.
kit::pdf::Document answerPdfDocument(const QString& text, const QDateTime& stamp);
