/*
 * Tests kit::TexFormula, which lays out a TeX-like source at a given em size in display or inline
 * style and paints it. Each test lays out a formula, renders it black on white inside a fixed
 * margin, and checks the layout's width, ascent and descent against the ink found in pixel rows
 * and columns. Parameterised suites cover sources that must lay out and draw, malformed sources
 * that must fail while keeping their text, colour scopes and brace labels. Further tests check
 * fraction, script, operator and delimiter geometry, and that the layout cache keeps only formulas
 * still held once freed memory is released.
 */
#include "kit/router/freed_memory.h"
#include "kit/tex/tex_formula.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <climits>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kit::TexFormula;

namespace {

// The em size for every layout here; the geometry thresholds are fractions of it, e.g. half an em
// is 20 px.
constexpr qreal kEm = 40;

// Renders a formula black on white with its baseline at `baseline`; the picture is saved for a
// look when VORNIX_RENDER_SNAPSHOTS names a folder.
QImage render(const TexFormula& f, const char* name, int* baseline = nullptr) {
    // Other tests hard-code this same 10 px margin (10 + width, margin = 10), so changing it here
    // means changing them too.
    const int margin = 10;
    // Sizes round up so no ink is clipped: a width of 37.2 gives 38 + 20 = 58 px.
    const int w = int(std::ceil(f.width())) + 2 * margin, h = int(std::ceil(f.ascent() + f.descent())) + 2 * margin;
    // The max with 1 keeps the image non-empty even for a layout of zero size.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // The baseline sits ceil(ascent) below the top margin, e.g. ascent 28.3 gives row 10 + 29 =
    // 39, so everything above the baseline fits.
    const int base = margin + int(std::ceil(f.ascent()));
    f.paint(p, QPointF(margin, base), Qt::black);
    // Painting is ended before the image is saved or returned, so it is complete when read.
    p.end();
    if (baseline) *baseline = base;
    // Snapshots are written only when the variable names a folder; the folder is created if needed
    // and each picture is named tex_<name>.png.
    const QString dir = qEnvironmentVariable("VORNIX_RENDER_SNAPSHOTS");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        img.save(dir + u"/tex_"_s + QString::fromUtf8(name) + u".png"_s);
    }
    return img;
}

