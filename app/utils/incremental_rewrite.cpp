#include "utils/incremental_rewrite.h"

namespace {

// Start of the line before the one holding `pos`: a change there may alter a match that was
// decided by looking a little ahead (line ends, white space, a following character).
qsizetype safePoint(const QString& text, qsizetype pos) {
    pos = std::min(pos, text.size());
    qsizetype lineStart = pos > 0 ? text.lastIndexOf(u'\n', pos - 1) : -1;
    if (lineStart <= 0) return 0;
    const qsizetype prev = text.lastIndexOf(u'\n', lineStart - 1);
    return prev < 0 ? 0 : prev + 1;
}

}  // namespace

void IncrementalRewrite::reset() {
    m_out.clear();
    m_checkpoints.assign(1, {0, 0});
}

qsizetype IncrementalRewrite::update(const QString& input, qsizetype changedFrom) {
    const qsizetype safe = safePoint(input, changedFrom);
    while (m_checkpoints.size() > 1 && m_checkpoints.back().in > safe) m_checkpoints.pop_back();
    const Checkpoint from = m_checkpoints.back();
    // What is rewritten usually comes out as before: keep the old end to find the first real
    // difference, so the next rule in a chain restarts no earlier than it must.
    const QString oldTail = m_out.mid(from.out);
    m_out.truncate(from.out);

    // White space at the end may still grow into a match (\s*$, lookaheads, runs of breaks).
    qsizetype ws = input.size();
    while (ws > 0 && input[ws - 1].isSpace()) --ws;
    const qsizetype matchLimit = ws - 1;

    // The first place where the pattern is half-matched at the end of the text: a match may
    // still start there and swallow what follows, so nothing after it is settled.
    qsizetype settled = input.size();
    for (qsizetype p = from.in; p <= input.size();) {
        const auto r = m_rule->pattern.match(input, p, QRegularExpression::PartialPreferFirstMatch);
        if (r.hasPartialMatch()) {
            settled = r.capturedStart(0);
            break;
        }
        if (!r.hasMatch()) break;
        p = std::max(r.capturedEnd(0), p + 1);
    }
    settled = std::min({settled, matchLimit, input.size() - 2});

    qsizetype pos = from.in;
    // Copies the text up to `end` through the gap rewrite. No match starts inside a gap, so every
    // line start in it up to the settled point is a place to restart from later: without these, a
    // rule that rarely matches would go back to its last match (often the very beginning) on every
    // change, and so would every rule after it.
    auto gapTo = [&](qsizetype end) {
        const qsizetype limit = std::min(end, settled);
        while (pos < limit) {
            const qsizetype nl = QStringView(input).mid(pos, limit - pos).indexOf(u'\n');
            if (nl < 0) break;
            const qsizetype next = pos + nl + 1;
            m_rule->appendGap(QStringView(input).mid(pos, next - pos), m_out);
            pos = next;
            if (m_checkpoints.back().in < pos) m_checkpoints.push_back({pos, m_out.size()});
        }
        m_rule->appendGap(QStringView(input).mid(pos, end - pos), m_out);
        pos = end;
    };
    auto it = m_rule->pattern.globalMatch(input, pos);
    while (it.hasNext()) {
        const auto m = it.next();
        gapTo(m.capturedStart(0));
        m_rule->emit(m, m_out);
        pos = m.capturedEnd(0);
        if (pos <= settled) m_checkpoints.push_back({pos, m_out.size()});
    }
    // Never split an escape sequence of the gap rewrite.
    while (settled > pos && input[settled - 1] == u'\\') --settled;
    if (settled > pos) {
        gapTo(settled);
        if (m_checkpoints.back().in < settled) m_checkpoints.push_back({settled, m_out.size()});
    }
    m_rule->appendGap(QStringView(input).mid(pos), m_out);
    const qsizetype same = std::min(oldTail.size(), m_out.size() - from.out);
    qsizetype i = 0;
    while (i < same && oldTail[i] == m_out[from.out + i]) ++i;
    return from.out + i;
}
