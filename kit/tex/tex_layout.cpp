/*
 * Converts a parsed node list into a Box following TeX's math layout rules. list() lays out each
 * node through node() and plainNode(), which dispatch to one routine per node kind; those routines
 * call list() on their sub-lists, so the recursion follows the node tree. Sizes come from the
 * current style's em (base pixel size times 1, 0.7 or 0.5), from font parameters given in em, and
 * from glyph metrics of the raw fonts. Two counters on the object bound the work: m_depth through
 * DepthGuard and m_items through count(), and each throws TexError past its limit.
 */
#include "kit/tex/tex_layout.h"

#include "kit/tex/tex_parser.h"

#include <QFont>
#include <QTextLayout>
#include <cmath>

namespace kit::tex {
namespace {

// Font parameters of the math fonts, in em.
constexpr qreal kXHeight = 0.431, kAxis = 0.25, kRule = 0.04;
// Numerator shifts for display, for text with a bar and for text without one, then denominator
// shifts for display and for other styles; all are used by frac().
constexpr qreal kNum1 = 0.677, kNum2 = 0.394, kNum3 = 0.444, kDenom1 = 0.686, kDenom2 = 0.345;
// Superscript shifts for display, text and cramped styles, then subscript shifts without and with
// a superscript.
constexpr qreal kSup1 = 0.413, kSup2 = 0.363, kSup3 = 0.289, kSub1 = 0.15, kSub2 = 0.247;
// For a base that is not a single glyph, scripts start from its top less kSupDrop, or its bottom
// plus kSubDrop, measured in script em.
constexpr qreal kSupDrop = 0.386, kSubDrop = 0.05;
// Minimum gaps and baseline clearances above and below a limits operator, plus padding beyond the
// outer script.
constexpr qreal kBigOp1 = 0.111, kBigOp2 = 0.166, kBigOp3 = 0.2, kBigOp4 = 0.6, kBigOp5 = 0.1;
// kNullDelimiter pads fractions and replaces an absent delimiter; kArraySkip sets the row struts;
// kJot is the extra gap between aligned rows.
constexpr qreal kNullDelimiter = 0.12, kScriptSpace = 0.05, kArraySkip = 1.2, kJot = 0.25;
// Bounds the running total of count() for one TexLayout.
constexpr qsizetype kMaxItems = 20000;

// Script style is 70% and scriptscript 50% of the base size; display and text use the full size.
qreal scaleOf(MathStyle s) {
    switch (s) {
    case MathStyle::Script: return 0.7;
    case MathStyle::ScriptScript: return 0.5;
    default: return 1.0;
    }
}

// Scripts on display or text material use script style, and deeper levels use scriptscript.
MathStyle supStyle(MathStyle s) {
    return s == MathStyle::Display || s == MathStyle::Text ? MathStyle::Script : MathStyle::ScriptScript;
}
// Numerators and denominators drop one style, bottoming out at scriptscript.
MathStyle fracStyle(MathStyle s) {
    switch (s) {
    case MathStyle::Display: return MathStyle::Text;
    case MathStyle::Text: return MathStyle::Script;
    default: return MathStyle::ScriptScript;
    }
}

// Spacing between atoms in mu: 0 none, 1 thin, 2 medium, 3 thick; negative: only in display
// and text style.
constexpr int kSpacing[8][8] = {
    //        Ord Op  Bin Rel Open Close Punct Inner
    /*Ord*/   {0, 1, -2, -3, 0, 0, 0, -1},
    /*Op*/    {1, 1, 0, -3, 0, 0, 0, -1},
    /*Bin*/   {-2, -2, 0, 0, -2, 0, 0, -2},
    /*Rel*/   {-3, -3, 0, 0, -3, 0, 0, -3},
    /*Open*/  {0, 0, 0, 0, 0, 0, 0, 0},
    /*Close*/ {0, 1, -2, -3, 0, 0, 0, -1},
    /*Punct*/ {-1, -1, 0, -1, -1, -1, -1, -1},
    /*Inner*/ {-1, 1, -2, -3, -1, 0, -1, -1},
};

// Table values 1, 2 and 3 become 3, 4 and 5 mu. Negative values give the same amounts but vanish
// in script styles; e.g. Ord then Rel (-3) gives 5 mu in text style and 0 in script.
qreal spacingMu(Atom left, Atom right, MathStyle style) {
    const int v = kSpacing[int(left)][int(right)];
    if (v >= 0) return v == 0 ? 0 : (v + 2);
    if (style == MathStyle::Script || style == MathStyle::ScriptScript) return 0;
    return -v + 2;   // 1 -> 3mu, 2 -> 4mu, 3 -> 5mu
}

// Code points beyond U+FFFF become a UTF-16 surrogate pair.
QString toString(char32_t c) {
    if (c < 0x10000) return QString(QChar(char16_t(c)));
    const char16_t pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
    return QString(reinterpret_cast<const QChar*>(pair), 2);
}

// Counts nesting of list() and plainNode() calls and throws past the parser's maximum depth plus
// 8. The destructor decrements even while an exception unwinds.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) {
        if (++depth > TexParser::kMaxDepth + 8) throw TexError("formula nested too deeply");
    }
    ~DepthGuard() { --depth; }
};

}  // namespace

// E.g. a base of 16 px in script style gives an em of 11.2 px.
qreal TexLayout::Ctx::em() const { return base * scaleOf(style); }

TexLayout::TexLayout(qreal pixelSize) : m_size(pixelSize) {}

