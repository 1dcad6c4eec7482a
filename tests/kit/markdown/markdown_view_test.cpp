/*
 * Renders markdown through MarkdownView and MarkdownDocument and checks the results by pixels,
 * plain text, selection and layout counters. View tests size the view to heightForWidth() and draw
 * it with snapshot(), then read ink positions from the image. Document tests call setMarkdown()
 * and layout(width) before asking for text, chunks or picture places. Streaming and long-text
 * tests compare a document built step by step, or laid out lazily, with one laid out in full.
 * Picture tests serve images from a local test server into a cache kept in a temporary directory.
 */
#include "kit/markdown/markdown_view.h"
#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/network_image_cache.h"
#include "kit/widgets/progress_ring.h"
#include "tests/kit/widgets/test_media_server.h"
#include "tests/support/await.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kit::MarkdownDocument;
using kit::MarkdownStyle;
using kit::MarkdownView;

namespace {

// Mixes every kind of block the view handles: headings, inline and display formulas, a nested list
// with strikethrough, a task list, an aligned table, fenced code, a quote holding a formula that
// cannot be read, an Arabic paragraph, a link, inline code, a rule and an inline sum.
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

// A named font at a fixed pixel size keeps heights and pixel positions from depending on the
// theme's default font.
MarkdownStyle styleFor(bool dark) {
    MarkdownStyle s = dark ? MarkdownStyle::dark() : MarkdownStyle::light();
    s.font = QFont(u"Noto Sans"_s);
    s.font.setPixelSize(15);
    return s;
}

QImage snapshot(MarkdownView& view, int width, const QColor& background, const char* name) {
    // Sizing to heightForWidth() fits the whole document in the image; the fill puts the theme
    // background behind it, and DrawChildren includes child widgets such as picture views.
    view.resize(width, view.heightForWidth(width));
    QImage img(view.size(), QImage::Format_ARGB32);
    img.fill(background);
    view.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    // When this variable names a directory, each snapshot is also saved there as
    // markdown_<name>.png; no test reads the file back.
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
    // At 640 px every block stacked up should need more than 600 px; a shorter image means blocks
    // went missing.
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
    // Rows run top to bottom, so the last row with a pixel darker than 110 wins; both ranges
    // exclude their end, and -1 means no ink.
    int lowest = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (qGray(img.pixel(x, y)) < 110) lowest = y;
    return lowest;
}

TEST(InlineMath, SharesTheBaselineOfTheText) {
    MarkdownView view;
    MarkdownStyle s = styleFor(false);
    // A 30 px font makes an offset of a pixel or two measurable; m has no descender, so its lowest
    // ink is the baseline, both in the word and in the formula.
    s.font.setPixelSize(30);
    view.setMarkdownStyle(s);
    view.setMarkdown(uR"(mmm \(mmm\) mmm)"_s);
    const QImage img = snapshot(view, 600, Qt::white, "baseline");
    const QFontMetricsF fm(s.font);
    const int textRight = int(fm.horizontalAdvance(u"mmm"_s));
    // Columns from 0 to the first word's advance hold only that word's ink.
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
    // leftmost ends as the smallest x of any pixel darker than 128; above 300 in a 600 px image
    // puts all the ink in the right half.
    int leftmost = img.width();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) leftmost = std::min(leftmost, x);
    EXPECT_GT(leftmost, 300) << "short right-to-left text hugs the right edge";
}

TEST(RightToLeft, InlineCodeAtTheStartLeavesTheParagraphRightToLeftAndCopiesClean) {
    MarkdownView view;
    view.setMarkdownStyle(styleFor(false));
    view.setMarkdown(u"`x = 1;` يساوي واحدا"_s);
    const QImage img = snapshot(view, 600, Qt::white, "rtl_code");
    int leftmost = img.width();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) leftmost = std::min(leftmost, x);
    EXPECT_GT(leftmost, 300) << "the Arabic words decide the direction, not the code before them";
    // Copying drops the backticks but keeps the code's text and the space before the Arabic words.
    EXPECT_EQ(view.document().plainText(), u"x = 1; يساوي واحدا"_s);
}

