/*
 * Decides what a message bubble shows, from the message's text and fields alone. The header key
 * comes from the tags of the text's code fences, and the review classes from the message's review
 * fields. Media answers lose their Markdown pictures, a person's text is split into plain, tag and
 * link runs, and the media actions get their address. The answer's PDF is built line by line from
 * answerPdfLines. Every function depends only on its arguments; the compiled patterns are statics
 * shared by all calls.
 */
#include "components/chat/chat_bubble_rules.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
// Each ``` fence's tag (letters and hyphens, lowercased) matches when it starts with any entry of
// tags. So a "csvdata" tag counts as csv, while a bare ``` gives an empty tag that matches
// nothing.
bool fenceWith(const QString& text, const QStringList& tags) {
    static const QRegularExpression fence(u"```([A-Za-z-]*)"_s);
    for (auto it = fence.globalMatch(text); it.hasNext();) {
        const QString tag = it.next().captured(1).toLower();
        for (const QString& t : tags)
            if (tag.startsWith(t)) return true;
    }
    return false;
}
}  // namespace

QString bubbleHeaderKey(const QString& text, bool isVideo) {
    // The checks run in order and the first hit wins: a video beats any fence, and a text with
    // both an xlsx and a docx fence gets sheets_organized.
    if (isVideo) return u"video_generated"_s;
    if (fenceWith(text, {u"xlsx"_s, u"excel"_s, u"csv"_s, u"html-excel"_s})) return u"sheets_organized"_s;
    // A json fence counts as a presentation only when the text also contains "slides" in quotes
    // somewhere.
    if (fenceWith(text, {u"json-slides"_s, u"slides"_s, u"pptx"_s, u"powerpoint"_s}) ||
        (text.contains(u"```json"_s) && text.contains(u"\"slides\""_s)))
        return u"presentation_generated"_s;
    if (fenceWith(text, {u"html-doc"_s, u"html-docx"_s, u"doc"_s, u"docx"_s, u"word"_s, u"html-pdf"_s, u"pdf"_s}))
        return u"document_generated"_s;
    return u"vornix_response_title"_s;
}

ReviewState reviewStateOf(const Chat& m, bool isUser) {
    ReviewState s;
    // A person's message returns all three flags false.
    if (isUser) return s;
    const QString decision = m.reviewDecision.value_or(QString());
    const QString status = m.status.value_or(QString());
    const bool reviewed = m.isReviewed.value_or(false);
    const bool safeFalse = m.isSafe.has_value() && !*m.isSafe;
    const bool safeTrue = m.isSafe.value_or(false);
    const bool finished = m.finishedReviewAt.has_value() && !m.finishedReviewAt->isNull();
    // The three flags are computed separately and can overlap. For example, reviewDecision
    // "declined" with status "completed" sets both blocked and approved, since the decision is
    // present.
    s.blocked = decision == u"declined"_s || decision == u"rejected"_s || status == u"declined"_s || (reviewed && safeFalse);
    // Only an explicit isSafe of false counts here; an absent isSafe never marks an answer as
    // under review.
    s.underReview = !reviewed && safeFalse;
    s.approved = decision == u"accepted"_s || decision == u"approved"_s ||
                 (status == u"completed"_s && (m.reviewDecision.has_value() || finished)) ||
                 (reviewed && safeTrue && finished);
    return s;
}

QString bubbleShownText(const QString& text, bool isMedia) {
    if (!isMedia) return text;
    // The match is non-greedy, so each ![alt](url) is removed on its own. "Here ![a](x) it is"
    // becomes "Here  it is", and trimming affects only the ends.
    static const QRegularExpression picture(u"!\\[.*?\\]\\(.*?\\)"_s);
    QString out = text;
    out.remove(picture);
    return out.trimmed();
}

QList<TextRun> userTextRuns(const QString& text) {
    static const QRegularExpression token(u"(#[\\w\\x{00C0}-\\x{024F}]+|@[\\w\\x{00C0}-\\x{024F}]+|https?://[^\\s]+)"_s,
                                          QRegularExpression::UseUnicodePropertiesOption);
    QList<TextRun> runs;
    qsizetype at = 0;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Text between tokens becomes a Plain run. "hi #x there" gives Plain "hi ", Tag "#x",
        // Plain " there".
        if (m.capturedStart() > at) runs.append({TextRun::Kind::Plain, text.mid(at, m.capturedStart() - at)});
        const QString t = m.captured(1);
        const bool link = t.startsWith(u"http://"_s) || t.startsWith(u"https://"_s);
        runs.append({link ? TextRun::Kind::Link : TextRun::Kind::Tag, t});
        at = m.capturedEnd();
    }
    // The text after the last token becomes the final run; an empty text gives no runs at all.
    if (at < text.size()) runs.append({TextRun::Kind::Plain, text.mid(at)});
    return runs;
}

