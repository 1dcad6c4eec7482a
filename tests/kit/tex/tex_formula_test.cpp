#include "kit/tex/tex_formula.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kit::TexFormula;

namespace {

constexpr qreal kEm = 40;

// Renders a formula black on white with its baseline at `baseline`; the picture is saved for a
// look when VORNIX_RENDER_SNAPSHOTS names a folder.
QImage render(const TexFormula& f, const char* name, int* baseline = nullptr) {
    const int margin = 10;
    const int w = int(std::ceil(f.width())) + 2 * margin, h = int(std::ceil(f.ascent() + f.descent())) + 2 * margin;
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const int base = margin + int(std::ceil(f.ascent()));
    f.paint(p, QPointF(margin, base), Qt::black);
    p.end();
    if (baseline) *baseline = base;
    const QString dir = qEnvironmentVariable("VORNIX_RENDER_SNAPSHOTS");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        img.save(dir + u"/tex_"_s + QString::fromUtf8(name) + u".png"_s);
    }
    return img;
}

bool inked(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

int inkInRow(const QImage& img, int y, int x0 = 0, int x1 = -1) {
    if (x1 < 0) x1 = img.width();
    int n = 0;
    for (int x = x0; x < x1; ++x) n += inked(img, x, y);
    return n;
}

struct Formula {
    const char* name;
    QString source;
    bool display;
};
void PrintTo(const Formula& f, std::ostream* os) { *os << f.name; }

class Valid : public ::testing::TestWithParam<Formula> {};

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
        Formula{"arabic_text", u"\\text{س} + x"_s, false}));

struct Bad {
    const char* name;
    QString source;
};
void PrintTo(const Bad& b, std::ostream* os) { *os << b.name; }
class Invalid : public ::testing::TestWithParam<Bad> {};

TEST_P(Invalid, IsMarkedForSourceDisplay) {
    const TexFormula f = TexFormula::layout(GetParam().source, false, kEm);
    EXPECT_FALSE(f.isValid());
    EXPECT_FALSE(f.error().isEmpty());
    EXPECT_EQ(f.source(), GetParam().source);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, Invalid,
    ::testing::Values(Bad{"unknown_command", uR"(\frobnicate{x})"_s}, Bad{"open_brace", uR"(\frac{a}{b)"_s},
                      Bad{"close_brace", u"a}"_s}, Bad{"missing_argument", uR"(\frac{a})"_s},
                      Bad{"lone_script", u"x^"_s}, Bad{"double_superscript", u"x^2^3"_s},
                      Bad{"left_without_right", uR"(\left( x)"_s}, Bad{"right_without_left", uR"(x \right))"_s},
                      Bad{"unknown_environment", uR"(\begin{tabular}x\end{tabular})"_s},
                      Bad{"mismatched_end", uR"(\begin{matrix}x\end{pmatrix})"_s},
                      Bad{"deep_nesting", QString(200, u'{') + QString(200, u'}')},
                      Bad{"empty", u"  "_s}, Bad{"lone_backslash", uR"(x\)"_s}));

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
    EXPECT_GT(best, int(f.width() * 0.6)) << "bar spans the fraction";
    // The bar sits on the math axis, a little above the baseline.
    EXPECT_LT(barRow, baseline);
    EXPECT_GT(barRow, baseline - int(kEm * 0.5));
    // Numerator ink above the bar, denominator ink below, each separated by clear rows.
    int inkAbove = 0, inkBelow = 0;
    for (int y = 0; y < barRow - 2; ++y) inkAbove += inkInRow(img, y);
    for (int y = barRow + 3; y < img.height(); ++y) inkBelow += inkInRow(img, y);
    EXPECT_GT(inkAbove, 20);
    EXPECT_GT(inkBelow, 20);
    // The bar may cover two pixel rows; count the clear rows beyond its band.
    int b0 = barRow, b1 = barRow;
    while (b0 > 0 && inkInRow(img, b0 - 1) >= best / 2) --b0;
    while (b1 + 1 < img.height() && inkInRow(img, b1 + 1) >= best / 2) ++b1;
    int clearAbove = 0, clearBelow = 0;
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
    EXPECT_LT(lowest, baseline - int(kEm * 0.2));
    EXPECT_LT(highest, baseline - int(kEm * 0.6));
}

TEST(Geometry, DisplayOperatorsAreLargerThanInline) {
    const TexFormula inlineSum = TexFormula::layout(uR"(\sum x)"_s, false, kEm);
    const TexFormula displaySum = TexFormula::layout(uR"(\sum x)"_s, true, kEm);
    EXPECT_GT(displaySum.ascent() + displaySum.descent(), 1.2 * (inlineSum.ascent() + inlineSum.descent()));
}

TEST(Geometry, DelimitersGrowWithTheirContent) {
    const TexFormula small = TexFormula::layout(uR"(\left( x \right))"_s, true, kEm);
    const TexFormula tall = TexFormula::layout(uR"(\left( \begin{matrix} 1 \\ 2 \\ 3 \\ 4 \\ 5 \end{matrix} \right))"_s, true, kEm);
    ASSERT_TRUE(small.isValid() && tall.isValid());
    render(tall, "geometry_tall_parens");
    EXPECT_GT(tall.ascent() + tall.descent(), 4 * (small.ascent() + small.descent()) / 2);
}

}  // namespace