Box TexLayout::layout(const NodeList& nodes, MathStyle style) {
    // The outermost list starts uncramped at the requested base size.
    return list(nodes, Ctx{style, false, m_size});
}

// Enclosing boxes count their children's items again at every level, so the total bounds the work
// done for a formula rather than its final item count.
void TexLayout::count(const Box& b) {
    m_items += b.itemCount();
    if (m_items > kMaxItems) throw TexError("formula too large");
}

// Measures one character from a raw font. Width is the advance, or the ink's right edge when no
// advance comes back. Height and depth come from the ink box, clipped at zero, with the top
// negated because y grows downwards. Glyph index 0 counts as unsupported.
Box TexLayout::glyph(char32_t code, FontId font, qreal size, bool allowFallback) {
    TexFonts& fonts = TexFonts::instance();
    const QRawFont& raw = fonts.font(font, size);
    Box b;
    if (raw.isValid() && raw.supportsCharacter(code)) {
        const QString s = toString(code);
        QList<quint32> idx = raw.glyphIndexesForString(s);
        if (!idx.isEmpty() && idx.first() != 0) {
            const quint32 g = idx.first();
            const QList<QPointF> adv = raw.advancesForGlyphIndexes(idx);
            const QRectF bb = raw.boundingRect(g);
            b.width = adv.isEmpty() ? bb.right() : adv.first().x();
            b.height = std::max<qreal>(0, -bb.top());
            b.depth = std::max<qreal>(0, bb.bottom());
            // In italic fonts, ink reaching past the advance becomes the italic correction used
            // when placing superscripts and accents.
            if (font == FontId::MathItalic || font == FontId::MathBoldItalic || font == FontId::MainItalic)
                b.italic = std::max<qreal>(0, bb.right() - b.width);
            b.glyphs.push_back({font, float(size), g, QPointF(0, 0)});
            return b;
        }
    }
    // delimiter() passes false, so a font lacking the character gives an empty box that it can
    // skip.
    if (!allowFallback) return b;
    // Otherwise the text engine draws the character, with math italic taken from the main italic
    // family.
    return textRun(toString(code), font == FontId::MathItalic ? FontId::MainItalic : font, size);
}

// Lays out the text on one unbounded line in the family registered for `font`. The runs are moved
// up by the line's ascent, so the line's baseline sits on the box's baseline.
Box TexLayout::textRun(const QString& text, FontId font, qreal size) {
    Box b;
    if (text.isEmpty()) return b;
    QFont f(TexFonts::instance().family(font));
    // The size is rounded and kept at least 1 px, since QFont ignores non-positive pixel sizes.
    f.setPixelSize(std::max(1, qRound(size)));
    if (font == FontId::MainBold) f.setBold(true);
    if (font == FontId::MainItalic) f.setItalic(true);
    QTextLayout tl(text, f);
    tl.beginLayout();
    QTextLine line = tl.createLine();
    line.setLineWidth(1e7);
    tl.endLayout();
    b.width = line.naturalTextWidth();
    b.height = line.ascent() * 0.82;   // the text font's ascent includes generous headroom
    b.depth = line.descent() * 0.75;
    for (const QGlyphRun& run : tl.glyphRuns()) b.runs.push_back({run, QPointF(0, -line.ascent())});
    return b;
}

// Scripts take the class of their base, so x^2 spaces as an Ord and \sum_i as an Op. An empty
// Scripts node and the constructions listed below count as Ord.
Atom TexLayout::atomOf(const Node& n) const {
    switch (n.kind) {
    case Node::Kind::BigOp:
    case Node::Kind::NamedOp: return Atom::Op;
    case Node::Kind::Scripts: return n.body.empty() ? Atom::Ord : atomOf(n.body.front());
    case Node::Kind::Accent:
    case Node::Kind::Overline:
    case Node::Kind::Underline:
    case Node::Kind::Sqrt:
    case Node::Kind::Brace:
    case Node::Kind::Text: return Atom::Ord;
    default: return n.atom;
    }
}