// Only pixels darker than mid-grey count, so faint anti-aliased edges are not ink.
bool inked(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// Counts ink over the half-open range [x0, x1); a negative x1 means up to the image's right edge.
int inkInRow(const QImage& img, int y, int x0 = 0, int x1 = -1) {
    if (x1 < 0) x1 = img.width();
    int n = 0;
    for (int x = x0; x < x1; ++x) n += inked(img, x, y);
    return n;
}

// One formula that must lay out: the name labels the test case, and display chooses display rather
// than inline style.
struct Formula {
    const char* name;
    QString source;
    bool display;
};
// Found by googletest through argument lookup, so a failing case is printed by its name alone.
void PrintTo(const Formula& f, std::ostream* os) { *os << f.name; }

class Valid : public ::testing::TestWithParam<Formula> {};

// A valid layout must have positive width and height and draw more than 10 inked pixels.
TEST_P(Valid, LaysOutAndDraws) {
    const Formula& c = GetParam();
    const TexFormula f = TexFormula::layout(c.source, c.display, kEm);
    ASSERT_TRUE(f.isValid()) << f.error().toStdString();
    EXPECT_GT(f.width(), 0);
    EXPECT_GT(f.ascent() + f.descent(), 0);
    const QImage img = render(f, c.name);
    int ink = 0;
    for (int y = 0; y < img.height(); ++y) ink += inkInRow(img, y);
    EXPECT_GT(ink, 10) << "nothing drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Features, Valid,
    ::testing::Values(
        Formula{"fraction", uR"(\frac{a+b}{c})"_s, true},
        Formula{"nested_fraction", uR"(\frac{1}{1+\frac{1}{x}})"_s, true},
        Formula{"scripts", uR"(x_i^2 + e^{i\pi} = -1)"_s, false},
        Formula{"root", uR"(\sqrt{x^2+y^2} + \sqrt[3]{8})"_s, false},
        Formula{"greek_symbols", uR"(\alpha\beta\Gamma\Omega \leq \infty \neq \nabla \partial \pm \to)"_s, false},
        Formula{"sum_limits", uR"(\sum_{i=1}^{n} i = \frac{n(n+1)}{2})"_s, true},
        Formula{"integral", uR"(\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2})"_s, true},
        Formula{"inline_sum", uR"(\sum_{k=0}^n \binom{n}{k})"_s, false},
        Formula{"left_right", uR"(\left( \frac{a}{b} \right)^2 \left[ x \right] \left\{ y \right.)"_s, true},
        Formula{"tall_delimiters", uR"(\left( \frac{\frac{\frac{a}{b}}{c}}{\frac{d}{\frac{e}{f}}} \right))"_s, true},
        Formula{"text_fonts", uR"(\text{if } x \in \mathbb{R}, \mathbf{v} = \mathrm{d}x\, \mathit{ab})"_s, false},
        Formula{"accents", uR"(\hat{x} + \bar{y} + \vec{v} + \dot{z} + \tilde{n} + \overline{AB})"_s, false},
        Formula{"pmatrix", uR"(\begin{pmatrix} a & b \\ c & d \end{pmatrix})"_s, true},
        Formula{"bmatrix", uR"(A = \begin{bmatrix} 1 & 0 & 0 \\ 0 & 1 & 0 \\ 0 & 0 & 1 \end{bmatrix})"_s, true},
        Formula{"cases", uR"(|x| = \begin{cases} x & \text{if } x \ge 0 \\ -x & \text{otherwise} \end{cases})"_s, true},
        Formula{"aligned", uR"(\begin{aligned} f(x) &= (x+1)^2 \\ &= x^2 + 2x + 1 \end{aligned})"_s, true},
        Formula{"spacing", uR"(a\,b\:c\;d\!e\quad f\qquad g)"_s, false},
        Formula{"functions", uR"(\lim_{x \to 0} \frac{\sin x}{x} = 1, \log n, \max_i a_i)"_s, true},
        Formula{"negation", uR"(a \not= b, \neg p, x \notin S)"_s, false},
        Formula{"arabic_text", u"\\text{س} + x"_s, false},
        Formula{"colours", uR"(\textcolor{red}{a} + \color{#2563EB}{b} = \color[rgb]{0,0.5,0}{\frac{c}{d}} \color{orange!60!black} e)"_s, false},
        Formula{"braces", uR"(\overbrace{a+\underbrace{b+c}_{2}}^{\text{three}} = \underbrace{x_1 + \cdots + x_n}_{n \text{ terms}})"_s, true}));

struct Bad {
    const char* name;
    QString source;
};
void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }
class Invalid : public ::testing::TestWithParam<Bad> {};

// A malformed source must yield an invalid layout with a non-empty error and its source kept
// unchanged, so the raw text can be shown instead.
TEST_P(Invalid, IsMarkedForSourceDisplay) {
    const TexFormula f = TexFormula::layout(GetParam().source, false, kEm);
    EXPECT_FALSE(f.isValid());
    EXPECT_FALSE(f.error().isEmpty());
    EXPECT_EQ(f.source(), GetParam().source);
}

