#include "utils/streaming_answer.h"

#include "utils/answer_parser.h"
#include "utils/answer_rules.h"
#include "utils/email_cues.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

qsizetype commonPrefix(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    // Usually one text extends the other: compare in large blocks first.
    qsizetype i = 0;
    constexpr qsizetype kBlock = 2048;
    while (i + kBlock <= n && std::memcmp(pa + i, pb + i, kBlock * sizeof(QChar)) == 0) i += kBlock;
    while (i < n && pa[i] == pb[i]) ++i;
    return i;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

// normaliseMath and formatHashtags of one text segment, step by step, each step incremental.
class StreamingAnswer::TextChain {
public:
    qsizetype start = -1;   // where the segment starts in the unescaped answer

    TextChain() : m_unescape(answer_rules::unescape()), m_hashtags(answer_rules::hashtags()) {
        for (const RewriteRule& r : answer_rules::emailRules()) m_email.emplace_back(r);
        for (const RewriteRule& r : answer_rules::mathRules()) m_math.emplace_back(r);
    }

    const QString& update(const QString& content) {
        const qsizetype changed = commonPrefix(content, m_input);
        m_input = content;
        if (content.isEmpty()) {
            m_out.clear();
            return m_out;
        }
        qsizetype c = m_unescape.update(content, changed);
        const QString* text = &m_unescape.output();
        // The e-mail paragraphs apply only to mail-like texts; when that changes, start over.
        const bool email = m_cues.update(*text, c, 0).wantsParagraphs();
        if (email != m_emailOn) {
            for (auto& r : m_email) r.reset();
            m_emailOn = email;
            c = 0;
        }
        if (email)
            for (auto& r : m_email) {
                c = r.update(*text, c);
                text = &r.output();
            }
        for (auto& r : m_math) {
            c = r.update(*text, c);
            text = &r.output();
        }
        m_hashtags.update(*text, c);
        m_out = m_hashtags.output();
        return m_out;
    }

private:
    QString m_input, m_out;
    IncrementalRewrite m_unescape, m_hashtags;
    std::vector<IncrementalRewrite> m_email, m_math;
    bool m_emailOn = false;
    GrowingCues m_cues;
};

StreamingAnswer::StreamingAnswer() : m_unescape(answer_rules::unescape()) {}
StreamingAnswer::~StreamingAnswer() = default;

QString StreamingAnswer::prepared(const QString& content, qsizetype start, bool last) {
    // The growing text that stops growing (a fence closed after it) is the same text cut short:
    // its chain takes the cut instead of preparing it from scratch.
    if (m_tail && m_tail->start == start) return m_tail->update(content);
    if (!last) return formatHashtags(normaliseMath(content));
    if (!m_tail || m_tail->start != start) {
        m_tail = std::make_unique<TextChain>();
        m_tail->start = start;
    }
    return m_tail->update(content);
}

EmailCues StreamingAnswer::GrowingCues::update(QStringView text, qsizetype unchangedBefore, qsizetype from) {
    if (from != start || unchangedBefore < stableEnd) {
        start = from;
        stableEnd = from;
        stable = {};
    }
    // Words are read with an overlap, so one cut by a boundary is still found whole.
    const qsizetype settled = std::min(unchangedBefore, text.size());
    if (settled > stableEnd) {
        const qsizetype readFrom = std::max(start, stableEnd - EmailCues::kOverlap);
        stable.scan(text.mid(readFrom, settled - readFrom));
        stableEnd = settled;
    }
    EmailCues all = stable;
    all.scan(text.mid(std::max(start, stableEnd - EmailCues::kOverlap)));
    return all;
}

int StreamingAnswer::setFinished(const QString& raw) {
    std::vector<Piece> pieces;
    for (const ContentSegment& s : parseContent(unescapeLineBreaks(raw)))
        pieces.push_back({s, s.type == SegmentType::text ? formatHashtags(normaliseMath(s.content)) : QString()});
    int firstChanged = int(std::min(pieces.size(), m_pieces.size()));
    for (size_t i = 0; i < pieces.size() && i < m_pieces.size(); ++i)
        if (!(pieces[i].segment == m_pieces[i].segment)) {
            firstChanged = int(i);
            break;
        }
    // Forget the growing state: a later streamed text starts afresh.
    m_raw.clear();
    m_unescape.reset();
    m_previousLength = 0;
    m_words = {};
    m_wordsEnd = 0;
    m_fences.clear();
    m_fenceScanFrom = 0;
    m_tail.reset();
    m_piecesWords = {};
    m_restCues = {};
    m_pieces = std::move(pieces);
    return firstChanged;
}

int StreamingAnswer::setText(const QString& rawIn, bool streaming) {
    if (!streaming) return setFinished(rawIn);
    // A stream may stop between the two halves of a surrogate pair (an emoji cut in two). The first
    // half is not a character yet and makes the text invalid UTF-16, on which every pattern fails to
    // match: it waits for its second half.
    const QString raw = !rawIn.isEmpty() && rawIn.back().isHighSurrogate() ? rawIn.chopped(1) : rawIn;
    const qsizetype changed = commonPrefix(raw, m_raw);
    const bool rawAppended = changed == m_raw.size();
    // Our own copy, grown in place: the caller's strings come and go every step.
    m_raw.truncate(changed);
    m_raw.append(QStringView(raw).mid(changed));
    // The unescaped text is only rewritten from `restart` on (the output is never copied, so it
    // grows in place).
    const qsizetype restart = m_unescape.update(raw, changed);
    const QString& text = m_unescape.output();
    const qsizetype textChanged = std::min(restart, m_previousLength);

    // Request words are kept for the settled text only: up to the last non-word character, where
    // no later character can change a match ("doc" at the end may still grow into "doctor"). The
    // word still growing at the end is read again at every step.
    qsizetype settled = text.size();
    while (settled > 0 && isWordChar(text[settled - 1])) --settled;
    auto wordStart = [&text](qsizetype w) {
        w = std::max<qsizetype>(0, w);
        while (w > 0 && isWordChar(text[w - 1])) --w;
        return w;
    };
    if (rawAppended && m_wordsEnd <= textChanged) {
        const qsizetype from = wordStart(m_wordsEnd - 12);
        if (settled > from) m_words.scan(QStringView(text).mid(from, settled - from).toString().toLower());
    } else {
        // Anything else than text appended after what was read: read the settled text again.
        m_words = RequestWords::of(text.left(settled));
    }
    m_wordsEnd = settled;
    RequestWords words = m_words;
    if (settled < text.size()) words.scan(QStringView(text).mid(wordStart(settled - 12)).toString().toLower());

    // Fences that ended before the change stay; the rest are found again.
    while (!m_fences.empty() && m_fences.back().end > textChanged) m_fences.pop_back();
    const size_t keptFences = m_fences.size();
    qsizetype scan = m_fences.empty() ? 0 : m_fences.back().end;
    // Where the last step found that no fence could start before holds only while the text before
    // its end is unchanged (only appended to): a change at the end, such as a backslash that became
    // a line break once its escape was complete, can make a fence of text read before.
    if (textChanged >= m_previousLength) scan = std::max(scan, m_fenceScanFrom);
    auto it = answer_rules::fence().globalMatch(text, scan);
    while (it.hasNext()) {
        const auto m = it.next();
        Fence f{m.capturedStart(0), m.capturedEnd(0), m.captured(1).toLower().trimmed(), m.captured(2), {}, {}, {}, 0};
        const qsizetype from = m_fences.empty() ? 0 : m_fences.back().end;
        if (f.start > from) {
            QString before = text.mid(from, f.start - from);
            if (!before.trimmed().isEmpty()) f.before = ContentSegment{SegmentType::text, before, {}};
        }
        f.typed = fencedSegment(f.tag, f.code, words);
        f.typedWith = words;
        m_fences.push_back(std::move(f));
        scan = m.capturedEnd(0);
    }
    const auto partial = answer_rules::fence().match(text, scan, QRegularExpression::PartialPreferCompleteMatch);
    qsizetype scanFrom = partial.hasPartialMatch() ? partial.capturedStart(0) : std::max<qsizetype>(scan, text.size() - 3);
    // Never inside a surrogate pair: a pattern finds nothing from such an offset.
    if (scanFrom > 0 && scanFrom < text.size() && text[scanFrom].isLowSurrogate()) --scanFrom;
    m_fenceScanFrom = scanFrom;
    m_previousLength = text.size();

    // The pieces, as parseContent cuts them. Those of the fences that stayed are kept as they
    // are (unless the request words changed, which retypes every block); only the pieces after
    // them are cut again and compared with what was there.
    const bool retype = !(words == m_piecesWords);
    const size_t keepPieces = retype || keptFences == 0 ? 0 : m_fences[keptFences - 1].pieceEnd;
    std::vector<Piece> oldTail(std::make_move_iterator(m_pieces.begin() + qsizetype(keepPieces)),
                               std::make_move_iterator(m_pieces.end()));
    m_pieces.resize(keepPieces);
    std::vector<qsizetype> starts;   // of the pieces from keepPieces on
    qsizetype pos = retype || keptFences == 0 ? 0 : m_fences[keptFences - 1].end;
    for (size_t fi = retype ? 0 : keptFences; fi < m_fences.size(); ++fi) {
        Fence& f = m_fences[fi];
        if (f.before) {
            m_pieces.push_back({*f.before, {}});
            starts.push_back(pos);
        }
        if (!(f.typedWith == words)) {
            f.typed = fencedSegment(f.tag, f.code, words);
            f.typedWith = words;
        }
        m_pieces.push_back({f.typed, {}});
        starts.push_back(f.start);
        f.pieceEnd = m_pieces.size();
        pos = f.end;
    }
    // The text after the last fence; whether it reads as an e-mail is followed as it grows (at every
    // step, so the cues always know the previous text).
    const bool email = m_restCues.update(text, textChanged, pos).isEmail();
    if (pos < text.size()) {
        QString rest = text.mid(pos);
        if (!rest.trimmed().isEmpty()) {
            m_pieces.push_back({{email ? SegmentType::email : SegmentType::text, std::move(rest), {}}, {}});
            starts.push_back(pos);
        }
    }
    if (m_pieces.empty() && !text.isEmpty()) {
        m_pieces.push_back({{isEmailHeuristic(text) ? SegmentType::email : SegmentType::text, text, {}}, {}});
        starts.push_back(0);
    }
    m_piecesWords = words;

    // Prepared Markdown: unchanged pieces keep theirs; the last text piece goes incrementally.
    int firstChanged = int(std::min(m_pieces.size(), keepPieces + oldTail.size()));
    for (size_t i = keepPieces; i < m_pieces.size(); ++i) {
        Piece& p = m_pieces[i];
        const size_t o = i - keepPieces;
        if (o < oldTail.size() && oldTail[o].segment == p.segment) {
            p.markdown = std::move(oldTail[o].markdown);
            continue;
        }
        firstChanged = std::min(firstChanged, int(i));
        if (p.segment.type == SegmentType::text)
            p.markdown = prepared(p.segment.content, starts[o], i + 1 == m_pieces.size());
    }
    return firstChanged;
}
