#include "utils/answer_parser.h"
#include "utils/streaming_answer.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What a bubble shows for a whole text, computed from scratch.
std::vector<StreamingAnswer::Piece> fromScratch(const QString& raw) {
    std::vector<StreamingAnswer::Piece> out;
    for (const ContentSegment& s : parseContent(unescapeLineBreaks(raw)))
        out.push_back({s, s.type == SegmentType::text ? formatHashtags(normaliseMath(s.content)) : QString()});
    return out;
}

// A prefix may end in the first half of a surrogate pair (an emoji cut in two by the stream): that
// half is not a character yet, and the answer so far is what comes before it.
QString whole(const QString& prefix) {
    return !prefix.isEmpty() && prefix.back().isHighSurrogate() ? prefix.chopped(1) : prefix;
}

void expectSame(const StreamingAnswer& streamed, const QString& raw) {
    const auto expected = fromScratch(whole(raw));
    const auto& got = streamed.pieces();
    ASSERT_EQ(got.size(), expected.size()) << "prefix: " << raw.toStdString();
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(int(got[i].segment.type), int(expected[i].segment.type)) << i << " in " << raw.toStdString();
        ASSERT_EQ(got[i].segment.content.toStdString(), expected[i].segment.content.toStdString()) << raw.toStdString();
        ASSERT_EQ(got[i].segment.language.toStdString(), expected[i].segment.language.toStdString());
        ASSERT_EQ(got[i].markdown.toStdString(), expected[i].markdown.toStdString())
            << "piece " << i << " of: " << raw.toStdString();
    }
}

// setText reports the first piece that may differ from before; the view keeps every piece before
// it untouched, so those must really be the same.
void expectKeptBefore(const std::vector<StreamingAnswer::Piece>& before, const StreamingAnswer& streamed, int firstChanged) {
    const auto& now = streamed.pieces();
    ASSERT_GE(firstChanged, 0);
    for (size_t i = 0; i < size_t(firstChanged) && i < before.size(); ++i) {
        ASSERT_LT(i, now.size());
        ASSERT_TRUE(before[i].segment == now[i].segment && before[i].markdown == now[i].markdown)
            << "piece " << i << " changed but the first change was reported at " << firstChanged;
    }
}

const QString kAnswers[] = {
    uR"(# Plan
Here is the math: $$ \int_0^1 x\,dx $$ and $a^2$ costs \$5, not $10.
[ \nabla \cdot E = \rho ]
Use `\frac{a}{b}` and #hashtags #étoile here.

```python
print("a\n")
```
Then a table:
```html
<table><tr><td>1</td></tr></table>
```
Subject: Report
Dear Ann,
Here it is.
Thanks.
Best regards,
Bo)"_s,
    u"Escaped\\nlines\\\\nhere\\n```js\\nlet s = '\\n';\\n```\\nand $\\nu$ \\(\\neq\\) done."_s,
    u"Prose with a [link](https://x.org) and ```json\n{\"slides\": []}\n``` then ```js title\nx\n``` tail #end"_s,
    u"Hello Bo,\nWe met.\nIt went well!\n\n\n\nKind regards,\nAl\n```email\nSubject: x\n```\nPS $1 and $2"_s,
    // Cue words in other letter cases, and letters whose lower case is special (İ, the Kelvin sign).
    u"H\u0130 there,\nnotes for \u212Aim.\nWARMLY yours\nSUBJECT: plan\n\u0130DEAR all\nBest Regards"_s,
    // Emoji (two UTF-16 units each) right before and after fences, in math and in hashtags: every
    // split, including one between the halves of a pair, must still find the fences after it.
    u"Deck \U0001F389\n```json\n{\"slides\": [{\"title\": \"\U0001F30D\"}]}\n```\U0001F680 then $x^2$ \U0001F600\n```js\nlet a = 1;\n```\n#go\U0001F525 done"_s,
    u"\U0001F600```json\n{\"slides\": []}\n```\U0001F600\n\\(\\alpha\U0001F600\\) end\U0001F600"_s,
};

TEST(StreamingAnswer, MatchesTheWholeTextFunctionsAtEveryStep) {
    for (const QString& answer : kAnswers) {
        for (int step : {1, 4, 7}) {
            StreamingAnswer streamed;
            for (qsizetype n = 0; n <= answer.size(); n += step) {
                const auto before = streamed.pieces();
                const int first = streamed.setText(answer.left(n));
                expectKeptBefore(before, streamed, first);
                expectSame(streamed, answer.left(n));
                if (HasFatalFailure()) return;
            }
            streamed.setText(answer);
            expectSame(streamed, answer);
        }
    }
}

TEST(StreamingAnswer, AnyTwoPieceSplitEndsAsTheFinishedParse) {
    for (const QString& answer : kAnswers) {
        for (qsizetype n = 0; n <= answer.size(); ++n) {
            StreamingAnswer streamed;
            streamed.setText(answer.left(n));
            streamed.setText(answer);
            SCOPED_TRACE(n);
            expectSame(streamed, answer);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(StreamingAnswer, MatchesOnRandomTextsAndEdits) {
    const QString alphabet = u"ab \n\n$$\\\\n`[]#(){}.,!?ADS:Hi,dear regards\u00A0é```"_s;
    QRandomGenerator rng(7);
    for (int round = 0; round < 150; ++round) {
        QString text;
        const int len = 20 + int(rng.bounded(160));
        for (int i = 0; i < len; ++i) {
            if (rng.bounded(12) == 0) {
                static const QString pieces[] = {u"```js\n"_s, u"\n```"_s, u"Subject: "_s, u"\\(\\nu\\)"_s,
                                                 u"\\[x\\]"_s, u"[ \\alpha ]"_s, u"`\\frac{1}{2}`"_s, u"Best regards,"_s,
                                                 u"\U0001F600"_s};
                text += pieces[rng.bounded(9)];
            } else {
                text += alphabet[int(rng.bounded(int(alphabet.size())))];
            }
        }
        StreamingAnswer streamed;
        qsizetype n = 0;
        while (n < text.size()) {
            n = std::min<qsizetype>(text.size(), n + 1 + rng.bounded(6));
            const auto before = streamed.pieces();
            const int first = streamed.setText(text.left(n));
            expectKeptBefore(before, streamed, first);
            expectSame(streamed, text.left(n));
            if (HasFatalFailure()) return;
        }
        // An edit inside the text (a stored answer replaced by its final form).
        const qsizetype cut = rng.bounded(int(text.size()));
        const QString edited = text.left(cut) + u"X\n"_s + text.mid(cut + 1);
        const auto before = streamed.pieces();
        const int first = streamed.setText(edited);
        expectKeptBefore(before, streamed, first);
        expectSame(streamed, edited);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