// Lays out a horizontal list in three passes: build each item's box in the current style,
// reclassify binary operators, then join the boxes left to right with inter-atom spacing.
// firstAtom and lastAtom, when given, receive the classes of the first and last non-space items.
Box TexLayout::list(const NodeList& nodes, Ctx ctx, Atom* firstAtom, Atom* lastAtom) {
    DepthGuard guard(m_depth);
    struct Item {
        Box box;
        Atom atom;
        bool isSpace;
        MathStyle style;
    };
    std::vector<Item> items;
    items.reserve(nodes.size());
    for (const Node& n : nodes) {
        // A style change affects only the items after it in this list. ctx is a copy, so the
        // caller's style is untouched.
        if (n.kind == Node::Kind::StyleChange) {
            ctx.style = n.style;
            continue;
        }
        if (n.kind == Node::Kind::Space) {
            Box b;
            // Spaces are in mu, 18 to the em of the current style; e.g. 9 mu at a 16 px text em
            // gives 8 px.
            b.width = n.number * ctx.em() / 18.0;
            items.push_back({std::move(b), Atom::Ord, true, ctx.style});
            continue;
        }
        items.push_back({node(n, ctx), atomOf(n), false, ctx.style});
    }
    // A binary operator with nothing to bind on its left or right is an ordinary symbol.
    Atom prev = Atom::Op;   // start of list acts like an operator on the left
    Item* prevItem = nullptr;
    for (Item& it : items) {
        if (it.isSpace) continue;
        // E.g. in -x the minus follows the list start and becomes Ord. In a+=b the plus stays Bin
        // here but becomes Ord by the next rule, because a Rel follows it. Spaces are skipped, so
        // they do not affect these rules.
        if (it.atom == Atom::Bin &&
            (prev == Atom::Bin || prev == Atom::Op || prev == Atom::Rel || prev == Atom::Open || prev == Atom::Punct))
            it.atom = Atom::Ord;
        if ((it.atom == Atom::Rel || it.atom == Atom::Close || it.atom == Atom::Punct) && prevItem &&
            prevItem->atom == Atom::Bin)
            prevItem->atom = Atom::Ord;
        prev = it.atom;
        prevItem = &it;
    }
    // A trailing Bin has nothing on its right, so it becomes Ord as well.
    if (prevItem && prevItem->atom == Atom::Bin) prevItem->atom = Atom::Ord;

    Box out;
    Item* last = nullptr;
    for (Item& it : items) {
        if (it.isSpace) {
            out.width += it.box.width;
            continue;
        }
        // Spacing follows the right-hand item's style at the list's base size. An explicit space
        // adds its width but does not stop spacing between the atoms on either side.
        if (last) out.width += spacingMu(last->atom, it.atom, it.style) * Ctx{it.style, false, ctx.base}.em() / 18.0;
        else if (firstAtom) *firstAtom = it.atom;
        out.append(it.box);
        last = &it;
    }
    if (last && lastAtom) *lastAtom = last->atom;
    // A lone item passes its italic correction up, so scripts on a group such as {f} still use it;
    // append() otherwise resets italic to 0.
    if (items.size() == 1 && !items.front().isSpace) out.italic = items.front().box.italic;
    count(out);
    return out;
}

Box TexLayout::node(const Node& n, Ctx ctx) {
    Box b = plainNode(n, ctx);
    // Colour is applied after layout, so colours set deeper inside keep their own.
    if (n.colour) b.colourise(n.colour);
    return b;
}

Box TexLayout::plainNode(const Node& n, Ctx ctx) {
    DepthGuard guard(m_depth);
    const qreal em = ctx.em();
    switch (n.kind) {
    case Node::Kind::Glyph: return glyph(n.code, n.font, em);
    case Node::Kind::BigOp: return bigOp(n, ctx);
    case Node::Kind::NamedOp: return namedOp(n, ctx);
    case Node::Kind::Text: return textRun(n.text, n.font, em);
    case Node::Kind::Group: return list(n.body, ctx);
    case Node::Kind::Frac: return frac(n, ctx);
    case Node::Kind::Sqrt: return sqrt(n, ctx);
    case Node::Kind::Scripts: return scripts(n, ctx);
    case Node::Kind::LeftRight: return leftRight(n, ctx);
    case Node::Kind::SizedDelim: return sizedDelimiter(n.code, int(n.number), ctx);
    case Node::Kind::Accent: return accent(n, ctx);
    case Node::Kind::Overline:
    case Node::Kind::Underline: return lines(n, ctx);
    case Node::Kind::Not: return negation(n, ctx);
    case Node::Kind::Array: return array(n, ctx);
    case Node::Kind::Brace: return horizBrace(n, ctx);
    case Node::Kind::Space:
    case Node::Kind::StyleChange:
    // Spaces and style changes are handled in list(); these kinds give an empty box here.
    case Node::Kind::ColourSwitch: break;
    }
    return {};
}

// Display style uses the larger Size2 glyph; every other style uses Size1.
Box TexLayout::bigOp(const Node& n, Ctx ctx) {
    const bool display = ctx.style == MathStyle::Display;
    Box b = glyph(n.code, display ? FontId::Size2 : FontId::Size1, ctx.em());
    // Centre the operator on the math axis.
    const qreal shift = (b.height - b.depth) / 2 - kAxis * ctx.em();
    Box out;
    out.append(b, shift);
    out.italic = b.italic;
    // A quarter of an integral sign's width becomes its italic correction, so its upper script
    // sits further right.
    if (n.code >= 0x222B && n.code <= 0x222E) out.italic = b.width * 0.25;   // integrals lean right
    return out;
}

// The letters are set upright in the main font, and a space in the name adds 3 mu.
Box TexLayout::namedOp(const Node& n, Ctx ctx) {
    Box out;
    for (QChar c : n.text) {
        if (c == u' ') {
            out.width += ctx.em() * 3 / 18;
            continue;
        }
        out.append(glyph(c.unicode(), FontId::Main, ctx.em()));
    }
    return out;
}

