/*
 * Looks up the commands and typed characters a formula may contain, from constant tables in this
 * file. Symbol commands go through a hash built once from kSymbols on first use. Big operators,
 * named operators, delimiters and accents are found by linear scans, if-chains or a small static
 * hash, and each returns 0, null or an empty string when the name is unknown. Functions that also
 * report a flag write it through a pointer the caller must supply. character() classifies any code
 * point without a table and falls back to an upright ordinary symbol.
 */
#include "kit/tex/tex_symbols.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace kit::tex {
namespace {

// One row of kSymbols: the command name without its backslash, the character it draws, the font to
// draw it in and its math class. Several names may share one character, as le and leq do.
struct Entry {
    const char16_t* name;
    char32_t code;
    FontId font;
    Atom atom;
};

// Short aliases that keep the table rows on one line; A marks the rows drawn from the Ams font.
constexpr FontId M = FontId::Main, I = FontId::MathItalic, A = FontId::Ams;

// Names are matched exactly and case-sensitively, so Gamma and gamma are separate rows, with
// lower-case Greek italic and upper-case upright. If a name appeared twice, only its later row
// would survive, because symbolTable() inserts in order and insert replaces. Rows named by one
// punctuation mark, such as "{" or "%", serve the escaped forms.
const Entry kSymbols[] = {
    // Greek lower case (italic), upper case (upright)
    {u"alpha", 0x3B1, I, Atom::Ord}, {u"beta", 0x3B2, I, Atom::Ord}, {u"gamma", 0x3B3, I, Atom::Ord},
    {u"delta", 0x3B4, I, Atom::Ord}, {u"epsilon", 0x3F5, I, Atom::Ord}, {u"varepsilon", 0x3B5, I, Atom::Ord},
    {u"zeta", 0x3B6, I, Atom::Ord}, {u"eta", 0x3B7, I, Atom::Ord}, {u"theta", 0x3B8, I, Atom::Ord},
    {u"vartheta", 0x3D1, I, Atom::Ord}, {u"iota", 0x3B9, I, Atom::Ord}, {u"kappa", 0x3BA, I, Atom::Ord},
    {u"lambda", 0x3BB, I, Atom::Ord}, {u"mu", 0x3BC, I, Atom::Ord}, {u"nu", 0x3BD, I, Atom::Ord},
    {u"xi", 0x3BE, I, Atom::Ord}, {u"omicron", 0x3BF, I, Atom::Ord}, {u"pi", 0x3C0, I, Atom::Ord},
    {u"varpi", 0x3D6, I, Atom::Ord}, {u"rho", 0x3C1, I, Atom::Ord}, {u"varrho", 0x3F1, I, Atom::Ord},
    {u"sigma", 0x3C3, I, Atom::Ord}, {u"varsigma", 0x3C2, I, Atom::Ord}, {u"tau", 0x3C4, I, Atom::Ord},
    {u"upsilon", 0x3C5, I, Atom::Ord}, {u"phi", 0x3D5, I, Atom::Ord}, {u"varphi", 0x3C6, I, Atom::Ord},
    {u"chi", 0x3C7, I, Atom::Ord}, {u"psi", 0x3C8, I, Atom::Ord}, {u"omega", 0x3C9, I, Atom::Ord},
    {u"Gamma", 0x393, M, Atom::Ord}, {u"Delta", 0x394, M, Atom::Ord}, {u"Theta", 0x398, M, Atom::Ord},
    {u"Lambda", 0x39B, M, Atom::Ord}, {u"Xi", 0x39E, M, Atom::Ord}, {u"Pi", 0x3A0, M, Atom::Ord},
    {u"Sigma", 0x3A3, M, Atom::Ord}, {u"Upsilon", 0x3A5, M, Atom::Ord}, {u"Phi", 0x3A6, M, Atom::Ord},
    {u"Psi", 0x3A8, M, Atom::Ord}, {u"Omega", 0x3A9, M, Atom::Ord},
    // Binary operators
    {u"pm", 0xB1, M, Atom::Bin}, {u"mp", 0x2213, M, Atom::Bin}, {u"times", 0xD7, M, Atom::Bin},
    {u"div", 0xF7, M, Atom::Bin}, {u"cdot", 0x22C5, M, Atom::Bin}, {u"ast", 0x2217, M, Atom::Bin},
    {u"star", 0x22C6, M, Atom::Bin}, {u"circ", 0x2218, M, Atom::Bin}, {u"bullet", 0x2219, M, Atom::Bin},
    {u"oplus", 0x2295, M, Atom::Bin}, {u"ominus", 0x2296, M, Atom::Bin}, {u"otimes", 0x2297, M, Atom::Bin},
    {u"oslash", 0x2298, M, Atom::Bin}, {u"odot", 0x2299, M, Atom::Bin}, {u"cap", 0x2229, M, Atom::Bin},
    {u"cup", 0x222A, M, Atom::Bin}, {u"sqcap", 0x2293, M, Atom::Bin}, {u"sqcup", 0x2294, M, Atom::Bin},
    {u"uplus", 0x228E, M, Atom::Bin}, {u"wedge", 0x2227, M, Atom::Bin}, {u"land", 0x2227, M, Atom::Bin},
    {u"vee", 0x2228, M, Atom::Bin}, {u"lor", 0x2228, M, Atom::Bin}, {u"setminus", 0x2216, M, Atom::Bin},
    {u"wr", 0x2240, M, Atom::Bin}, {u"diamond", 0x22C4, M, Atom::Bin}, {u"amalg", 0x2A3F, M, Atom::Bin},
    {u"dagger", 0x2020, M, Atom::Bin}, {u"ddagger", 0x2021, M, Atom::Bin},
    // Relations
    {u"leq", 0x2264, M, Atom::Rel}, {u"le", 0x2264, M, Atom::Rel}, {u"geq", 0x2265, M, Atom::Rel},
    {u"ge", 0x2265, M, Atom::Rel}, {u"neq", 0x2260, M, Atom::Rel}, {u"ne", 0x2260, M, Atom::Rel},
    {u"equiv", 0x2261, M, Atom::Rel}, {u"approx", 0x2248, M, Atom::Rel}, {u"sim", 0x223C, M, Atom::Rel},
    {u"simeq", 0x2243, M, Atom::Rel}, {u"cong", 0x2245, M, Atom::Rel}, {u"asymp", 0x224D, M, Atom::Rel},
    {u"doteq", 0x2250, M, Atom::Rel}, {u"propto", 0x221D, M, Atom::Rel}, {u"ll", 0x226A, M, Atom::Rel},
    {u"gg", 0x226B, M, Atom::Rel}, {u"prec", 0x227A, M, Atom::Rel}, {u"succ", 0x227B, M, Atom::Rel},
    {u"in", 0x2208, M, Atom::Rel}, {u"ni", 0x220B, M, Atom::Rel}, {u"notin", 0x2209, M, Atom::Rel},
    {u"subset", 0x2282, M, Atom::Rel}, {u"supset", 0x2283, M, Atom::Rel}, {u"subseteq", 0x2286, M, Atom::Rel},
    {u"supseteq", 0x2287, M, Atom::Rel}, {u"sqsubseteq", 0x2291, M, Atom::Rel},
    {u"sqsupseteq", 0x2292, M, Atom::Rel}, {u"perp", 0x22A5, M, Atom::Rel}, {u"parallel", 0x2225, M, Atom::Rel},
    {u"mid", 0x2223, M, Atom::Rel}, {u"models", 0x22A8, M, Atom::Rel}, {u"vdash", 0x22A2, M, Atom::Rel},
    {u"dashv", 0x22A3, M, Atom::Rel}, {u"smile", 0x2323, M, Atom::Rel}, {u"frown", 0x2322, M, Atom::Rel},
    {u"to", 0x2192, M, Atom::Rel}, {u"rightarrow", 0x2192, M, Atom::Rel}, {u"leftarrow", 0x2190, M, Atom::Rel},
    {u"gets", 0x2190, M, Atom::Rel}, {u"leftrightarrow", 0x2194, M, Atom::Rel},
    {u"Rightarrow", 0x21D2, M, Atom::Rel}, {u"Leftarrow", 0x21D0, M, Atom::Rel},
    {u"Leftrightarrow", 0x21D4, M, Atom::Rel}, {u"implies", 0x27F9, M, Atom::Rel},
    {u"impliedby", 0x27F8, M, Atom::Rel}, {u"iff", 0x27FA, M, Atom::Rel}, {u"mapsto", 0x21A6, M, Atom::Rel},
    {u"longrightarrow", 0x27F6, M, Atom::Rel}, {u"longleftarrow", 0x27F5, M, Atom::Rel},
    {u"Longrightarrow", 0x27F9, M, Atom::Rel}, {u"Longleftarrow", 0x27F8, M, Atom::Rel},
    {u"longmapsto", 0x27FC, M, Atom::Rel}, {u"uparrow", 0x2191, M, Atom::Rel},
    {u"downarrow", 0x2193, M, Atom::Rel}, {u"Uparrow", 0x21D1, M, Atom::Rel}, {u"Downarrow", 0x21D3, M, Atom::Rel},
    {u"nearrow", 0x2197, M, Atom::Rel}, {u"searrow", 0x2198, M, Atom::Rel}, {u"hookrightarrow", 0x21AA, M, Atom::Rel},
    {u"rightleftharpoons", 0x21CC, M, Atom::Rel}, {u"lesssim", 0x2272, A, Atom::Rel},
    {u"gtrsim", 0x2273, A, Atom::Rel}, {u"leqslant", 0x2A7D, A, Atom::Rel}, {u"geqslant", 0x2A7E, A, Atom::Rel},
    {u"nleq", 0x2270, A, Atom::Rel}, {u"ngeq", 0x2271, A, Atom::Rel}, {u"subsetneq", 0x228A, A, Atom::Rel},
    {u"therefore", 0x2234, A, Atom::Rel}, {u"because", 0x2235, A, Atom::Rel},
    // Ordinary symbols
    {u"infty", 0x221E, M, Atom::Ord}, {u"partial", 0x2202, M, Atom::Ord}, {u"nabla", 0x2207, M, Atom::Ord},
    {u"forall", 0x2200, M, Atom::Ord}, {u"exists", 0x2203, M, Atom::Ord}, {u"nexists", 0x2204, A, Atom::Ord},
    {u"emptyset", 0x2205, M, Atom::Ord}, {u"varnothing", 0x2205, A, Atom::Ord}, {u"angle", 0x2220, M, Atom::Ord},
    {u"triangle", 0x25B3, M, Atom::Ord}, {u"neg", 0xAC, M, Atom::Ord}, {u"lnot", 0xAC, M, Atom::Ord},
    {u"prime", 0x2032, M, Atom::Ord}, {u"hbar", 0x210F, M, Atom::Ord}, {u"ell", 0x2113, M, Atom::Ord},
    {u"Re", 0x211C, M, Atom::Ord}, {u"Im", 0x2111, M, Atom::Ord}, {u"aleph", 0x2135, M, Atom::Ord},
    {u"wp", 0x2118, M, Atom::Ord}, {u"top", 0x22A4, M, Atom::Ord}, {u"bot", 0x22A5, M, Atom::Ord},
    {u"imath", 0x131, M, Atom::Ord}, {u"jmath", 0x237, M, Atom::Ord}, {u"degree", 0xB0, M, Atom::Ord},
    {u"clubsuit", 0x2663, M, Atom::Ord}, {u"diamondsuit", 0x2662, M, Atom::Ord},
    {u"heartsuit", 0x2661, M, Atom::Ord}, {u"spadesuit", 0x2660, M, Atom::Ord}, {u"flat", 0x266D, M, Atom::Ord},
    {u"natural", 0x266E, M, Atom::Ord}, {u"sharp", 0x266F, M, Atom::Ord}, {u"checkmark", 0x2713, A, Atom::Ord},
    {u"square", 0x25A1, A, Atom::Ord}, {u"blacksquare", 0x25A0, A, Atom::Ord}, {u"Box", 0x25A1, A, Atom::Ord},
    {u"complement", 0x2201, A, Atom::Ord}, {u"backslash", u'\\', M, Atom::Ord}, {u"vert", 0x2223, M, Atom::Ord},
    {u"Vert", 0x2225, M, Atom::Ord}, {u"|", 0x2225, M, Atom::Ord},
    {u"ldots", 0x2026, M, Atom::Inner}, {u"dots", 0x2026, M, Atom::Inner}, {u"cdots", 0x22EF, M, Atom::Inner},
    {u"vdots", 0x22EE, M, Atom::Ord}, {u"ddots", 0x22F1, M, Atom::Inner},
    // Delimiters as plain symbols
    {u"langle", 0x27E8, M, Atom::Open}, {u"rangle", 0x27E9, M, Atom::Close}, {u"lfloor", 0x230A, M, Atom::Open},
    {u"rfloor", 0x230B, M, Atom::Close}, {u"lceil", 0x2308, M, Atom::Open}, {u"rceil", 0x2309, M, Atom::Close},
    {u"lbrace", u'{', M, Atom::Open}, {u"rbrace", u'}', M, Atom::Close}, {u"{", u'{', M, Atom::Open},
    {u"}", u'}', M, Atom::Close}, {u"lvert", 0x2223, M, Atom::Open}, {u"rvert", 0x2223, M, Atom::Close},
    {u"lVert", 0x2225, M, Atom::Open}, {u"rVert", 0x2225, M, Atom::Close},
    // Escaped characters
    {u"%", u'%', M, Atom::Ord}, {u"$", u'$', M, Atom::Ord}, {u"#", u'#', M, Atom::Ord}, {u"&", u'&', M, Atom::Ord},
    {u"_", u'_', M, Atom::Ord}, {u"colon", u':', M, Atom::Punct},
};

// A big operator: its name, its character and whether it takes limits, which bigOperator() hands
// back through its out-parameter.
struct BigOp {
    const char16_t* name;
    char32_t code;
    bool limits;
};
// Sums, products and the big set operators take limits, and the integrals do not. bigOperator()
// scans this array from the start.
const BigOp kBigOps[] = {
    {u"sum", 0x2211, true}, {u"prod", 0x220F, true}, {u"coprod", 0x2210, true}, {u"int", 0x222B, false},
    {u"iint", 0x222C, false}, {u"iiint", 0x222D, false}, {u"oint", 0x222E, false}, {u"bigcup", 0x22C3, true},
    {u"bigcap", 0x22C2, true}, {u"bigvee", 0x22C1, true}, {u"bigwedge", 0x22C0, true},
    {u"bigoplus", 0x2A01, true}, {u"bigotimes", 0x2A02, true}, {u"bigodot", 0x2A00, true},
    {u"biguplus", 0x2A04, true}, {u"bigsqcup", 0x2A06, true}};

// A named operator has no character: its text is the name itself, or for four names a spaced form
// chosen in namedOperator().
struct NamedOp {
    const char16_t* name;
    bool limits;
};
// Functions such as sin never take limits; lim, max, det and the like do.
const NamedOp kNamedOps[] = {
    {u"sin", false}, {u"cos", false}, {u"tan", false}, {u"cot", false}, {u"sec", false}, {u"csc", false},
    {u"sinh", false}, {u"cosh", false}, {u"tanh", false}, {u"coth", false}, {u"arcsin", false},
    {u"arccos", false}, {u"arctan", false}, {u"log", false}, {u"ln", false}, {u"lg", false}, {u"exp", false},
    {u"arg", false}, {u"deg", false}, {u"dim", false}, {u"hom", false}, {u"ker", false}, {u"lim", true},
    {u"liminf", true}, {u"limsup", true}, {u"max", true}, {u"min", true}, {u"sup", true}, {u"inf", true},
    {u"det", true}, {u"gcd", true}, {u"Pr", true}, {u"argmax", true}, {u"argmin", true}};

// The table is built at the first call; a function-local static is initialised exactly once, even
// under concurrent first calls. Keys are views into the table's string literals, which have static
// storage and so outlive the hash.
const QHash<QStringView, Symbol>& symbolTable() {
    static const QHash<QStringView, Symbol> table = [] {
        QHash<QStringView, Symbol> t;
        for (const Entry& e : kSymbols) t.insert(QStringView(e.name), Symbol{e.code, e.font, e.atom});
        return t;
    }();
    return table;
}

}  // namespace

