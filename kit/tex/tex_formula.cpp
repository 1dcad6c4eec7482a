#include "kit/tex/tex_formula.h"

#include "kit/tex/tex_layout.h"
#include "kit/tex/tex_parser.h"

#include <QPainter>

namespace kit {

TexFormula::TexFormula() = default;
TexFormula::~TexFormula() = default;
TexFormula::TexFormula(const TexFormula&) = default;
TexFormula& TexFormula::operator=(const TexFormula&) = default;
TexFormula::TexFormula(TexFormula&&) noexcept = default;
TexFormula& TexFormula::operator=(TexFormula&&) noexcept = default;

TexFormula TexFormula::layout(const QString& source, bool display, qreal pixelSize) {
    TexFormula f;
    f.m_source = source;
    if (!tex::TexFonts::instance().available()) {
        f.m_error = QStringLiteral("math fonts missing");
        return f;
    }
    if (source.trimmed().isEmpty()) {
        f.m_error = QStringLiteral("empty formula");
        return f;
    }
    try {
        tex::TexParser parser(source);
        const tex::NodeList nodes = parser.parse();
        tex::TexLayout layout(pixelSize);
        auto box = std::make_shared<tex::Box>(
            layout.layout(nodes, display ? tex::MathStyle::Display : tex::MathStyle::Text));
        f.m_box = std::move(box);
    } catch (const std::exception& e) {
        f.m_error = QString::fromUtf8(e.what());
    }
    return f;
}

void TexFormula::preloadFonts() { tex::TexFonts::instance(); }

qreal TexFormula::width() const { return m_box ? m_box->width : 0; }
qreal TexFormula::ascent() const { return m_box ? m_box->height : 0; }
qreal TexFormula::descent() const { return m_box ? m_box->depth : 0; }

void TexFormula::paint(QPainter& p, QPointF origin, const QColor& colour) const {
    if (!m_box) return;
    const tex::Box& b = *m_box;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(colour);
    auto& fonts = tex::TexFonts::instance();
    // Consecutive unscaled glyphs of one font and size go out as one run.
    QList<quint32> indexes;
    QList<QPointF> positions;
    const tex::GlyphItem* runStart = nullptr;
    auto flush = [&] {
        if (!runStart || indexes.isEmpty()) return;
        QGlyphRun run;
        run.setRawFont(fonts.font(runStart->font, runStart->size));
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        p.drawGlyphRun(origin, run);
        indexes.clear();
        positions.clear();
        runStart = nullptr;
    };
    for (const tex::GlyphItem& g : b.glyphs) {
        if (g.scaleX != 1 || g.scaleY != 1) {
            flush();
            QGlyphRun run;
            run.setRawFont(fonts.font(g.font, g.size));
            run.setGlyphIndexes({g.glyph});
            run.setPositions({QPointF(0, 0)});
            p.save();
            p.translate(origin + g.pos);
            p.scale(g.scaleX, g.scaleY);
            p.drawGlyphRun(QPointF(0, 0), run);
            p.restore();
            continue;
        }
        if (runStart && (runStart->font != g.font || runStart->size != g.size)) flush();
        if (!runStart) runStart = &g;
        indexes.append(g.glyph);
        positions.append(g.pos);
    }
    flush();
    for (const tex::RunItem& r : b.runs) p.drawGlyphRun(origin + r.pos, r.run);
    for (const QRectF& r : b.rules) p.fillRect(r.translated(origin), colour);
    for (const tex::StrokeItem& s : b.strokes) {
        QPen pen(colour, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.strokePath(s.path.translated(origin), pen);
    }
    p.restore();
}

}  // namespace kit
