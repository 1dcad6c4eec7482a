// The parsed form of a formula: a list of nodes, each an atom of a math list.
#pragma once

#include "kit/tex/tex_fonts.h"

#include <QString>
#include <vector>

namespace kit::tex {

// The classes of math atoms; they decide the spacing between neighbours.
enum class Atom : quint8 { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };
enum class MathStyle : quint8 { Display, Text, Script, ScriptScript };
enum class Limits : quint8 { Auto, Always, Never };

struct Node;
using NodeList = std::vector<Node>;

struct Node {
    enum class Kind : quint8 {
        Glyph,       // one character in a font: code, font, atom
        BigOp,       // \sum, \int …: code, limits
        NamedOp,     // \sin, \lim …: text, limits
        Text,        // \text{…}: text, font
        Group,       // {…}: body
        Frac,        // body over second; bar; left/right delimiters (\binom); style
        Sqrt,        // body, index in second
        Scripts,     // base in body (one node or empty), sup in second, sub in third
        LeftRight,   // \left delim … \right delim: body, left, right
        SizedDelim,  // \big( …: code, size level in number
        Accent,      // body under accent code (stretchy when wide)
        Overline,    // body
        Underline,   // body
        Space,       // number = width in mu (negative allowed)
        StyleChange, // style
        Not,         // body negated by a slash
        Array,       // cells, columns, kind
        Brace,       // \overbrace (hasBar) or \underbrace of body; its label comes as a script
        ColourSwitch,  // \color{…} without an argument: the parser colours what follows with it
    };
    enum class ArrayKind : quint8 { Matrix, Cases, Aligned };

    Kind kind = Kind::Group;
    Atom atom = Atom::Ord;
    FontId font = FontId::Main;
    MathStyle style = MathStyle::Text;
    Limits limits = Limits::Auto;
    ArrayKind arrayKind = ArrayKind::Matrix;
    bool hasBar = true;
    bool hasStyle = false;       // Frac: style forced (\dfrac, \tfrac)
    bool italicLetter = false;   // Glyph: an italic letter (gets italic correction before scripts)
    char32_t code = 0;
    char32_t left = 0, right = 0;  // delimiters; 0 for none
    qreal number = 0;
    quint32 colour = 0;          // 0xAARRGGBB from \color / \textcolor; 0: the surrounding colour
    QString text;
    NodeList body, second, third;
    std::vector<std::vector<NodeList>> cells;  // Array: rows of cells
    QString columns;                           // Array: one of l, c, r per column
};

}  // namespace kit::tex
