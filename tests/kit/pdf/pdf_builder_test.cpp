// The builder's documents read back by independent readers (poppler-utils: pdfinfo, pdftotext,
// pdffonts), not by our own code.
#include "kit/pdf/pdf_builder.h"
#include "tests/support/await.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs an external tool and returns its standard output as UTF-8. A timeout after 20 s or a
// nonzero exit records a non-fatal failure with the tool's stderr and returns an empty string, so
// the caller's later contains() or match() checks fail instead of crashing.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Builds a document whose body is one block of `paragraphs` lines, each starting "Paragraph<n> "
// so page text can be checked for order. It has a header on both sides and a footer with {page}
// and {pages} placeholders, which the tests expect to read back as real numbers. With 0 the body
// text is empty.
kit::pdf::Document document(int paragraphs) {
    kit::pdf::Document d;
    d.title = u"Quarterly Plan"_s;
    d.header.left = u"Quarterly Plan"_s;
    d.header.leftStyle = {14, true, QColor(0x0F172A)};
    d.header.right = u"Vornix AI"_s;
    d.header.rightStyle = {10, false, QColor(0x64748B)};
    d.header.padding = 8;
    d.header.ruleWidth = 1;
    d.header.gap = 16;
    d.footer.right = u"Page {page} of {pages}"_s;
    d.footer.rightStyle = {9, false, QColor(0x94A3B8)};
    d.footer.gap = 16;
    QStringList lines;
    for (int i = 1; i <= paragraphs; ++i)
        lines << u"Paragraph%1 lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod."_s.arg(i);
    // The block is text, then style (size, bold, colour), then a line height of 1.5 times the font
    // size.
    d.body.append({lines.join(u'\n'), {11, false, QColor(0x1E293B)}, 1.5});
    return d;
}

class PdfBuilder : public ::testing::Test {
protected:
    // Each call writes to the same out.pdf in the fixture's temporary directory, replacing what an
    // earlier call wrote.
    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath(u"out.pdf"_s);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Extracts only the given page, with layout kept, and prints it to standard output ("-").
    QString pageText(const QString& path, int page) {
        return run(u"pdftotext"_s, {u"-layout"_s, u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), path, u"-"_s});
    }
    QTemporaryDir dir;
};

TEST_F(PdfBuilder, PagesCarryHeaderFooterAndTheFlowInOrder) {
    // 90 paragraphs are enough to span at least three pages (asserted below), so page breaks and
    // per-page footers get exercised.
    const kit::pdf::Result result = test_support::await(kit::pdf::buildOnWorker(document(90)));
    ASSERT_TRUE(result.bytes.startsWith("%PDF"));
    const QString path = write(result.bytes);
    const QString info = run(u"pdfinfo"_s, {path});
    const auto pages = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(info);
    ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
    // The page count from the independent reader must agree with the builder's own count.
    EXPECT_EQ(pages.captured(1).toInt(), result.pages);
    ASSERT_GE(result.pages, 3);
    EXPECT_TRUE(info.contains(QRegularExpression(u"Title:\\s+Quarterly Plan"_s)));

    int expected = 1;   // paragraphs come in order, none lost or repeated across page breaks
    for (int page = 1; page <= result.pages; ++page) {
        SCOPED_TRACE(page);
        const QString text = pageText(path, page);
        EXPECT_TRUE(text.contains(u"Quarterly Plan"_s));
        EXPECT_TRUE(text.contains(u"Vornix AI"_s));
        EXPECT_TRUE(text.contains(u"Page %1 of %2"_s.arg(page).arg(result.pages)));
        // This page's number is the only one in its footer: "Page 2 of" must not appear on page 1,
        // which catches a footer drawn on the wrong page.
        for (int other = 1; other <= result.pages; ++other)
            if (other != page) {
                EXPECT_FALSE(text.contains(u"Page %1 of"_s.arg(other)));
            }
        auto it = QRegularExpression(u"Paragraph(\\d+) "_s).globalMatch(text);
        while (it.hasNext()) EXPECT_EQ(it.next().captured(1).toInt(), expected++);
    }
    // The running count ends at 91 only if paragraphs 1 to 90 each appeared exactly once, in
    // order, across all pages.
    EXPECT_EQ(expected, 91);
}

TEST_F(PdfBuilder, FontsAreEmbedded) {
    kit::pdf::Document d = document(3);
    // A bold block with accented letters, a sharp s and an em dash, so the embedded fonts must
    // cover characters outside ASCII.
    d.body.append({u"Gr\u00FC\u00DFe \u2014 \u00E9t\u00E9"_s, {11, true, Qt::black}});
    const QString path = write(kit::pdf::build(d).bytes);
    // pdffonts prints two header lines (column names and a dashed rule) before one row per font;
    // mid(2) drops them.
    const QStringList rows = run(u"pdffonts"_s, {path}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty());
    for (const QString& row : rows) {
        // name type encoding emb sub uni object ID: the "emb" column must say yes.
        const QStringList cols = row.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
        ASSERT_GE(cols.size(), 6) << row.toStdString();
        // Counted from the end: the object ID takes two tokens, and before it come uni and sub, so
        // emb is fifth from last. This still works when a font name or type contains spaces.
        EXPECT_EQ(cols[cols.size() - 5], u"yes"_s) << row.toStdString();
    }
    // Extracting the text back unchanged shows the embedded fonts also map glyphs back to Unicode.
    EXPECT_TRUE(pageText(path, 1).contains(u"Gr\u00FC\u00DFe \u2014 \u00E9t\u00E9"_s));
}