// Returns a pointer into the static hash, not a copy. It stays valid because the table never
// changes once built. Example: "leq" finds its row, while "Leq" gives null.
const Symbol* TexSymbols::command(QStringView name) {
    const auto& t = symbolTable();
    auto it = t.constFind(name);
    return it == t.cend() ? nullptr : &*it;
}

// Stops at the first match. `limits` must not be null, and it is written only on a match, so after
// a 0 result it still holds whatever the caller put there.
char32_t TexSymbols::bigOperator(QStringView name, bool* limits) {
    for (const BigOp& op : kBigOps)
        if (name == QStringView(op.name)) {
            *limits = op.limits;
            return op.code;
        }
    return 0;
}

// Same scan and same contract for `limits` as bigOperator(). The four run-together names get a
// space, so "argmax" gives "arg max"; any other match returns the name unchanged.
QString TexSymbols::namedOperator(QStringView name, bool* limits) {
    for (const NamedOp& op : kNamedOps)
        if (name == QStringView(op.name)) {
            *limits = op.limits;
            if (name == u"liminf") return u"lim inf"_s;
            if (name == u"limsup") return u"lim sup"_s;
            if (name == u"argmax") return u"arg max"_s;
            if (name == u"argmin") return u"arg min"_s;
            return name.toString();
        }
    return {};
}

