/*
 * Splits answer text into segments around fenced blocks and rewrites prose with the shared rule
 * sets of answer_rules. No function keeps state, and each returns the input unchanged when there
 * is nothing to do.
 */
#include "utils/answer_parser.h"

#include "utils/answer_rules.h"
#include "utils/email_cues.h"
#include "utils/segment_typing.h"

using namespace Qt::StringLiterals;

ContentSegments parseContent(const QString& text) {
    ContentSegments segments;
    // Request words are read once from the whole answer, so a fence's type can depend on words
    // outside it.
    const RequestWords words = RequestWords::of(text);
    qsizetype scan = 0;
    auto it = answer_rules::fence().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart(0) > scan) {
            const QString before = text.mid(scan, m.capturedStart(0) - scan);
            // Whitespace-only gaps are dropped; text before a fence is always typed as text, and
            // only the tail after the last fence can be typed as e-mail.
            if (!before.trimmed().isEmpty()) segments.append({SegmentType::text, before, {}});
        }
        segments.append(fencedSegment(m.captured(1).toLower().trimmed(), m.captured(2), words));
        scan = m.capturedEnd(0);
    }
    if (scan < text.size()) {
        const QString rest = text.mid(scan);
        if (!rest.trimmed().isEmpty())
            segments.append({isEmailHeuristic(rest) ? SegmentType::email : SegmentType::text, rest, {}});
    }
    // Only a non-empty, whitespace-only text reaches this, so a non-empty answer never yields an
    // empty list.
    if (segments.isEmpty() && !text.isEmpty())
        segments.append({isEmailHeuristic(text) ? SegmentType::email : SegmentType::text, text, {}});
    return segments;
}

bool isEmailHeuristic(const QString& text) { return EmailCues::of(text).isEmail(); }

QString formatEmailParagraphs(const QString& text) {
    if (text.isEmpty() || !answer_rules::wantsEmailParagraphs(text)) return text;
    QString out = text;
    for (const RewriteRule& rule : answer_rules::emailRules()) out = rule.apply(out);
    return out;
}

QString normaliseMath(const QString& text) {
    if (text.isEmpty()) return text;
    // Line breaks are unescaped first so the e-mail rules see real breaks; the math rules run
    // last, on the laid-out text.
    QString out = formatEmailParagraphs(unescapeLineBreaks(text));
    for (const RewriteRule& rule : answer_rules::mathRules()) out = rule.apply(out);
    return out;
}

QString formatHashtags(const QString& text) { return answer_rules::hashtags().apply(text); }

QString unescapeLineBreaks(const QString& text) {
    // Without a backslash there is nothing to unescape, so the rule is skipped.
    if (!text.contains(u'\\')) return text;
    return answer_rules::unescape().apply(text);
}
