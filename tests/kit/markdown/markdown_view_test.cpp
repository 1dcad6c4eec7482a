#include "kit/markdown/markdown_picture_provider.h"
#include "kit/markdown/markdown_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kit::MarkdownDocument;
using kit::MarkdownStyle;
using kit::MarkdownView;

namespace {

const QString kMixedAnswer = uR"(# Solving quadratics

A **quadratic** has the form \(ax^2 + bx + c = 0\) with \(a \neq 0\); its roots come from the *formula*
\[ x = \frac{-b \pm \sqrt{b^2 - 4ac}}{2a} \]
and the discriminant \(\Delta = b^2 - 4ac\) tells how many there are.

## Steps

1. Move every term to one side.
2. Read off \(a\), \(b\) and \(c\).
   - check the signs
   - ~~guess~~ compute
3. Apply the formula.

- [x] derive it
- [ ] memorise it

| Case | Discriminant | Roots |
|:-----|:------------:|------:|
| two | \(\Delta > 0\) | 2 real |
| one | \(\Delta = 0\) | 1 double |
| none | \(\Delta < 0\) | complex pair |

```python
import math

def roots(a, b, c):
    d = b * b - 4 * a * c
    return ((-b + math.sqrt(d)) / (2 * a), (-b - math.sqrt(d)) / (2 * a))
```

> A formula that cannot be read shows its source: \(\frobnicate{x}\).

المعادلة التربيعية لها حلان حقيقيان عندما يكون المميز موجبًا، وحل واحد عندما يساوي صفرًا.

See [the notes](https://example.org/notes) and `roots(1, -3, 2)`.

---

The sum \(\sum_{k=1}^{n} k = \frac{n(n+1)}{2}\) sits in the line.
)"_s;

MarkdownStyle styleFor(bool dark) {
    MarkdownStyle s = dark ? MarkdownStyle::dark() : MarkdownStyle::light();
    s.font = QFont(u"Noto Sans"_s);
    s.font.setPixelSize(15);
    return s;
}

QImage snapshot(MarkdownView& view, int width, const QColor& background, const char* name) {
    view.resize(width, view.heightForWidth(width));
    QImage img(view.size(), QImage::Format_ARGB32);
    img.fill(background);
    view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString dir = qEnvironmentVariable("VORNIX_RENDER_SNAPSHOTS");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        img.save(dir + u"/markdown_"_s + QString::fromUtf8(name) + u".png"_s);
    }
    return img;
}

struct Theme {
    const char* name;
    bool dark;
    QColor background;
};
void PrintTo(const Theme& t, std::ostream* os) { *os << t.name; }

class MixedAnswer : public ::testing::TestWithParam<Theme> {};

TEST_P(MixedAnswer, RendersEveryKindOfBlock) {
    MarkdownView view;
    view.setMarkdownStyle(styleFor(GetParam().dark));
    view.setMarkdown(kMixedAnswer);
    const QImage img = snapshot(view, 640, GetParam().background, GetParam().name);
    EXPECT_GT(img.height(), 600);

    const QString text = view.document().plainText();
    for (const QString& part : {u"Solving quadratics"_s, u"Move every term"_s, u"check the signs"_s, u"Discriminant"_s,
                                u"def roots(a, b, c):"_s, u"المعادلة"_s, u"the notes"_s})
        EXPECT_TRUE(text.contains(part)) << part.toStdString();
    // Formulas copy as their source; the unreadable one stays as written.
    EXPECT_TRUE(text.contains(uR"(\[ x = \frac{-b \pm \sqrt{b^2 - 4ac}}{2a} \])"_s));
    EXPECT_TRUE(text.contains(uR"(\(\frobnicate{x}\))"_s));
}

INSTANTIATE_TEST_SUITE_P(Themes, MixedAnswer,
                         ::testing::Values(Theme{"light", false, Qt::white}, Theme{"dark", true, QColor(0x0F, 0x17, 0x2A)}));

// Lowest inked row in a column range, for baseline comparisons.
int lowestInk(const QImage& img, int x0, int x1, int y0, int y1) {
    int lowest = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (qGray(img.pixel(x, y)) < 110) lowest = y;
    return lowest;
}

