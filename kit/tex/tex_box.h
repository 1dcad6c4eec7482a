// A laid-out piece of a formula: its extent around the baseline and what to draw, relative to its
// origin (left end of the baseline; y grows downwards).
#pragma once

#include "kit/tex/tex_fonts.h"

#include <QGlyphRun>
#include <QPainterPath>
#include <QRectF>
#include <vector>

namespace kit::tex {

// Every item carries its own colour (\color, \textcolor) as 0xAARRGGBB; 0 draws in the
// formula's colour.
struct GlyphItem {
    FontId font;
    float size;
    quint32 glyph;
    QPointF pos;
    float scaleX = 1, scaleY = 1;   // stretched accents and delimiters, about pos
    quint32 colour = 0;
};

struct RunItem {   // text shaped by the text engine (\text, characters the math fonts lack)
    QGlyphRun run;
    QPointF pos;
    quint32 colour = 0;
};

struct RuleItem {   // a filled rectangle: fraction bars, radical tops, over- and underlines
    RuleItem(const QRectF& r, quint32 c = 0) : rect(r), colour(c) {}   // NOLINT: plain rectangles convert
    QRectF rect;
    quint32 colour = 0;
};

struct StrokeItem {
    QPainterPath path;
    qreal width;
    quint32 colour = 0;
};

struct Box {
    qreal width = 0, height = 0, depth = 0;   // height above and depth below the baseline
    qreal italic = 0;                         // italic correction of a lone slanted glyph
    std::vector<GlyphItem> glyphs;
    std::vector<RuleItem> rules;
    std::vector<RunItem> runs;
    std::vector<StrokeItem> strokes;

    // Draws `b` with its origin at (dx, dy); extents are not changed.
    void place(const Box& b, qreal dx, qreal dy) {
        for (GlyphItem g : b.glyphs) {
            g.pos += QPointF(dx, dy);
            glyphs.push_back(g);
        }
        for (const RuleItem& r : b.rules) rules.push_back({r.rect.translated(dx, dy), r.colour});
        for (RunItem r : b.runs) {
            r.pos += QPointF(dx, dy);
            runs.push_back(std::move(r));
        }
        for (const StrokeItem& s : b.strokes) strokes.push_back({s.path.translated(dx, dy), s.width, s.colour});
    }
    // Gives every item that has no colour of its own this one (inner colours win).
    void colourise(quint32 c) {
        for (GlyphItem& g : glyphs) if (!g.colour) g.colour = c;
        for (RunItem& r : runs) if (!r.colour) r.colour = c;
        for (RuleItem& r : rules) if (!r.colour) r.colour = c;
        for (StrokeItem& s : strokes) if (!s.colour) s.colour = c;
    }
    // Appends `b` to the right, its baseline shifted down by `shift`, and grows the extents.
    void append(const Box& b, qreal shift = 0) {
        place(b, width, shift);
        width += b.width;
        height = std::max(height, b.height - shift);
        depth = std::max(depth, b.depth + shift);
        italic = 0;
    }
    qsizetype itemCount() const { return qsizetype(glyphs.size() + rules.size() + runs.size() + strokes.size()); }
};

}  // namespace kit::tex
