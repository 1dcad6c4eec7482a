/*
 * Turns formula source into a shared, immutable layout box and draws it with QPainter. layout()
 * consults a mutex-guarded, bounded cache and otherwise calls layoutUncached(), which checks fonts
 * and blank input, parses, lays out and turns any thrown exception into an error string. The cache
 * is also a MemoryHolder: dropUnused() evicts entries whose box no other copy still holds.
 */
#include "kit/tex/tex_formula.h"

#include "kit/tex/tex_layout.h"
#include "kit/tex/tex_parser.h"
#include "kit/router/freed_memory.h"

#include <QCache>
#include <QMutex>
#include <QPainter>

namespace kit {

TexFormula::TexFormula() = default;
TexFormula::~TexFormula() = default;
TexFormula::TexFormula(const TexFormula&) = default;
TexFormula& TexFormula::operator=(const TexFormula&) = default;
TexFormula::TexFormula(TexFormula&&) noexcept = default;
TexFormula& TexFormula::operator=(TexFormula&&) noexcept = default;

// Laid-out formulas are immutable: the same source at the same size is laid out once. A streamed
// paragraph is parsed again with every step until it ends, and would otherwise lay out all of its
// formulas again each time. When closed pages' memory is handed back, the formulas no shown page
// draws any more go (their boxes hold glyph runs and fonts).
struct TexLayoutCache final : MemoryHolder {
    // Each insert uses QCache's default cost of 1, so this limit is an entry count.
    static constexpr int kEntries = 1024;
    QMutex mutex;
    QCache<QString, TexFormula> formulas{kEntries};

    // Size in 1/64 px, then D or T, then the source; e.g. 16 px display "x" gives "1024Dx". The
    // letter keeps a number-like source apart from the size.
    static QString key(const QString& source, bool display, qreal pixelSize) {
        return QString::number(qRound(pixelSize * 64)) + (display ? u'D' : u'T') + source;
    }
    // A use count of 1 means only the cached copy holds the box. keys() is taken before the loop,
    // so removals do not disturb the iteration.
    void dropUnused() override {
        QMutexLocker lock(&mutex);
        for (const QString& key : formulas.keys())
            if (const TexFormula* f = formulas.object(key); f && f->m_box.use_count() <= 1) formulas.remove(key);
    }
};

namespace {

TexLayoutCache& cache() {
    static TexLayoutCache c;
    return c;
}

}  // namespace

int TexFormula::cachedLayouts() {
    TexLayoutCache& c = cache();
    QMutexLocker lock(&c.mutex);
    return int(c.formulas.size());
}

TexFormula TexFormula::layout(const QString& source, bool display, qreal pixelSize) {
    TexLayoutCache& c = cache();
    const QString key = TexLayoutCache::key(source, display, pixelSize);
    {
        QMutexLocker lock(&c.mutex);
        // The copy shares the cached box. The lock is released before the slower layout below.
        if (const TexFormula* hit = c.formulas.object(key)) return *hit;
    }
    // Two threads missing the same key may both lay it out; the later insert replaces the earlier
    // entry.
    TexFormula f = layoutUncached(source, display, pixelSize);
    QMutexLocker lock(&c.mutex);
    // The cache owns the heap copy. Invalid results are inserted too, so a failing source is not
    // parsed again.
    c.formulas.insert(key, new TexFormula(f));
    return f;
}

TexFormula TexFormula::layoutUncached(const QString& source, bool display, qreal pixelSize) {
    TexFormula f;
    f.m_source = source;
    // Missing fonts and blank input give an invalid formula that keeps its source for callers to
    // show.
    if (!tex::TexFonts::instance().available()) {
        f.m_error = QStringLiteral("math fonts missing");
        return f;
    }
    if (source.trimmed().isEmpty()) {
        f.m_error = QStringLiteral("empty formula");
        return f;
    }
    // Any std::exception from parsing or layout becomes the error text and leaves m_box empty, so
    // isValid() is false.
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
    // Item colour 0 means none of its own, so the colour passed in is used.
    auto colourOf = [&](quint32 c) { return c ? QColor::fromRgba(c) : colour; };
    auto& fonts = tex::TexFonts::instance();
    // Consecutive unscaled glyphs of one font, size and colour go out as one run.
    QList<quint32> indexes;
    QList<QPointF> positions;
    const tex::GlyphItem* runStart = nullptr;
    // Emits the pending glyphs as one QGlyphRun with the first glyph's font, size and colour,
    // positioned relative to origin, then starts afresh.
    auto flush = [&] {
        if (!runStart || indexes.isEmpty()) return;
        QGlyphRun run;
        run.setRawFont(fonts.font(runStart->font, runStart->size));
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        p.setPen(colourOf(runStart->colour));
        p.drawGlyphRun(origin, run);
        indexes.clear();
        positions.clear();
        runStart = nullptr;
    };
    for (const tex::GlyphItem& g : b.glyphs) {
        // A scaled glyph is drawn alone, scaled about its position. The pending run is flushed
        // first so drawing order is kept.
        if (g.scaleX != 1 || g.scaleY != 1) {
            flush();
            QGlyphRun run;
            run.setRawFont(fonts.font(g.font, g.size));
            run.setGlyphIndexes({g.glyph});
            run.setPositions({QPointF(0, 0)});
            p.save();
            p.setPen(colourOf(g.colour));
            p.translate(origin + g.pos);
            p.scale(g.scaleX, g.scaleY);
            p.drawGlyphRun(QPointF(0, 0), run);
            p.restore();
            continue;
        }
        // Any change of font, size or colour ends the run. Positions are per glyph, so glyphs in a
        // run need not be adjacent.
        if (runStart && (runStart->font != g.font || runStart->size != g.size || runStart->colour != g.colour)) flush();
        if (!runStart) runStart = &g;
        indexes.append(g.glyph);
        positions.append(g.pos);
    }
    flush();
    for (const tex::RunItem& r : b.runs) {
        p.setPen(colourOf(r.colour));
        p.drawGlyphRun(origin + r.pos, r.run);
    }
    for (const tex::RuleItem& r : b.rules) p.fillRect(r.rect.translated(origin), colourOf(r.colour));
    for (const tex::StrokeItem& s : b.strokes) {
        QPen pen(colourOf(s.colour), s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.strokePath(s.path.translated(origin), pen);
    }
    p.restore();
}

}  // namespace kit