// Attaches the sup list (second) and the sub list (third) to the base, the first body node.
// Operators with limits, and braces, stack their scripts through limits(). Otherwise u raises the
// superscript and v lowers the subscript, starting from the base's extent for a compound base and
// from zero for a single glyph.
Box TexLayout::scripts(const Node& n, Ctx ctx) {
    const Node* baseNode = n.body.empty() ? nullptr : &n.body.front();
    const bool isOp = baseNode && (baseNode->kind == Node::Kind::BigOp || baseNode->kind == Node::Kind::NamedOp);
    // A brace's label always sits over (or under) its middle, in every style.
    const bool isBrace = baseNode && baseNode->kind == Node::Kind::Brace;
    const bool useLimits = isBrace || (isOp && (baseNode->limits == Limits::Always ||
                                                (baseNode->limits == Limits::Auto && ctx.style == MathStyle::Display)));
    Box base = baseNode ? node(*baseNode, ctx) : Box{};
    if (useLimits) return limits(base, n, ctx);

    const qreal em = ctx.em();
    const Ctx sctx{supStyle(ctx.style), ctx.cramped, ctx.base};
    // Subscripts are always cramped; superscripts inherit the current crampedness.
    const Ctx subctx{supStyle(ctx.style), true, ctx.base};
    const qreal sem = sctx.em();
    const bool simpleBase = !baseNode || baseNode->kind == Node::Kind::Glyph;
    qreal u = simpleBase ? 0 : base.height - kSupDrop * sem;
    qreal v = simpleBase ? 0 : base.depth + kSubDrop * sem;

    Box sup, sub;
    const bool hasSup = !n.second.empty(), hasSub = !n.third.empty();
    if (hasSup) sup = list(n.second, sctx);
    if (hasSub) sub = list(n.third, subctx);

    Box out = base;
    const qreal italic = base.italic;
    if (hasSup && !hasSub) {
        const qreal p = ctx.style == MathStyle::Display ? kSup1 : ctx.cramped ? kSup3 : kSup2;
        // E.g. in text style at 16 px, u is at least 0.363*16 = 5.81 px, or more when a deep
        // superscript needs a quarter x-height between its bottom and the baseline.
        u = std::max({u, p * em, sup.depth + kXHeight * em / 4});
        out.width = base.width;
        Box tmp;
        // An empty box as wide as the italic correction pushes the superscript past a slanted
        // glyph.
        tmp.width = italic;
        out.append(tmp);
        out.append(sup, -u);
        out.width += kScriptSpace * em;
    } else if (hasSub && !hasSup) {
        // The subscript drops at least kSub1 em, and far enough that its top is no more than four
        // fifths of an x-height above the baseline.
        v = std::max({v, kSub1 * em, sub.height - kXHeight * em * 4 / 5});
        // Operators pull the subscript left by their italic correction, tucking it under an
        // integral's slant.
        const qreal tuck = isOp ? italic : 0;
        out.width = base.width - tuck;
        out.append(sub, v);
        out.width = std::max(out.width, base.width + (isOp ? 0 : 0));
        out.width += kScriptSpace * em;
    } else if (hasSub && hasSup) {
        const qreal p = ctx.style == MathStyle::Display ? kSup1 : ctx.cramped ? kSup3 : kSup2;
        u = std::max({u, p * em, sup.depth + kXHeight * em / 4});
        v = std::max(v, kSub2 * em);
        const qreal theta = kRule * em;
        // If the superscript's bottom and the subscript's top are less than four rule widths
        // apart, the subscript moves down to make the gap exactly four. If the superscript's
        // bottom then lies lower than four fifths of an x-height, both scripts move up by the
        // shortfall.
        if ((u - sup.depth) - (sub.height - v) < 4 * theta) {
            v = 4 * theta - u + sup.depth + sub.height;
            const qreal psi = kXHeight * em * 4 / 5 - (u - sup.depth);
            if (psi > 0) {
                u += psi;
                v -= psi;
            }
        }
        const qreal start = base.width;
        Box scripts;
        // Both scripts go into one box, which is as wide as the wider of them, with the
        // superscript shifted right by the italic correction.
        scripts.place(sup, italic, -u);
        scripts.place(sub, isOp ? 0 : 0, v);
        scripts.width = std::max(sup.width + italic, sub.width);
        scripts.height = std::max<qreal>(sup.height + u, 0);
        scripts.depth = std::max<qreal>(sub.depth + v, 0);
        out.width = start;
        out.append(scripts);
        out.width += kScriptSpace * em;
    }
    count(out);
    return out;
}

// Centres the scripts above and below the base. Each keeps a minimum gap from the base, and its
// baseline keeps a minimum clearance from the base's top or bottom. The italic correction moves
// the upper script right and the lower script left by half. The extents include kBigOp5 padding
// past each outer script.
Box TexLayout::limits(const Box& base, const Node& n, Ctx ctx) {
    const qreal em = ctx.em();
    const Ctx sctx{supStyle(ctx.style), ctx.cramped, ctx.base};
    const Ctx subctx{supStyle(ctx.style), true, ctx.base};
    Box sup, sub;
    if (!n.second.empty()) sup = list(n.second, sctx);
    if (!n.third.empty()) sub = list(n.third, subctx);
    const qreal width = std::max({base.width, sup.width, sub.width});
    const qreal italic = base.italic;
    Box out;
    out.width = width;
    out.place(base, (width - base.width) / 2, 0);
    out.height = base.height;
    out.depth = base.depth;
    if (!n.second.empty()) {
        const qreal gap = std::max(kBigOp1 * em, kBigOp3 * em - sup.depth);
        const qreal y = -(base.height + gap + sup.depth);
        out.place(sup, (width - sup.width) / 2 + italic / 2, y);
        out.height = base.height + gap + sup.depth + sup.height + kBigOp5 * em;
    }
    if (!n.third.empty()) {
        const qreal gap = std::max(kBigOp2 * em, kBigOp4 * em - sub.height);
        const qreal y = base.depth + gap + sub.height;
        out.place(sub, (width - sub.width) / 2 - italic / 2, y);
        out.depth = base.depth + gap + sub.height + sub.depth + kBigOp5 * em;
    }
    count(out);
    return out;
}