// A bare one-character token is answered by the switch alone and never reaches the hash, so a bare
// "{" gives 0 while the command { gives '{'. Bare '<' and '>' give the same characters as langle
// and rangle, and bare '|' the same as vert; the command | matches Vert instead.
char32_t TexSymbols::delimiter(QStringView t, bool command) {
    if (t.size() == 1 && !command) {
        switch (t[0].unicode()) {
        case u'(': case u')': case u'[': case u']': case u'/': case u'|': case u'<': case u'>':
            return t[0] == u'<' ? 0x27E8 : t[0] == u'>' ? 0x27E9 : t[0] == u'|' ? 0x2223 : t[0].unicode();
        // The '.' token returns itself, a nonzero value, so callers can tell it apart from a token
        // that is no delimiter.
        case u'.': return u'.';
        default: return 0;
        }
    }
    // Built once on first use. Every command token, and every bare token longer than one
    // character, is looked up here, with 0 for a name not in the list.
    static const QHash<QStringView, char32_t> named = {
        {u"{", u'{'}, {u"}", u'}'}, {u"lbrace", u'{'}, {u"rbrace", u'}'}, {u"langle", 0x27E8},
        {u"rangle", 0x27E9}, {u"lfloor", 0x230A}, {u"rfloor", 0x230B}, {u"lceil", 0x2308}, {u"rceil", 0x2309},
        {u"vert", 0x2223}, {u"lvert", 0x2223}, {u"rvert", 0x2223}, {u"|", 0x2225}, {u"Vert", 0x2225},
        {u"lVert", 0x2225}, {u"rVert", 0x2225}, {u"backslash", u'\\'}, {u"lbrack", u'['}, {u"rbrack", u']'},
        {u"uparrow", 0x2191}, {u"downarrow", 0x2193}};
    return named.value(t, 0);
}