// deep_nesting is balanced, 200 opening and 200 closing braces, yet must fail, so the layout
// rejects nesting that deep; whitespace alone also counts as malformed.
INSTANTIATE_TEST_SUITE_P(
    Malformed, Invalid,
    ::testing::Values(Bad{"unknown_command", uR"(\frobnicate{x})"_s}, Bad{"open_brace", uR"(\frac{a}{b)"_s},
                      Bad{"close_brace", u"a}"_s}, Bad{"missing_argument", uR"(\frac{a})"_s},
                      Bad{"lone_script", u"x^"_s}, Bad{"double_superscript", u"x^2^3"_s},
                      Bad{"left_without_right", uR"(\left( x)"_s}, Bad{"right_without_left", uR"(x \right))"_s},
                      Bad{"unknown_environment", uR"(\begin{tabular}x\end{tabular})"_s},
                      Bad{"mismatched_end", uR"(\begin{matrix}x\end{pmatrix})"_s},
                      Bad{"deep_nesting", QString(200, u'{') + QString(200, u'}')},
                      Bad{"empty", u"  "_s}, Bad{"lone_backslash", uR"(x\)"_s},
                      Bad{"unknown_colour", uR"(\color{nosuchcolour}{x})"_s},
                      Bad{"colour_without_argument", uR"(\textcolor{red})"_s},
                      Bad{"unknown_colour_model", uR"(\color[cmyk]{0,1,1,0}{x})"_s},
                      Bad{"rgb_out_of_range", uR"(\color[rgb]{2,0,0}{x})"_s},
                      Bad{"brace_without_body", uR"(\overbrace)"_s}));

// When closed pages' memory is handed back, the cache keeps only the formulas a shown page still
// draws; one dropped is laid out again alike when met again.
TEST(LayoutCache, HandingBackMemoryKeepsOnlyTheFormulasStillShown) {
    // A do-nothing releaser is installed for this test and cleared again at its end.
    kit::setFreedMemoryReleaser([] {});
    kit::releaseFreedMemory();  // what earlier tests left
    // The count left by earlier tests; the checks below are relative to it.
    const int before = TexFormula::cachedLayouts();
    TexFormula shown = TexFormula::layout(u"x^2+y^2"_s, false, kEm);
    // The fraction's layout is a temporary: only its width is kept, so nothing holds the layout
    // afterwards.
    const qreal closedWidth = TexFormula::layout(u"\\frac{a}{b}"_s, true, kEm).width();
    ASSERT_TRUE(shown.isValid()) << shown.error().toStdString();
    // Each new source adds one entry: before + 2.
    ASSERT_EQ(TexFormula::cachedLayouts(), before + 2);

    // Only the layout nothing holds is dropped, the fraction, so before + 2 becomes before + 1.
    kit::releaseFreedMemory();
    EXPECT_EQ(TexFormula::cachedLayouts(), before + 1);
    // Laid out again after being dropped, it must match the earlier width exactly.
    const TexFormula again = TexFormula::layout(u"\\frac{a}{b}"_s, true, kEm);
    EXPECT_TRUE(again.isValid());
    EXPECT_EQ(again.width(), closedWidth);

    // Releasing `shown` lets x^2+y^2 go, while `again` still holds the fraction, so the count
    // stays at before + 1.
    shown = TexFormula();
    kit::releaseFreedMemory();
    EXPECT_EQ(TexFormula::cachedLayouts(), before + 1);  // the one laid out again is still held here
    kit::setFreedMemoryReleaser({});
}