// Stacks the numerator, raised by u, over the denominator, lowered by v, centred in a width padded
// by kNullDelimiter on each side. hasStyle overrides the style, and left or right delimiters wrap
// the result.
Box TexLayout::frac(const Node& n, Ctx outer) {
    Ctx ctx = outer;
    if (n.hasStyle) ctx.style = n.style;
    const qreal em = ctx.em();
    const bool display = ctx.style == MathStyle::Display;
    const Ctx numCtx{fracStyle(ctx.style), ctx.cramped, ctx.base};
    const Ctx denCtx{fracStyle(ctx.style), true, ctx.base};
    Box num = list(n.body, numCtx);
    Box den = list(n.second, denCtx);
    const qreal theta = n.hasBar ? kRule * em : 0;
    qreal u = display ? kNum1 * em : n.hasBar ? kNum2 * em : kNum3 * em;
    qreal v = display ? kDenom1 * em : kDenom2 * em;
    const qreal axis = kAxis * em;
    // With a bar, each part must clear the bar by phi (3 rule widths in display, 1 otherwise).
    // Without a bar, the gap between the parts must reach phi, and the shortfall is split evenly
    // between u and v.
    if (n.hasBar) {
        const qreal phi = display ? 3 * theta : theta;
        const qreal over = (u - num.depth) - (axis + theta / 2);
        if (over < phi) u += phi - over;
        const qreal under = (axis - theta / 2) - (den.height - v);
        if (under < phi) v += phi - under;
    } else {
        const qreal phi = display ? 7 * kRule * em : 3 * kRule * em;
        const qreal gap = (u - num.depth) - (den.height - v);
        if (gap < phi) {
            u += (phi - gap) / 2;
            v += (phi - gap) / 2;
        }
    }
    const qreal pad = kNullDelimiter * em;
    const qreal width = std::max(num.width, den.width) + 2 * pad;
    Box out;
    out.width = width;
    out.place(num, (width - num.width) / 2, -u);
    out.place(den, (width - den.width) / 2, v);
    // The bar is centred on the axis and inset by half the padding at each end.
    if (n.hasBar) out.rules.push_back(QRectF(pad * 0.5, -axis - theta / 2, width - pad, theta));
    out.height = u + num.height;
    out.depth = v + den.depth;
    count(out);
    if (n.left || n.right) return wrapDelimiters(std::move(out), n.left, n.right, ctx);
    return out;
}

// Draws the radical as three stroked segments and a top rule rather than a font glyph, so it fits
// any body height. The body is cramped. E.g. at a 16 px text-style em with a body 10 px high:
// theta = 0.64 and clearance = 0.8, so the rule's top lies 11.44 px above the baseline.
Box TexLayout::sqrt(const Node& n, Ctx ctx) {
    const qreal em = ctx.em();
    Box body = list(n.body, Ctx{ctx.style, true, ctx.base});
    const qreal theta = kRule * em;
    const qreal phi = ctx.style == MathStyle::Display ? kXHeight * em : theta;
    const qreal clearance = theta + phi / 4;
    const qreal top = body.height + clearance + theta;       // above the baseline
    const qreal bottom = std::max(body.depth, 0.0) + 0.08 * em;
    const qreal total = top + bottom;
    // The hook's height k stops growing at 1.1 em and the sign's width sw at 1 em, so a tall body
    // gets a longer final stroke, not a larger hook.
    const qreal k = std::min(total, 1.1 * em);
    const qreal sw = std::min(0.56 * em + 0.06 * total, 1.0 * em);

    Box sign;
    const QPointF a(0.02 * sw, bottom - 0.48 * k), b(0.24 * sw, bottom - 0.58 * k), c(0.52 * sw, bottom),
        d(sw, -top + theta / 2);
    QPainterPath p1(a), p2(b), p3(c);
    p1.lineTo(b);
    p2.lineTo(c);
    p3.lineTo(d);
    sign.strokes.push_back({p1, theta * 1.1});
    sign.strokes.push_back({p2, theta * 2.4});
    sign.strokes.push_back({p3, theta * 1.1});
    const qreal bodyPad = 0.08 * em;
    // The rule starts slightly left of the last stroke's end so the two join, and it extends
    // bodyPad past the body.
    sign.rules.push_back(QRectF(sw - theta * 0.3, -top, body.width + bodyPad * 2 + theta * 0.3, theta));
    sign.width = sw + body.width + bodyPad * 2;
    sign.height = top + 0.04 * em;
    sign.depth = bottom;
    sign.place(body, sw + bodyPad, 0);

    if (n.second.empty()) {
        count(sign);
        return sign;
    }
    // The index is set in scriptscript style with its baseline 60% of the sign's total height
    // above the sign's bottom. If the index is wider than 0.45 of the sign, the sign moves right
    // by the excess.
    Box index = list(n.second, Ctx{MathStyle::ScriptScript, false, ctx.base});
    const qreal raise = bottom - 0.6 * total;   // index baseline, as a y offset
    const qreal indexX = std::max<qreal>(0.45 * sw - index.width, 0);
    const qreal lead = std::max<qreal>(index.width - 0.45 * sw, 0) + 0.05 * em;
    Box out;
    out.width = lead;
    out.place(index, indexX + 0.05 * em, raise);
    out.append(sign);
    out.height = std::max(out.height, index.height - raise);
    count(out);
    return out;
}

