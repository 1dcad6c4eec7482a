// Lays out parsed formulas into boxes, after the rules of TeX's math typesetting (simplified):
// styles and script sizes, atom spacing, fractions, radicals, scripts and limits, delimiters,
// accents and arrays.
#pragma once

#include "kit/tex/tex_box.h"
#include "kit/tex/tex_node.h"

namespace kit::tex {

class TexLayout {
public:
    // `pixelSize`: the em of text and display style.
    explicit TexLayout(qreal pixelSize);
    // Throws TexError when the formula is too large to draw.
    Box layout(const NodeList& list, MathStyle style);

private:
    struct Ctx {
        MathStyle style;
        bool cramped;
        qreal em() const;
        qreal base;
    };

    Box list(const NodeList& nodes, Ctx ctx, Atom* firstAtom = nullptr, Atom* lastAtom = nullptr);
    Box node(const Node& n, Ctx ctx);
    Box plainNode(const Node& n, Ctx ctx);
    Box horizBrace(const Node& n, Ctx ctx);
    Box glyph(char32_t code, FontId font, qreal size, bool allowFallback = true);
    Box textRun(const QString& text, FontId font, qreal size);
    Box bigOp(const Node& n, Ctx ctx);
    Box namedOp(const Node& n, Ctx ctx);
    Box scripts(const Node& n, Ctx ctx);
    Box limits(const Box& base, const Node& n, Ctx ctx);
    Box frac(const Node& n, Ctx ctx);
    Box sqrt(const Node& n, Ctx ctx);
    Box leftRight(const Node& n, Ctx ctx);
    Box wrapDelimiters(Box inner, char32_t left, char32_t right, Ctx ctx);
    Box delimiter(char32_t code, qreal height, qreal depth, Ctx ctx);
    Box sizedDelimiter(char32_t code, int level, Ctx ctx);
    Box accent(const Node& n, Ctx ctx);
    Box lines(const Node& n, Ctx ctx);
    Box negation(const Node& n, Ctx ctx);
    Box array(const Node& n, Ctx ctx);
    Atom atomOf(const Node& n) const;
    void count(const Box& b);

    qreal m_size;
    int m_depth = 0;
    qsizetype m_items = 0;
};

}  // namespace kit::tex