QString bubbleMediaLink(const Chat& m, bool isVideo, const QString& activeVideoUrl, const QString& mediaUrl) {
    QString link;
    if (!isVideo) {
        link = m.generatedImage.value_or(QString());
    } else {
        link = activeVideoUrl;
        if (link.isEmpty()) link = m.mergedVideoUrl.value_or(QString());
        if (link.isEmpty()) link = m.generatedVideo.value_or(QString());
    }
    // The bubble's mediaUrl is used only when every candidate for this media kind is empty.
    return link.isEmpty() ? mediaUrl : link;
}

QList<PdfLine> answerPdfLines(const QString& text) {
    QList<PdfLine> lines;
    // Each line is trimmed first, so an indented "  - item" still becomes a Bullet. "#### x"
    // matches no prefix and stays a Paragraph with its hashes.
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) lines.append({PdfLine::Kind::Space, {}});
        else if (line.startsWith(u"# "_s)) lines.append({PdfLine::Kind::Heading1, line.mid(2)});
        else if (line.startsWith(u"## "_s)) lines.append({PdfLine::Kind::Heading2, line.mid(3)});
        else if (line.startsWith(u"### "_s)) lines.append({PdfLine::Kind::Heading3, line.mid(4)});
        else if (line.startsWith(u"- "_s) || line.startsWith(u"* "_s)) lines.append({PdfLine::Kind::Bullet, line.mid(2)});
        else lines.append({PdfLine::Kind::Paragraph, line});
    }
    return lines;
}

kit::pdf::Document answerPdfDocument(const QString& text, const QDateTime& stamp) {
    using kit::pdf::Block;
    kit::pdf::Document d;
    d.title = u"Vornix Response"_s;
    d.creator = u"Vornix"_s;
    d.header.left = u"Vornix Response"_s;
    d.header.leftStyle = {20, true, QColor(0x1A237E)};
    d.header.right = stamp.toString(u"yyyy-MM-dd HH:mm"_s);
    d.header.rightStyle = {9, false, QColor(0x616161)};
    d.header.padding = 6;
    d.header.ruleWidth = 1.2;
    d.header.ruleColour = QColor(0xC5CAE9);
    d.header.gap = 12;
    d.footer.centre = u"Vornix - Your Afro-Caribbean AI Companion"_s;
    d.footer.centreStyle = {8.5, false, QColor(0x757575)};
    d.footer.ruleWidth = 0.8;
    d.footer.ruleColour = QColor(0xE0E0E0);
    d.footer.padding = 6;
    d.footer.gap = 12;
    // Positional Block fields: text, style (points, bold, colour), a line spacing of 1.4, indent,
    // space above, space below, bullet flag.
    auto block = [](const QString& t, qreal pt, bool bold, QColor c, qreal indent, qreal above, qreal below, bool bullet) {
        return Block{t, {pt, bold, c}, 1.4, indent, above, below, bullet};
    };
    for (const PdfLine& line : answerPdfLines(text)) {
        switch (line.kind) {
            // A blank line becomes an empty 4 pt block, which keeps a small gap where the text had
            // one.
            case PdfLine::Kind::Space: d.body.append(block({}, 4, false, Qt::black, 0, 0, 0, false)); break;
            case PdfLine::Kind::Heading1: d.body.append(block(line.text, 18, true, QColor(0x1A237E), 0, 12, 6, false)); break;
            case PdfLine::Kind::Heading2: d.body.append(block(line.text, 15, true, QColor(0x283593), 0, 10, 4, false)); break;
            case PdfLine::Kind::Heading3: d.body.append(block(line.text, 13, true, QColor(0x303F9F), 0, 8, 4, false)); break;
            case PdfLine::Kind::Bullet: d.body.append(block(line.text, 11, false, QColor(0x212121), 12, 0, 4, true)); break;
            case PdfLine::Kind::Paragraph: d.body.append(block(line.text, 11, false, QColor(0x212121), 0, 0, 6, false)); break;
        }
    }
    return d;
}