// Both delimiters are sized to the inner box's height and depth. A missing side (0) leaves
// kNullDelimiter of space instead.
Box TexLayout::wrapDelimiters(Box inner, char32_t left, char32_t right, Ctx ctx) {
    Box out;
    const qreal h = inner.height, d = inner.depth;
    if (left) out.append(delimiter(left, h, d, ctx));
    else out.width += kNullDelimiter * ctx.em();
    out.append(inner);
    if (right) out.append(delimiter(right, h, d, ctx));
    else out.width += kNullDelimiter * ctx.em();
    count(out);
    return out;
}

Box TexLayout::leftRight(const Node& n, Ctx ctx) {
    Box inner = list(n.body, ctx);
    return wrapDelimiters(std::move(inner), n.left, n.right, ctx);
}

Box TexLayout::delimiter(char32_t code, qreal height, qreal depth, Ctx ctx) {
    const qreal em = ctx.em();
    const qreal axis = kAxis * em;
    // Delimiters are symmetric about the axis, so the size follows the larger extent: the
    // delimiter covers 90.1% of it, or all but half an em if that is more. E.g. at 16 px with
    // height 20 and depth 8: delta = 16, need = max(28.83, 24) = 28.83.
    const qreal delta = std::max(height - axis, depth + axis);
    const qreal need = std::max(2 * delta * 0.901, 2 * delta - 0.5 * em);

    auto centred = [&](Box g) {
        Box out;
        const qreal shift = (g.height - g.depth) / 2 - axis;
        out.append(g, shift);
        return out;
    };
    const bool bar = code == 0x2223 || code == 0x2225;
    if (bar) {
        // Vertical bars are rules: they stretch without distortion.
        const qreal total = std::max(need, 1.0 * em);
        const qreal w = 0.055 * em;
        Box out;
        const qreal top = -(axis + total / 2);
        // Bars are at least 1 em tall and centred on the axis; the double bar adds a second rule
        // 0.18 em to the right.
        const int strokes = code == 0x2225 ? 2 : 1;
        const qreal pad = 0.1 * em;
        for (int i = 0; i < strokes; ++i) out.rules.push_back(QRectF(pad + i * 0.18 * em, top, w, total));
        out.width = 2 * pad + w + (strokes - 1) * 0.18 * em;
        out.height = -top;
        out.depth = total / 2 - axis;
        return out;
    }
    const FontId sizes[] = {FontId::Main, FontId::Size1, FontId::Size2, FontId::Size3, FontId::Size4};
    Box best;
    // Tries ever larger fonts and returns the first glyph that is tall enough; best keeps the
    // largest glyph found.
    for (FontId f : sizes) {
        Box g = glyph(code, f, em, false);
        if (g.glyphs.empty()) continue;
        best = g;
        if (g.height + g.depth >= need) return centred(g);
    }
    // No size font has the glyph, so it falls back to the main font, where text fallback is
    // allowed.
    if (best.glyphs.empty()) return centred(glyph(code, FontId::Main, em));
    // Taller than the largest glyph: build from pieces (parentheses, brackets, braces) or stretch.
    struct Pieces {
        char32_t code, top, ext, bottom, middle;
    };
    static const Pieces kPieces[] = {
        {u'(', 0x239B, 0x239C, 0x239D, 0},      {u')', 0x239E, 0x239F, 0x23A0, 0},
        {u'[', 0x23A1, 0x23A2, 0x23A3, 0},      {u']', 0x23A4, 0x23A5, 0x23A6, 0},
        {u'{', 0x23A7, 0x23AA, 0x23A9, 0x23A8}, {u'}', 0x23AB, 0x23AA, 0x23AD, 0x23AC}};
    // The required span, centred on the axis.
    const qreal top = -(axis + need / 2), bottom = need / 2 - axis;
    for (const Pieces& p : kPieces) {
        if (p.code != code) continue;
        Box t = glyph(p.top, FontId::Size4, em, false), e = glyph(p.ext, FontId::Size4, em, false),
            b = glyph(p.bottom, FontId::Size4, em, false);
        // If any piece is missing, the loop is left and the stretched-glyph path below is used.
        if (t.glyphs.empty() || e.glyphs.empty() || b.glyphs.empty()) break;
        Box out;
        out.width = std::max({t.width, e.width, b.width});
        out.place(t, 0, top + t.height);
        out.place(b, 0, bottom - b.depth);
        const qreal extTop = top + t.height + t.depth, extBottom = bottom - b.height - b.depth;
        // Covers y0 to y1 with the extension glyph scaled vertically, reaching 0.25 px beyond each
        // end so it overlaps the neighbouring pieces.
        auto fill = [&](qreal y0, qreal y1) {
            if (y1 - y0 <= 0) return;
            const qreal eh = std::max<qreal>(e.height + e.depth, 1e-3);
            GlyphItem g = e.glyphs.front();
            g.scaleY = float((y1 - y0 + 0.5) / eh);
            g.pos = QPointF(0, y0 - 0.25 + e.height * g.scaleY);
            out.glyphs.push_back(g);
        };
        // Braces have a middle piece centred on the axis, with an extension filling the space on
        // each side.
        if (p.middle) {
            Box m = glyph(p.middle, FontId::Size4, em, false);
            const qreal mTop = -axis - (m.height + m.depth) / 2;
            out.place(m, 0, mTop + m.height);
            fill(extTop, mTop);
            fill(mTop + m.height + m.depth, extBottom);
        } else {
            fill(extTop, extBottom);
        }
        out.height = -top;
        out.depth = bottom;
        return out;
    }
    // Anything else: the largest glyph stretched vertically.
    GlyphItem g = best.glyphs.front();
    // Scales the largest glyph to `need`, keeping its centre on the axis at y = -axis.
    const qreal s = need / std::max<qreal>(best.height + best.depth, 1e-3);
    g.scaleY = float(s);
    g.pos = QPointF(0, -axis + (best.height - best.depth) / 2 * s);
    Box out;
    out.glyphs.push_back(g);
    out.width = best.width;
    out.height = axis + need / 2;
    out.depth = need / 2 - axis;
    return out;
}