TEST(RightToLeft, LinesOfNumbersFollowTheArabicTextBeforeThem) {
    MarkdownView view;
    view.setMarkdownStyle(styleFor(false));
    // An Arabic line, a list of two numbers and a lone number; the numbers alone carry no
    // direction, so they must take the direction of the text before them.
    view.setMarkdown(u"الأرقام:\n\n- 1050.00\n- 1102.50\n\n2026"_s);
    const QImage img = snapshot(view, 600, Qt::white, "rtl_numbers");
    int leftmost = img.width();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) leftmost = std::min(leftmost, x);
    EXPECT_GT(leftmost, 300) << "the list and the last line stand at the right, under the Arabic line";
}

TEST(Links, TapReportsTheUrlAndDragSelects) {
    MarkdownView view;
    view.setMarkdownStyle(styleFor(false));
    view.setMarkdown(u"[open this link](https://example.org/a) then plain words"_s);
    view.resize(500, view.heightForWidth(500));
    view.show();
    QString tapped;
    view.setLinkHandler([&](const QString& url) { tapped = url; });
    // (20, 10) falls inside the link text on the first line, so the click calls the link handler
    // with the link's URL.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(tapped, u"https://example.org/a"_s);

    tapped.clear();
    // Pressing near the left edge and releasing far to the right moves the pointer, which makes
    // the gesture a selection, not a tap.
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
    // Feeds the answer four characters at a time, as a stream would; the bound lets n pass the
    // size once, and left() then returns the whole text, so the last step is complete.
    for (qsizetype n = 4; n < kMixedAnswer.size() + 4; n += 4) {
        streamed.setMarkdown(kMixedAnswer.left(n));
        streamed.layout(width);
        maxReparsed = std::max(maxReparsed, streamed.lastReparsedChunks());
        maxRelaid = std::max(maxRelaid, streamed.lastRelaidChunks());
        // n moves in steps of 4, so every tenth step checks the streamed document against one
        // built from scratch, in text and in height.
        if (n % 40 == 0) {
            MarkdownDocument fresh;
            fresh.setMarkdown(kMixedAnswer.left(n));
            fresh.layout(width);
            ASSERT_EQ(streamed.plainText().toStdString(), fresh.plainText().toStdString()) << "at " << n;
            ASSERT_DOUBLE_EQ(streamed.height(), fresh.height()) << "at " << n;
        }
    }
    // Each added piece may redo at most the last two chunks, while the answer as a whole splits
    // into more than ten.
    EXPECT_LE(maxReparsed, 2);
    EXPECT_LE(maxRelaid, 2);
    EXPECT_GT(streamed.chunkCount(), 10);
}

// A long finished text: the height query lays out the first screens and guesses the rest; what is
// painted is laid out for real (the view's height follows), and copying takes the whole text.
TEST(LongText, LaysOutWhatIsShownAndRefinesTheRestAsItIsPainted) {
    // 300 equal paragraphs, far taller than a screen, so most of them can stay estimated.
    QString text;
    for (int i = 1; i <= 300; ++i) text += u"Paragraph %1 says a few words about the markets and the music.\n\n"_s.arg(i);
    const int width = 500;
    MarkdownDocument whole;
    whole.setStyle(styleFor(false));
    whole.setMarkdown(text);
    whole.layout(width);
    // A range this wide lays out every chunk, making whole the exact reference height.
    whole.layoutRange(-1e9, 1e9);
    ASSERT_EQ(whole.estimatedChunks(), 0);

    MarkdownView painted;
    painted.setMarkdownStyle(styleFor(false));
    painted.setMarkdown(text);
    painted.resize(width, painted.heightForWidth(width));
    EXPECT_GT(painted.document().estimatedChunks(), 150) << "the height query laid out every paragraph";
    // Grabbing each 400 px band paints it and so lays out its chunks for real; the view is resized
    // after each band, and the loop bound re-reads its height, which changes as estimates are
    // replaced.
    for (int top = 0; top < painted.height(); top += 400) {
        painted.grab(QRect(0, top, width, 400));
        QCoreApplication::processEvents();
        painted.resize(width, painted.heightForWidth(width));
    }
    EXPECT_EQ(painted.document().estimatedChunks(), 0);
    // With nothing left estimated, the view's height equals the full reference height rounded up.
    EXPECT_EQ(painted.heightForWidth(width), int(std::ceil(whole.height())));

    MarkdownView copied;
    copied.setMarkdownStyle(styleFor(false));
    copied.setMarkdown(text);
    // Only the height query runs before selectAll(), so the selection and the plain text must also
    // cover chunks that are still estimated.
    copied.heightForWidth(width);
    copied.selectAll();
    EXPECT_TRUE(copied.selectedText().startsWith(u"Paragraph 1 says"_s));
    EXPECT_TRUE(copied.selectedText().endsWith(u"Paragraph 300 says a few words about the markets and the music."_s));
    EXPECT_EQ(copied.document().plainText(), whole.plainText());
}

