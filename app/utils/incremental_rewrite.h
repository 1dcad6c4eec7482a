// A RewriteRule applied to a text that changes mostly at its end (a streamed answer): the
// output before the last settled point is kept, and only the rest is rewritten again.
//
// A point is settled when no match that could still change lies before it: before the first
// place where the pattern is still half-matched at the end of the text, and before trailing
// white space. Changes inside the text restart from
// the line before the change.
#pragma once

#include "utils/rewrite_rule.h"

#include <vector>

class IncrementalRewrite {
public:
    explicit IncrementalRewrite(const RewriteRule& rule) : m_rule(&rule) {}

    // `input` is the new text; it equals the previous one before `changedFrom`. Returns the
    // position in output() where it first differs from the previous output (its size when the
    // output only grew or stayed the same).
    qsizetype update(const QString& input, qsizetype changedFrom);
    const QString& output() const { return m_out; }
    void reset();

private:
    struct Checkpoint {
        qsizetype in, out;
    };
    const RewriteRule* m_rule;
    QString m_out;
    std::vector<Checkpoint> m_checkpoints{{0, 0}};
};