// Levels are clamped to 1 through 4, which give totals of 1.2, 1.8, 2.4 and 3.0 em centred on the
// axis, less 0.01 em at each end. E.g. level 2 at 16 px asks for 28.8 px.
Box TexLayout::sizedDelimiter(char32_t code, int level, Ctx ctx) {
    const qreal em = ctx.em();
    const qreal heights[] = {0, 1.2, 1.8, 2.4, 3.0};
    const qreal total = heights[std::clamp(level, 1, 4)] * em;
    const qreal axis = kAxis * em;
    return delimiter(code, axis + total / 2 - 0.01 * em, total / 2 - axis - 0.01 * em, ctx);
}

// Puts a main-font accent over a cramped body, centred on the body's middle shifted right by half
// its italic correction. With hasBar and a body wider than 1.2 times the accent's ink, the accent
// stretches to 90% of the body's width, at most 6 times.
Box TexLayout::accent(const Node& n, Ctx ctx) {
    const qreal em = ctx.em();
    Box body = list(n.body, Ctx{ctx.style, true, ctx.base});
    Box acc = glyph(n.code, FontId::Main, em);
    if (acc.glyphs.empty()) return body;
    GlyphItem g = acc.glyphs.front();
    const QRectF bb = TexFonts::instance().font(g.font, g.size).boundingRect(g.glyph);
    qreal sx = 1;
    if (n.hasBar && bb.width() > 0 && body.width > bb.width() * 1.2) sx = std::min(body.width * 0.9 / bb.width(), 6.0);
    // The accent is raised by the body's height above one x-height, so over short letters it stays
    // at its drawn height.
    const qreal lift = std::max<qreal>(body.height - kXHeight * em, 0) + (n.hasBar ? 0.05 * em : 0);
    const qreal skew = body.italic / 2;
    const qreal cx = body.width / 2 + skew;
    g.scaleX = float(sx);
    // Centre the ink of the accent over the body.
    g.pos = QPointF(cx - (bb.left() + bb.width() / 2) * sx, -lift);
    Box out = body;
    out.glyphs.push_back(g);
    out.height = std::max(body.height, lift - bb.top());
    out.italic = body.italic;
    count(out);
    return out;
}

// Adds a rule one rule-width thick, with 3 rule widths of gap from the body and one more of
// clearance in the extent. Overlined material is cramped.
Box TexLayout::lines(const Node& n, Ctx ctx) {
    const qreal em = ctx.em();
    const qreal theta = kRule * em;
    Box body = list(n.body, Ctx{ctx.style, n.kind == Node::Kind::Overline || ctx.cramped, ctx.base});
    Box out = body;
    if (n.kind == Node::Kind::Overline) {
        out.rules.push_back(QRectF(0, -(body.height + 3 * theta + theta), body.width, theta));
        out.height = body.height + 5 * theta;
    } else {
        out.rules.push_back(QRectF(0, body.depth + 3 * theta, body.width, theta));
        out.depth = body.depth + 5 * theta;
    }
    return out;
}

// Draws the brace as one stroked path of quadratic curls, not glyphs. hasBar puts it above the
// body, which keeps its crampedness; otherwise it goes below a cramped body. E.g. width 100 px at
// a 16 px em: h = min(7.2, 6) = 6 and r = min(4.6, 25) = 4.6.
Box TexLayout::horizBrace(const Node& n, Ctx ctx) {
    const qreal em = ctx.em();
    const bool over = n.hasBar;
    Box body = list(n.body, Ctx{ctx.style, over ? ctx.cramped : true, ctx.base});
    const qreal width = std::max(body.width, 0.6 * em);
    const qreal thick = 0.065 * em;
    const qreal gap = 0.12 * em;
    const qreal h = std::min(0.45 * em, 0.25 * em + 0.02 * width);   // wider braces curl a little more
    const qreal r = std::min(h / 2 + 0.1 * em, width / 4);           // radius of the curls
    // The brace: two curled arms meeting in a point at the middle, drawn as one stroke.
    const qreal sign = over ? -1 : 1;
    const qreal y0 = over ? -(body.height + gap) : body.depth + gap;   // where the arms end
    const qreal ym = y0 + sign * h / 2, yt = y0 + sign * h;
    const qreal mid = width / 2;
    QPainterPath path(QPointF(0, y0));
    path.quadTo(QPointF(0, ym), QPointF(r, ym));
    path.lineTo(QPointF(mid - r, ym));
    path.quadTo(QPointF(mid, ym), QPointF(mid, yt));
    path.quadTo(QPointF(mid, ym), QPointF(mid + r, ym));
    path.lineTo(QPointF(width - r, ym));
    path.quadTo(QPointF(width, ym), QPointF(width, y0));
    Box out;
    out.width = width;
    out.place(body, (width - body.width) / 2, 0);
    out.strokes.push_back({path, thick});
    out.height = over ? body.height + gap + h + thick / 2 : body.height;
    out.depth = over ? body.depth : body.depth + gap + h + thick / 2;
    count(out);
    return out;
}