TEST(Streaming, UnclosedFenceAndFormulaShowAsWritten) {
    MarkdownDocument doc;
    // A code fence with no closing line, as a stream cut off mid-block leaves it, still shows its
    // code.
    doc.setMarkdown(u"Intro\n\n```js\nlet a = 1;"_s);
    doc.layout(400);
    EXPECT_TRUE(doc.plainText().contains(u"let a = 1;"_s));
    doc.setMarkdown(uR"(Intro \(\frac{1}{)"_s);
    doc.layout(400);
    EXPECT_TRUE(doc.plainText().contains(uR"(\(\frac{1}{)"_s));
}

TEST(Pictures, RoomFollowsThePictureState) {
    using Kind = MarkdownDocument::PictureState::Kind;
    MarkdownDocument doc;
    MarkdownDocument::PictureState state;
    // The callback reads state by reference, so each case below changes what layout sees; the
    // default state is the loading one.
    doc.setPictureStates([&](const QString&) { return state; });
    doc.setMarkdown(u"![a cat](https://example.org/cat.png)"_s);
    EXPECT_EQ(doc.pictureCount(), 1);
    doc.layout(400);
    ASSERT_EQ(doc.picturePlaces().size(), 1u);
    EXPECT_EQ(doc.picturePlaces()[0].rect.size(), QSizeF(50, 50)) << "loading: a 50 x 50 box";
    EXPECT_EQ(doc.picturePlaces()[0].url, u"https://example.org/cat.png"_s);

    struct Case {
        MarkdownDocument::PictureState state;
        QSizeF room;
    };
    // At width 400: failed takes 40 x 40; 800 x 400 scales by 0.5 to 400 x 200; 100 x 60 fits and
    // stays; 200 x 2000 is capped at 360 tall, and keeping its shape gives 200 x 360 / 2000 = 36
    // wide.
    for (const Case& c : {Case{{Kind::Failed, {}}, QSizeF(40, 40)},
                          Case{{Kind::Ready, QSize(800, 400)}, QSizeF(400, 200)},   // scaled to the width
                          Case{{Kind::Ready, QSize(100, 60)}, QSizeF(100, 60)},     // never enlarged
                          Case{{Kind::Ready, QSize(200, 2000)}, QSizeF(36, 360)}}) {  // and not too tall
        state = c.state;
        // Each case invalidates the pictures before laying out, so the room is measured from the
        // new state.
        doc.invalidatePictures();
        doc.layout(400);
        ASSERT_EQ(doc.picturePlaces().size(), 1u);
        EXPECT_EQ(doc.picturePlaces()[0].rect.size(), c.room);
    }
    const auto hit = doc.hitTest(doc.picturePlaces()[0].rect.center());
    EXPECT_EQ(hit.picture, u"https://example.org/cat.png"_s);
}

// Pictures in the view come from the network through the cached network picture.
class PictureView : public ::testing::Test {
protected:
    void SetUp() override {
        // The cache points at a fresh temporary directory with its memory emptied, so pictures
        // come from this test's server, not from an earlier test.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.isListening());
        kit::NetworkImageCache::instance().setDirectory(dir.path());
        kit::NetworkImageCache::instance().clearMemory();
        // The served picture is 600 x 300 and red, so its scaled size and its colour can both be
        // checked.
        server.putPicture(u"wide.png"_s, QSize(600, 300), Qt::red);
        // A real picture on this device: an answer must still not be able to show it.
        QFile local(dir.path() + u"/local.png"_s);
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        local.write(test_support::MediaServer::picture(QSize(20, 20), Qt::green));
        local.close();
        view.setMarkdownStyle(styleFor(false));
        view.setPictureHandler([this](const QString& url) { tapped.append(url); });
    }
    kit::CachedNetworkImage* pictureView(int i) const { return view.pictureViews()[size_t(i)]; }