TEST(InlineMath, SharesTheBaselineOfTheText) {
    MarkdownView view;
    MarkdownStyle s = styleFor(false);
    s.font.setPixelSize(30);
    view.setMarkdownStyle(s);
    view.setMarkdown(uR"(mmm \(mmm\) mmm)"_s);
    const QImage img = snapshot(view, 600, Qt::white, "baseline");
    const QFontMetricsF fm(s.font);
    const int textRight = int(fm.horizontalAdvance(u"mmm"_s));
    const int textBottom = lowestInk(img, 0, textRight, 0, img.height());
    // The formula's m glyphs start after the first word and a space.
    const int mathLeft = int(fm.horizontalAdvance(u"mmm "_s)) + 2;
    const int mathBottom = lowestInk(img, mathLeft, mathLeft + 40, 0, img.height());
    ASSERT_GT(textBottom, 0);
    EXPECT_NEAR(mathBottom, textBottom, 1.5);
}

TEST(RightToLeft, ArabicParagraphStartsAtTheRightEdge) {
    MarkdownView view;
    view.setMarkdownStyle(styleFor(false));
    view.setMarkdown(u"مرحبا بالعالم"_s);
    const QImage img = snapshot(view, 600, Qt::white, "rtl");
    int leftmost = img.width();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) leftmost = std::min(leftmost, x);
    EXPECT_GT(leftmost, 300) << "short right-to-left text hugs the right edge";
}

TEST(Links, TapReportsTheUrlAndDragSelects) {
    MarkdownView view;
    view.setMarkdownStyle(styleFor(false));
    view.setMarkdown(u"[open this link](https://example.org/a) then plain words"_s);
    view.resize(500, view.heightForWidth(500));
    view.show();
    QString tapped;
    view.setLinkHandler([&](const QString& url) { tapped = url; });
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(tapped, u"https://example.org/a"_s);

    tapped.clear();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(2, 10));
    QTest::mouseMove(&view, QPoint(300, 10));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_TRUE(tapped.isEmpty()) << "a drag is no tap";
    EXPECT_TRUE(view.selectedText().startsWith(u"open this link"_s)) << view.selectedText().toStdString();
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), view.selectedText());
}

TEST(Streaming, OnlyTheLastBlocksAreRedone) {
    MarkdownDocument streamed;
    const int width = 600;
    int maxReparsed = 0, maxRelaid = 0;
    for (qsizetype n = 4; n < kMixedAnswer.size() + 4; n += 4) {
        streamed.setMarkdown(kMixedAnswer.left(n));
        streamed.layout(width);
        maxReparsed = std::max(maxReparsed, streamed.lastReparsedChunks());
        maxRelaid = std::max(maxRelaid, streamed.lastRelaidChunks());
        if (n % 40 == 0) {
            MarkdownDocument fresh;
            fresh.setMarkdown(kMixedAnswer.left(n));
            fresh.layout(width);
            ASSERT_EQ(streamed.plainText().toStdString(), fresh.plainText().toStdString()) << "at " << n;
            ASSERT_DOUBLE_EQ(streamed.height(), fresh.height()) << "at " << n;
        }
    }
    EXPECT_LE(maxReparsed, 2);
    EXPECT_LE(maxRelaid, 2);
    EXPECT_GT(streamed.chunkCount(), 10);
}

TEST(Streaming, UnclosedFenceAndFormulaShowAsWritten) {
    MarkdownDocument doc;
    doc.setMarkdown(u"Intro\n\n```js\nlet a = 1;"_s);
    doc.layout(400);
    EXPECT_TRUE(doc.plainText().contains(u"let a = 1;"_s));
    doc.setMarkdown(uR"(Intro \(\frac{1}{)"_s);
    doc.layout(400);
    EXPECT_TRUE(doc.plainText().contains(uR"(\(\frac{1}{)"_s));
}

class FakePictures : public kit::MarkdownPictureProvider {
public:
    State state = State::Loading;
    QImage image;
    State picture(const QString&, QImage* out) override {
        if (state == State::Ready) *out = image;
        return state;
    }
};

TEST(Pictures, SizeFollowsTheProviderState) {
    MarkdownDocument doc;
    doc.setMarkdown(u"![a cat](https://example.org/cat.png)"_s);
    const qreal placeholder = doc.layout(400);
    EXPECT_GT(placeholder, 30);

    FakePictures pictures;
    doc.setPictureProvider(&pictures);
    EXPECT_GE(doc.layout(400), 50);
    pictures.state = FakePictures::State::Ready;
    pictures.image = QImage(800, 400, QImage::Format_RGB32);
    doc.invalidateLayout();
    EXPECT_GE(doc.layout(400), 200) << "scaled to fit the width, keeping its shape";
    const auto hit = doc.hitTest(QPointF(100, 50));
    EXPECT_EQ(hit.picture, u"https://example.org/cat.png"_s);
}

}  // namespace