// The slash runs from 30% to 70% of the body's width, reaching 0.1 em beyond the body's depth and
// height.
Box TexLayout::negation(const Node& n, Ctx ctx) {
    const qreal em = ctx.em();
    Box body = list(n.body, ctx);
    QPainterPath slash(QPointF(body.width * 0.3, body.depth + 0.1 * em));
    slash.lineTo(QPointF(body.width * 0.7, -(body.height + 0.1 * em)));
    body.strokes.push_back({slash, kRule * em});
    return body;
}

// Lays out a grid in which each cell is a list. Columns take their widest cell and rows their
// tallest, with struts giving at least 1.2 em of row pitch, and the grid is centred on the axis.
Box TexLayout::array(const Node& n, Ctx ctx) {
    const qreal em = ctx.em();
    // Aligned cells use display style and others text style; every cell restarts uncramped.
    const Ctx cellCtx{n.arrayKind == Node::ArrayKind::Aligned ? MathStyle::Display : MathStyle::Text, false, ctx.base};
    const size_t rows = n.cells.size();
    size_t cols = 0;
    for (const auto& r : n.cells) cols = std::max(cols, r.size());
    // The check uses rows times the widest row, so ragged rows count as full.
    if (rows * cols > 2000) throw TexError("array too large");
    std::vector<std::vector<Box>> boxes(rows);
    std::vector<qreal> colWidth(cols, 0), rowHeight(rows, 0), rowDepth(rows, 0);
    const qreal strutH = 0.7 * kArraySkip * em, strutD = 0.3 * kArraySkip * em;
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < n.cells[r].size(); ++c) {
            Box b;
            if (n.arrayKind == Node::ArrayKind::Aligned && c % 2 == 1) {
                // The right-hand side of an alignment keeps the spacing of its leading relation.
                NodeList cell;
                // A leading default Node puts an atom before the cell's first one, so the spacing
                // table applies before it.
                cell.push_back(Node{});
                cell.insert(cell.end(), n.cells[r][c].begin(), n.cells[r][c].end());
                b = list(cell, cellCtx);
            } else if (n.arrayKind == Node::ArrayKind::Cases && c == 1) {
                b = list(n.cells[r][c], cellCtx);
            } else {
                b = list(n.cells[r][c], cellCtx);
            }
            colWidth[c] = std::max(colWidth[c], b.width);
            rowHeight[r] = std::max(rowHeight[r], b.height);
            rowDepth[r] = std::max(rowDepth[r], b.depth);
            boxes[r].push_back(std::move(b));
        }
        rowHeight[r] = std::max(rowHeight[r], strutH);
        rowDepth[r] = std::max(rowDepth[r], strutD);
    }
    auto alignOf = [&](size_t c) -> QChar {
        // Extra columns reuse the last letter of the column spec. Without a spec, aligned columns
        // alternate right and left, starting right, and others are centred.
        if (!n.columns.isEmpty()) return n.columns[std::min<qsizetype>(qsizetype(c), n.columns.size() - 1)];
        if (n.arrayKind == Node::ArrayKind::Aligned) return c % 2 == 0 ? u'r' : u'l';
        return u'c';
    };
    auto gapBefore = [&](size_t c) -> qreal {
        if (c == 0) return 0;
        switch (n.arrayKind) {
        // Each aligned pair (right then left) sits with no gap between its columns, and pairs are
        // 2 em apart.
        case Node::ArrayKind::Aligned: return c % 2 == 1 ? 0 : 2 * em;
        case Node::ArrayKind::Cases: return 1.0 * em;
        case Node::ArrayKind::Matrix: return 1.0 * em;
        }
        return 0;
    };
    std::vector<qreal> colX(cols, 0);
    // Matrices with delimiters get 0.2 em inside each delimiter.
    qreal x = n.arrayKind == Node::ArrayKind::Matrix && (n.left || n.right) ? 0.2 * em : 0;
    for (size_t c = 0; c < cols; ++c) {
        x += gapBefore(c);
        colX[c] = x;
        x += colWidth[c];
    }
    const qreal width = x + (n.arrayKind == Node::ArrayKind::Matrix && (n.left || n.right) ? 0.2 * em : 0);
    const qreal jot = n.arrayKind == Node::ArrayKind::Aligned ? kJot * em : 0;
    qreal total = 0;
    for (size_t r = 0; r < rows; ++r) total += rowHeight[r] + rowDepth[r] + (r ? jot : 0);
    Box out;
    out.width = width;
    const qreal axis = kAxis * em;
    // y steps from baseline to baseline, starting at the grid's top, half the total height above
    // the axis.
    qreal y = -(total / 2 + axis);
    for (size_t r = 0; r < rows; ++r) {
        if (r) y += jot;
        y += rowHeight[r];
        for (size_t c = 0; c < boxes[r].size(); ++c) {
            const Box& b = boxes[r][c];
            const QChar a = alignOf(c);
            const qreal bx = a == u'l' ? colX[c] : a == u'r' ? colX[c] + colWidth[c] - b.width
                                                             : colX[c] + (colWidth[c] - b.width) / 2;
            out.place(b, bx, y);
        }
        y += rowDepth[r];
    }
    out.height = total / 2 + axis;
    out.depth = total / 2 - axis;
    count(out);
    if (n.left || n.right) return wrapDelimiters(std::move(out), n.left, n.right, ctx);
    return out;
}

}  // namespace kit::tex