TEST(Geometry, FractionBarLiesBetweenNumeratorAndDenominator) {
    const TexFormula f = TexFormula::layout(uR"(\frac{x}{y})"_s, true, kEm);
    ASSERT_TRUE(f.isValid());
    int baseline = 0;
    const QImage img = render(f, "geometry_fraction", &baseline);
    // The bar: the row with the most ink.
    int barRow = -1, best = 0;
    for (int y = 0; y < img.height(); ++y)
        if (int n = inkInRow(img, y); n > best) best = n, barRow = y;
    ASSERT_GE(barRow, 0);
    // The bar must cover more than 60% of the formula's width.
    EXPECT_GT(best, int(f.width() * 0.6)) << "bar spans the fraction";
    // The bar sits on the math axis, a little above the baseline.
    EXPECT_LT(barRow, baseline);
    // The bar lies above the baseline by less than half an em, 20 px.
    EXPECT_GT(barRow, baseline - int(kEm * 0.5));
    // Numerator ink above the bar, denominator ink below, each separated by clear rows.
    int inkAbove = 0, inkBelow = 0;
    // Two rows above the bar and two below are skipped, leaving room for a bar thicker than one
    // row.
    for (int y = 0; y < barRow - 2; ++y) inkAbove += inkInRow(img, y);
    for (int y = barRow + 3; y < img.height(); ++y) inkBelow += inkInRow(img, y);
    EXPECT_GT(inkAbove, 20);
    EXPECT_GT(inkBelow, 20);
    // The bar may cover two pixel rows; count the clear rows beyond its band.
    int b0 = barRow, b1 = barRow;
    while (b0 > 0 && inkInRow(img, b0 - 1) >= best / 2) --b0;
    while (b1 + 1 < img.height() && inkInRow(img, b1 + 1) >= best / 2) ++b1;
    int clearAbove = 0, clearBelow = 0;
    // Counts the unbroken run of empty rows directly beyond each side of the band; at least one is
    // required on each side.
    for (int y = b0 - 1; y >= 0 && inkInRow(img, y) == 0; --y) ++clearAbove;
    for (int y = b1 + 1; y < img.height() && inkInRow(img, y) == 0; ++y) ++clearBelow;
    EXPECT_GE(clearAbove, 1);
    EXPECT_GE(clearBelow, 1);
}

TEST(Geometry, SuperscriptSitsAboveTheBaselineAndSubscriptDips) {
    const TexFormula base = TexFormula::layout(u"x"_s, false, kEm);
    const TexFormula sup = TexFormula::layout(u"x^2"_s, false, kEm);
    const TexFormula sub = TexFormula::layout(u"x_2"_s, false, kEm);
    ASSERT_TRUE(base.isValid() && sup.isValid() && sub.isValid());
    // The superscript raises the ascent and the subscript deepens the descent compared with a lone
    // x.
    EXPECT_GT(sup.ascent(), base.ascent());
    EXPECT_GT(sub.descent(), base.descent());
    int baseline = 0;
    const QImage img = render(sup, "geometry_superscript", &baseline);
    // Columns right of the x hold only the 2: its lowest ink is clearly above the baseline.
    const int x0 = 10 + int(std::ceil(base.width())) + 1;
    int lowest = -1, highest = img.height();
    for (int y = 0; y < img.height(); ++y)
        if (inkInRow(img, y, x0) > 0) lowest = std::max(lowest, y), highest = std::min(highest, y);
    ASSERT_GE(lowest, 0) << "superscript drawn";
    // The digit's bottom must be more than 0.2 em (8 px) above the baseline and its top more than
    // 0.6 em (24 px) above it.
    EXPECT_LT(lowest, baseline - int(kEm * 0.2));
    EXPECT_LT(highest, baseline - int(kEm * 0.6));
}

TEST(Geometry, DisplayOperatorsAreLargerThanInline) {
    const TexFormula inlineSum = TexFormula::layout(uR"(\sum x)"_s, false, kEm);
    const TexFormula displaySum = TexFormula::layout(uR"(\sum x)"_s, true, kEm);
    // Heights are ascent plus descent; the display sum must be more than 1.2 times as tall as the
    // inline one.
    EXPECT_GT(displaySum.ascent() + displaySum.descent(), 1.2 * (inlineSum.ascent() + inlineSum.descent()));
}

TEST(Geometry, DelimitersGrowWithTheirContent) {
    const TexFormula small = TexFormula::layout(uR"(\left( x \right))"_s, true, kEm);
    const TexFormula tall = TexFormula::layout(uR"(\left( \begin{matrix} 1 \\ 2 \\ 3 \\ 4 \\ 5 \end{matrix} \right))"_s, true, kEm);
    ASSERT_TRUE(small.isValid() && tall.isValid());
    render(tall, "geometry_tall_parens");
    // The parentheses around five stacked rows must make the formula more than twice as tall as
    // those around a single x.
    EXPECT_GT(tall.ascent() + tall.descent(), 4 * (small.ascent() + small.descent()) / 2);
}