    QTemporaryDir dir;
    test_support::MediaServer server;
    MarkdownView view;
    QStringList tapped;
};

TEST_F(PictureView, LoadsShowsAndReportsTaps) {
    using State = kit::CachedNetworkImage::State;
    // Three pictures: one the server has, one it lacks, and a path to the local file.
    const QString markdown = u"A picture:\n\n![wide](%1)\n\nthen ![missing](%2) and ![local](%3) end."_s.arg(
        server.url(u"wide.png"_s), server.url(u"missing.png"_s), dir.path() + u"/local.png"_s);
    view.setMarkdown(markdown);
    const int width = 400;
    view.resize(width, view.heightForWidth(width));
    view.show();
    ASSERT_EQ(view.pictureViews().size(), 3u);
    // The height while the served picture still sits in its 50 x 50 box, the base for the growth
    // check.
    const int heightWhileLoading = view.heightForWidth(width);
    EXPECT_EQ(pictureView(0)->state(), State::Loading);
    EXPECT_EQ(pictureView(0)->size(), QSize(50, 50));
    EXPECT_NE(pictureView(0)->findChild<kit::ProgressRing*>(), nullptr) << "a spinner while it loads";
    EXPECT_EQ(pictureView(2)->state(), State::Failed) << "files of this device are not read";

    // Runs the event loop until the served picture has arrived and the missing one has failed.
    ASSERT_TRUE(test_support::spinUntil([&] {
        return pictureView(0)->state() == State::Ready && pictureView(1)->state() == State::Failed;
    }));
    // Scaled to fit the width, keeping its shape; the text below moved down to make room.
    EXPECT_EQ(pictureView(0)->size(), QSize(width, width / 2));
    // The picture grows from 50 to 200 px tall, 150 more, so the view must gain over 100 px.
    EXPECT_GT(view.heightForWidth(width), heightWhileLoading + 100);
    EXPECT_EQ(pictureView(1)->size(), QSize(40, 40));
    EXPECT_EQ(pictureView(2)->size(), QSize(40, 40));
    // Resizing to the new height lays the picture views out again before their geometry is read.
    view.resize(width, view.heightForWidth(width));
    const QRect picture = pictureView(0)->geometry();
    EXPECT_GE(picture.top(), 20) << "below the first paragraph";

    const QImage img = snapshot(view, width, Qt::white, "pictures");
    // Off the test picture's dark diagonal, the picture is plain red.
    const QColor inside = img.pixelColor(picture.topLeft() + QPoint(picture.width() / 4, picture.height() / 4));
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 80);
    EXPECT_EQ(img.pixelColor(picture.topLeft() + QPoint(1, 1)), QColor(Qt::white)) << "rounded corners";
    // The broken-picture marks are red.
    int red = 0;
    const QRect broken = pictureView(1)->geometry();
    // Counts strongly red, weakly green pixels inside the broken picture's box; more than 20 shows
    // its marks were drawn.
    for (int y = broken.top(); y <= broken.bottom(); ++y)
        for (int x = broken.left(); x <= broken.right(); ++x)
            red += img.pixelColor(x, y).red() > 180 && img.pixelColor(x, y).green() < 120;
    EXPECT_GT(red, 20);

    // A click inside the loaded picture reports its URL through the picture handler.
    QTest::mouseClick(pictureView(0), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(tapped, QStringList{server.url(u"wide.png"_s)});
}