// Clears `stretchy` first, so the fixed accents return with it false. It is set true just before
// the two wide accents, which share characters with hat and tilde and differ only in the flag; an
// unknown name therefore returns 0 with `stretchy` left true.
char32_t TexSymbols::accent(QStringView name, bool* stretchy) {
    *stretchy = false;
    if (name == u"hat") return 0x2C6;
    if (name == u"bar") return 0x2C9;
    if (name == u"vec") return 0x20D7;
    if (name == u"dot") return 0x2D9;
    if (name == u"ddot") return 0xA8;
    if (name == u"tilde") return 0x2DC;
    if (name == u"acute") return 0x2CA;
    if (name == u"grave") return 0x2CB;
    if (name == u"breve") return 0x2D8;
    if (name == u"check") return 0x2C7;
    if (name == u"mathring") return 0x2DA;
    *stretchy = true;
    if (name == u"widehat") return 0x2C6;
    if (name == u"widetilde") return 0x2DC;
    return 0;
}

// '-' is replaced with 0x2212 and '*' with the character that ast draws, both as binary operators.
// 0x2212 and the other non-ASCII operators in the case lists get the same class when typed
// directly.
Symbol TexSymbols::character(char32_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return {c, FontId::MathItalic, Atom::Ord};
    switch (c) {
    case u'+': case u'*': return {c == u'*' ? char32_t(0x2217) : c, M, Atom::Bin};
    case u'-': return {0x2212, M, Atom::Bin};
    case u'=': case u'<': case u'>': case u':': return {c, M, Atom::Rel};
    case u'(': case u'[': return {c, M, Atom::Open};
    case u')': case u']': return {c, M, Atom::Close};
    case u',': case u';': return {c, M, Atom::Punct};
    case u'!': case u'?': return {c, M, Atom::Close};
    case 0x2212: case 0xB1: case 0xD7: case 0xF7: case 0x22C5: return {c, M, Atom::Bin};
    case 0x2264: case 0x2265: case 0x2260: case 0x2248: case 0x2261: case 0x2192: case 0x2208: return {c, M, Atom::Rel};
    default: break;
    }
    // Typed lower-case Greek in this range is italic, like the matching commands. A character that
    // matches no case, such as the 0x3F5 that epsilon draws, falls through to the upright Main
    // font.
    if (c >= 0x3B1 && c <= 0x3C9) return {c, FontId::MathItalic, Atom::Ord};
    return {c, M, Atom::Ord};
}

}  // namespace kit::tex