// The colour of the ink in a column range: the mean of its clearly inked pixels, named by the
// nearest of a few colours.
QString inkColour(const QImage& img, int x0, int x1) {
    // 64-bit sums hold the channel totals over every pixel of a large image.
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x) {
            const QRgb p = img.pixel(x, y);
            // Pixels whose darkest channel exceeds 100 are skipped as white or light edges; pure
            // red, green or blue has a zero channel and is kept.
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) > 100) continue;   // white or a light edge
            r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
        }
    if (n == 0) return u"none"_s;
    // The mean colour of the kept pixels is named by the nearest reference below.
    const QColor mean(int(r / n), int(g / n), int(b / n));
    // The green reference is #00AA00, the same value a colour case uses.
    const std::pair<QString, QColor> names[] = {{u"black"_s, Qt::black}, {u"red"_s, Qt::red},
                                                {u"green"_s, QColor(0, 0xAA, 0)}, {u"blue"_s, Qt::blue}};
    QString best;
    int bestDist = INT_MAX;
    for (const auto& [name, c] : names) {
        // Squared distance in RGB: a mean of (200, 20, 20) is 3825 from red but 40800 from black,
        // so it is named red.
        const int d = (c.red() - mean.red()) * (c.red() - mean.red()) + (c.green() - mean.green()) * (c.green() - mean.green()) +
                      (c.blue() - mean.blue()) * (c.blue() - mean.blue());
        // The strict comparison keeps the earlier name on a tie.
        if (d < bestDist) bestDist = d, best = name;
    }
    return best;
}

struct Colouring {
    const char* name;
    QString source;   // two runs of letters: MM then NN
    // The colour names expected for the first run and the second.
    QString left, right;
};
void PrintTo(const Colouring& c, std::ostream* os) { *os << c.name; }
class Colours : public ::testing::TestWithParam<Colouring> {};

TEST_P(Colours, ReachExactlyTheirScope) {
    const Colouring& c = GetParam();
    const TexFormula f = TexFormula::layout(c.source, false, kEm);
    ASSERT_TRUE(f.isValid()) << f.error().toStdString();
    const QImage img = render(f, c.name);
    // The width of MM alone marks where the first run ends, assuming colour commands add no width
    // of their own.
    const qreal mm = TexFormula::layout(u"MM"_s, false, kEm).width();
    const int margin = 10;
    // 20% of that width either side of the boundary is left out, so neither run's edge leaks into
    // the other's sample: with mm = 70 the left sample spans 12 to 66 and the right from 94 to
    // width minus 12.
    EXPECT_EQ(inkColour(img, margin + 2, margin + int(mm * 0.8)), c.left);
    EXPECT_EQ(inkColour(img, margin + int(mm * 1.2), img.width() - margin - 2), c.right);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, Colours,
    ::testing::Values(Colouring{"textcolor", uR"(\textcolor{red}{MM}NN)"_s, u"red"_s, u"black"_s},
                      Colouring{"color_with_argument", uR"(\color{#00AA00}{MM}NN)"_s, u"green"_s, u"black"_s},
                      Colouring{"color_switch_to_the_end", uR"(MM\color{blue}NN)"_s, u"black"_s, u"blue"_s},
                      Colouring{"color_switch_ends_with_its_group", uR"({\color{red}MM}NN)"_s, u"red"_s, u"black"_s},
                      Colouring{"inner_colour_wins", uR"(\color{blue}{MM\textcolor{red}{NN}})"_s, u"blue"_s, u"red"_s},
                      Colouring{"rgb_model", uR"(\color[rgb]{0,0,1}{MM}\color[HTML]{FF0000}NN)"_s, u"blue"_s, u"red"_s}));