TEST_F(PictureView, AGrowingTextKeepsItsPictures) {
    using State = kit::CachedNetworkImage::State;
    QString markdown = u"Look: ![wide](%1)\n\n"_s.arg(server.url(u"wide.png"_s));
    view.setMarkdown(markdown);
    view.resize(300, view.heightForWidth(300));
    view.show();
    ASSERT_TRUE(test_support::spinUntil([&] { return pictureView(0)->state() == State::Ready; }));
    kit::CachedNetworkImage* first = pictureView(0);
    // Twenty more setMarkdown() calls that keep the same picture near the start, as a streamed
    // answer grows.
    for (int i = 0; i < 20; ++i) {
        markdown += u"more words "_s;
        view.setMarkdown(markdown);
    }
    ASSERT_EQ(view.pictureViews().size(), 1u);
    // The same picture view object survives, still ready, and the server was asked for the picture
    // only once.
    EXPECT_EQ(pictureView(0), first);
    EXPECT_EQ(pictureView(0)->state(), State::Ready);
    EXPECT_EQ(server.hits(u"wide.png"_s), 1);
    view.setMarkdown(u"No picture any more."_s);
    EXPECT_TRUE(view.pictureViews().empty());
}

// One selection case; a from-unit of -1 means selectAll() and the other numbers are ignored.
struct CopyCase {
    const char* name;
    QString markdown;
    // Selection from (unit, offset) to (unit, offset) in the first chunk; unit -1: everything.
    int fromUnit, fromOffset, toUnit, toOffset;
    QString expected;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
class TableCopy : public ::testing::TestWithParam<CopyCase> {};

// A header and two rows of three cells; the last row holds a formula in the middle and an empty
// last cell.
const QString kTable = u"| Name | Value | Note |\n|---|---:|---|\n| a | 1 | first |\n| b | \\(x^2\\) | |\n"_s;

TEST_P(TableCopy, CellsAreTabSeparatedRowsAreLines) {
    const CopyCase& c = GetParam();
    MarkdownDocument doc;
    doc.setMarkdown(c.markdown);
    doc.layout(500);
    if (c.fromUnit < 0)
        doc.selectAll();
    else
        doc.setSelection({0, c.fromUnit, c.fromOffset}, {0, c.toUnit, c.toOffset});
    EXPECT_EQ(doc.selectedText().toStdString(), c.expected.toStdString());
}

// whole_table ends in a tab for the empty last cell; with_text_around joins paragraphs and table
// with single newlines; across_two_rows runs from offset 2 of cell 1, Value, to the end of cell 4,
// 1, giving lue through 1; inside_one_cell takes offsets 1 to 4 of first, giving irs.
INSTANTIATE_TEST_SUITE_P(
    Selections, TableCopy,
    ::testing::Values(
        CopyCase{"whole_table", kTable, -1, 0, 0, 0,
                 u"Name\tValue\tNote\na\t1\tfirst\nb\t\\(x^2\\)\t"_s},
        CopyCase{"with_text_around", u"Intro line\n\n"_s + kTable + u"\nAfter."_s, -1, 0, 0, 0,
                 u"Intro line\nName\tValue\tNote\na\t1\tfirst\nb\t\\(x^2\\)\t\nAfter."_s},
        CopyCase{"across_two_rows", kTable, 1, 2, 4, 1, u"lue\tNote\na\t1"_s},
        CopyCase{"inside_one_cell", kTable, 5, 1, 5, 4, u"irs"_s}));

TEST(TableCopy, DraggingOverATableCopiesItAsATable) {
    MarkdownView view;
    view.setMarkdownStyle(styleFor(false));
    view.setMarkdown(kTable);
    view.resize(500, view.heightForWidth(500));
    view.show();
    const QRect area = view.rect();
    // Pressing near the top left and dragging through the middle to the bottom right covers the
    // whole table.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(2, 4));
    QTest::mouseMove(&view, QPoint(area.width() / 2, area.height() / 2));
    QTest::mouseMove(&view, QPoint(area.width() - 2, area.height() - 3));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(area.width() - 2, area.height() - 3));
    view.copy();
    const QStringList lines = QApplication::clipboard()->text().split(u'\n');
    // Three lines, the header and two rows, with no empty line after the last; only the last row's
    // first cell and tab are checked.
    ASSERT_EQ(lines.size(), 3) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(lines[0], u"Name\tValue\tNote"_s);
    EXPECT_EQ(lines[1], u"a\t1\tfirst"_s);
    EXPECT_TRUE(lines[2].startsWith(u"b\t"_s));
}

}  // namespace