// Where the reader finds a word on page 1 (points from the page's top-left corner).
QRectF wordBox(const QString& bboxHtml, const QString& word) {
    // pdftotext -bbox writes each word with xMin, yMin, xMax and yMax attributes. The word is
    // escaped so it is matched literally. When the word is absent, a null QRectF is returned,
    // which the tests check with isNull().
    const auto m = QRegularExpression(u"xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">"_s +
                                      QRegularExpression::escape(word) + u"</word>"_s)
                       .match(bboxHtml);
    if (!m.hasMatch()) return {};
    return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
}

TEST_F(PdfBuilder, SpacingAndBoxInsetsAreInPoints) {
    kit::pdf::Document d;
    d.margin = 36;
    kit::pdf::Block alpha{u"Alpha"_s, {11, false, Qt::black}};
    alpha.spaceAfter = 36;
    kit::pdf::Block beta{u"Beta"_s, {11, false, Qt::black}};
    kit::pdf::Box box;
    box.background = QColor(0xF1F5F9);
    box.borderColour = QColor(0xE2E8F0);
    box.borderWidth = 1;
    box.padding = 12;
    box.spaceAfter = 12;
    kit::pdf::Block gamma{u"Gamma"_s, {11, false, Qt::black}};
    // box = 0 indexes d.boxes, so gamma and delta are drawn together inside the one box.
    gamma.box = 0;
    kit::pdf::Block delta{u"Delta"_s, {11, false, Qt::black}};
    delta.box = 0;
    kit::pdf::Block after{u"After"_s, {11, false, Qt::black}};
    d.body = {alpha, beta, gamma, delta, after};
    d.boxes = {box};
    const QString path = write(kit::pdf::build(d).bytes);
    const QString boxes = run(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s});
    const QRectF a = wordBox(boxes, u"Alpha"_s), b = wordBox(boxes, u"Beta"_s), g = wordBox(boxes, u"Gamma"_s),
                 dl = wordBox(boxes, u"Delta"_s), af = wordBox(boxes, u"After"_s);
    ASSERT_FALSE(a.isNull() || b.isNull() || g.isNull() || dl.isNull() || af.isNull()) << boxes.toStdString();
    // Alpha's spaceAfter is 36, so subtracting it from the gap between the two tops leaves one
    // line's advance.
    const qreal line = b.top() - a.top() - 36;   // one line's advance, whatever the font
    EXPECT_GT(line, 8);
    EXPECT_LT(line, 20);
    EXPECT_NEAR(a.left(), 36, 1.5);
    // Inside the box: border and padding on the left, and between the box's two blocks no more
    // than a line; the box's top inset above and its bottom inset and space below.
    EXPECT_NEAR(g.left(), 36 + 13, 1.5);
    EXPECT_NEAR(dl.top() - g.top(), line, 1.5);
    // Beta has no space after, so the extra 13 is the box's top inset: border 1 + padding 12.
    EXPECT_NEAR(g.top() - b.top(), line + 13, 1.5);
    // From Delta to After: one line, the bottom inset of 13, and the box's spaceAfter of 12, i.e.
    // line + 25.
    EXPECT_NEAR(af.top() - dl.top(), line + 13 + 12, 1.5);
    EXPECT_NEAR(af.left(), 36, 1.5);
}

// A paragraph's lines stand its line height times the font size apart, whatever the font's own
// spacing; without one, the font's own spacing.
TEST_F(PdfBuilder, LinesStandTheLineHeightTimesTheFontSizeApart) {
    const struct {
        qreal pointSize;
        qreal lineHeight;
    } cases[] = {{11, 1.4}, {18, 1.4}, {11, 2.0}};
    for (const auto& c : cases) {
        // The trace packs both numbers into one value, e.g. 11 and 1.4 give 1101.4.
        SCOPED_TRACE(c.pointSize * 100 + c.lineHeight);
        kit::pdf::Document d;
        d.body.append({u"Alpha\nBeta\nGamma"_s, {c.pointSize, false, Qt::black}, c.lineHeight});
        const QString boxes = run(u"pdftotext"_s, {u"-bbox"_s, write(kit::pdf::build(d).bytes), u"-"_s});
        const QRectF a = wordBox(boxes, u"Alpha"_s), b = wordBox(boxes, u"Beta"_s), g = wordBox(boxes, u"Gamma"_s);
        ASSERT_FALSE(a.isNull() || b.isNull() || g.isNull()) << boxes.toStdString();
        // For example, 18 pt at 1.4 puts tops 25.2 points apart, within 0.5.
        EXPECT_NEAR(b.top() - a.top(), c.pointSize * c.lineHeight, 0.5);
        EXPECT_NEAR(g.top() - b.top(), c.pointSize * c.lineHeight, 0.5);
    }
    kit::pdf::Document natural;
    natural.body.append({u"Alpha\nBeta"_s, {11, false, Qt::black}});
    const QString boxes = run(u"pdftotext"_s, {u"-bbox"_s, write(kit::pdf::build(natural).bytes), u"-"_s});
    const qreal advance = wordBox(boxes, u"Beta"_s).top() - wordBox(boxes, u"Alpha"_s).top();
    // Without a line height the advance is the font's own, expected between 11 and 16.5 for an 11
    // pt font.
    EXPECT_GT(advance, 11);
    EXPECT_LT(advance, 11 * 1.5);
}

TEST_F(PdfBuilder, EmptyBodyIsOnePage) {
    // Zero paragraphs still produce one page, with a footer that reads "Page 1 of 1".
    const kit::pdf::Result r = kit::pdf::build(document(0));
    EXPECT_EQ(r.pages, 1);
    EXPECT_TRUE(pageText(write(r.bytes), 1).contains(u"Page 1 of 1"_s));
}

}  // namespace