// `body` is the source without its brace; `over` chooses over or under, and display defaults to
// true.
struct BraceCase {
    const char* name;
    QString source, body;
    bool over;
    bool display = true;
};
void PrintTo(const BraceCase& c, std::ostream* os) { *os << c.name; }
class Braces : public ::testing::TestWithParam<BraceCase> {};

// A brace spans its body on the far side from the baseline, and its label sits beyond the brace,
// centred over (or under) the body.
TEST_P(Braces, SpanTheBodyWithTheLabelBeyond) {
    const BraceCase& c = GetParam();
    const TexFormula body = TexFormula::layout(c.body, c.display, kEm);
    const TexFormula f = TexFormula::layout(c.source, c.display, kEm);
    ASSERT_TRUE(f.isValid()) << f.error().toStdString();
    // The label must not widen the formula by more than 1 px beyond its body.
    EXPECT_NEAR(f.width(), body.width(), 1.0) << "a narrow label does not widen the formula";
    if (c.over) {
        // An overbrace adds more than half an em, 20 px, of ascent and leaves the descent within
        // 0.5 px; an underbrace mirrors this.
        EXPECT_GT(f.ascent(), body.ascent() + 0.5 * kEm);
        EXPECT_NEAR(f.descent(), body.descent(), 0.5);
    } else {
        EXPECT_GT(f.descent(), body.descent() + 0.5 * kEm);
        EXPECT_NEAR(f.ascent(), body.ascent(), 0.5);
    }
    int baseline = 0;
    const QImage img = render(f, c.name, &baseline);
    // Rows beyond the body, walking away from it: first the brace (a long run of ink), then a
    // clear gap, then the label.
    const int start = c.over ? baseline - int(std::ceil(body.ascent())) - 1 : baseline + int(std::ceil(body.descent())) + 1;
    const int step = c.over ? -1 : 1;
    int braceRow = -1, braceInk = 0;
    // Every row beyond the body is scanned, and the one with the most ink is taken as the brace.
    for (int y = start; y >= 0 && y < img.height(); y += step)
        if (const int n = inkInRow(img, y); n > braceInk) braceInk = n, braceRow = y;
    ASSERT_GE(braceRow, 0);
    // The brace row must cover more than 70% of the body's width.
    EXPECT_GT(braceInk, int(body.width() * 0.7)) << "the brace spans the body";
    int y = braceRow;
    while (y >= 0 && y < img.height() && inkInRow(img, y) > 0) y += step;   // the rest of the brace
    while (y >= 0 && y < img.height() && inkInRow(img, y) == 0) y += step;  // the gap
    ASSERT_TRUE(y >= 0 && y < img.height()) << "no label beyond the brace";
    int left = img.width(), right = -1;
    // Every row from the end of the gap to the image edge belongs to the label, whose leftmost and
    // rightmost inked columns are collected.
    for (; y >= 0 && y < img.height(); y += step)
        for (int x = 0; x < img.width(); ++x)
            if (inked(img, x, y)) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, left);
    // The formula's middle is the 10 px margin plus half its width; the label's centre must lie
    // within 10% of the width of it.
    const qreal labelCentre = (left + right) / 2.0, middle = 10 + f.width() / 2;
    EXPECT_NEAR(labelCentre, middle, f.width() * 0.1);
    EXPECT_LT(right - left, f.width() * 0.6) << "the label is smaller than what it names";
}

INSTANTIATE_TEST_SUITE_P(
    Labels, Braces,
    ::testing::Values(BraceCase{"overbrace", uR"(\overbrace{a+b+c+d}^{n})"_s, u"a+b+c+d"_s, true},
                      BraceCase{"underbrace", uR"(\underbrace{a+b+c+d}_{n})"_s, u"a+b+c+d"_s, false},
                      BraceCase{"inline_label_stays_over", uR"(\overbrace{x+y+z+w}^{k})"_s, u"x+y+z+w"_s, true, false}));

}  // namespace
