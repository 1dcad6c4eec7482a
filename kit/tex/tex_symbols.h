// The commands and characters known to the formula parser.
#pragma once

#include "kit/tex/tex_node.h"

#include <QStringView>

namespace kit::tex {

struct Symbol {
    char32_t code;
    FontId font;
    Atom atom;
};

class TexSymbols {
public:
    // A symbol command such as \alpha, \leq or \infty; null when unknown.
    static const Symbol* command(QStringView name);
    // A big operator such as \sum or \int: its character; 0 when unknown. `limits` tells whether
    // it takes limits above and below in display style.
    static char32_t bigOperator(QStringView name, bool* limits);
    // A named operator such as \sin or \lim: its text; empty when unknown.
    static QString namedOperator(QStringView name, bool* limits);
    // A delimiter after \left, \right or \big: a character or a command name; 0 when not a delimiter.
    static char32_t delimiter(QStringView token, bool command);
    // An accent command: its character; 0 when unknown. `stretchy` for \widehat and \widetilde.
    static char32_t accent(QStringView name, bool* stretchy);
    // The math class of a plain character typed in a formula.
    static Symbol character(char32_t c);
};

}  // namespace kit::tex
