// The answer parser for a text that grows while it streams: the same segments and the same
// prepared Markdown as parseContent, normaliseMath and formatHashtags give for the whole text,
// but each update only redoes the work after the last settled point, so the cost of a step
// does not grow with the length already shown.
#pragma once

#include "utils/content_segment.h"
#include "utils/email_cues.h"
#include "utils/incremental_rewrite.h"
#include "utils/segment_typing.h"

#include <memory>
#include <optional>
#include <vector>

class StreamingAnswer {
public:
    struct Piece {
        ContentSegment segment;
        QString markdown;   // text segments: the prepared Markdown; empty for the others
    };

    StreamingAnswer();
    ~StreamingAnswer();

    // Sets the whole answer (as stored, or as much as has arrived). Returns the index of the
    // first piece that may have changed. A streamed text that ends in the first half of a surrogate
    // pair is taken without it until the second half arrives. A finished answer (`streaming` false) is prepared in one
    // pass and keeps no state for growing.
    int setText(const QString& raw, bool streaming = true);
    const std::vector<Piece>& pieces() const { return m_pieces; }
    // The answer after line-break unescaping (what the segments were cut from).
    const QString& unescaped() const { return m_unescape.output(); }

private:
    struct Fence {
        qsizetype start, end;
        QString tag, code;
        std::optional<ContentSegment> before;   // the text between the previous fence and this one
        ContentSegment typed;                   // typed with the request words of `typedWith`
        RequestWords typedWith;
        size_t pieceEnd;                        // index after this fence's piece in m_pieces
    };
    class TextChain;
    // E-mail cues of a growing text from a start point on. The part before the point where the
    // text last changed is read once; only what follows it is read again at each step, so a step
    // costs the same however long the text already is.
    struct GrowingCues {
        qsizetype start = -1, stableEnd = -1;
        EmailCues stable;
        // `unchangedBefore`: the text equals that of the previous call before this point.
        EmailCues update(QStringView text, qsizetype unchangedBefore, qsizetype from);
    };

    QString prepared(const QString& content, qsizetype start, bool last);
    int setFinished(const QString& raw);

    QString m_raw;
    IncrementalRewrite m_unescape;
    qsizetype m_previousLength = 0;
    RequestWords m_words;                // of the settled text before m_wordsEnd
    qsizetype m_wordsEnd = 0;
    std::vector<Fence> m_fences;
    qsizetype m_fenceScanFrom = 0;
    std::vector<Piece> m_pieces;
    RequestWords m_piecesWords;          // the words m_pieces were typed with
    std::unique_ptr<TextChain> m_tail;   // the growing text segment
    // E-mail cues of the text after the last fence, read as it grows.
    GrowingCues m_restCues;
};
