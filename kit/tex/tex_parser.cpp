/*
 * Turns formula source into the node lists that TexLayout lays out, by recursive descent over the
 * string in m_src with the cursor m_pos. parse() calls parseList, which reads items through
 * parseAtom until a stop token. parseAtom and parseCommand handle single tokens and commands, and
 * pull in operands through parseArgument, parseRawGroup, parseOptional, parseDelimiter,
 * parseColour and parseEnvironment. Each list reports which token ended it through Stop, so the
 * caller (a brace group, \left, an environment, or the top level) decides whether that ending is
 * legal. Nesting is counted in m_depth, the letter and digit font state is saved and restored
 * around groups, and every error leaves as a TexError thrown from fail().
 */
#include "kit/tex/tex_parser.h"

#include "kit/tex/tex_symbols.h"

#include <QColor>

using namespace Qt::StringLiterals;

namespace kit::tex {
namespace {

// Counts one level of nesting while a recursive parse call runs. The constructor throws once
// kMaxDepth is passed, and the destructor gives the level back on a normal return and also when a
// deeper call throws.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) {
        if (++depth > TexParser::kMaxDepth) throw TexError("formula nested too deeply");
    }
    ~DepthGuard() { --depth; }
};

// italicLetter follows from the font alone, so only letters set in MathItalic or MathBoldItalic
// get italic correction before scripts in layout.
Node glyph(char32_t code, FontId font, Atom atom) {
    Node n;
    n.kind = Node::Kind::Glyph;
    n.code = code;
    n.font = font;
    n.atom = atom;
    n.italicLetter = font == FontId::MathItalic || font == FontId::MathBoldItalic;
    return n;
}

// The width is in mu and may be negative, as for \! (-3).
Node space(qreal mu) {
    Node n;
    n.kind = Node::Kind::Space;
    n.number = mu;
    return n;
}

// Reads one code point and advances pos past it: two QChars for a valid surrogate pair, otherwise
// one, so an unpaired surrogate comes back as its own value.
char32_t readCodePoint(const QString& s, qsizetype& pos) {
    const QChar c = s[pos++];
    if (c.isHighSurrogate() && pos < s.size() && s[pos].isLowSurrogate())
        return QChar::surrogateToUcs4(c, s[pos++]);
    return c.unicode();
}

}  // namespace

// Never returns; every parse error goes through here as a TexError carrying the message.
void TexParser::fail(const char* what) const { throw TexError(what); }

// The length limit is checked before any parsing. The top level is read with inBraces false, so a
// '}' already fails inside parseListItems; an '&', \\, \right or \end that stops it is rejected
// here.
NodeList TexParser::parse() {
    if (m_src.size() > kMaxLength) fail("formula too long");
    Stop stop;
    NodeList list = parseList(&stop, false);
    if (stop != Stop::End) fail("unexpected closing token");
    return list;
}

void TexParser::skipSpaces() {
    while (!atEnd() && peek().isSpace()) ++m_pos;
}

// An ASCII letter run forms the name, so "\alpha2" gives "alpha" and leaves "2". Any other
// character, including a non-ASCII letter, is a one-character name, so "\," gives "," and "\\"
// gives "\".
QString TexParser::readCommandName() {
    // At the character after the backslash.
    if (atEnd()) fail("lone backslash");
    const qsizetype start = m_pos;
    if (m_src[m_pos].isLetter() && m_src[m_pos].unicode() < 128) {
        while (!atEnd() && m_src[m_pos].unicode() < 128 && m_src[m_pos].isLetter()) ++m_pos;
    } else {
        ++m_pos;
    }
    return m_src.mid(start, m_pos - start);
}

// A colour switch (\color{red} without a braced argument) colours the rest of its list. It is
// parsed as an empty marker node and resolved here, once the list is complete: the last switch
// first, so that a later switch wins over an earlier one for what follows it.
NodeList TexParser::parseList(Stop* stoppedBy, bool inBraces) {
    NodeList out = parseListItems(stoppedBy, inBraces);
    for (size_t i = out.size(); i-- > 0;) {
        if (out[i].kind != Node::Kind::ColourSwitch) continue;
        const quint32 colour = out[i].colour;
        // For "\color{red} a \color{blue} b", the blue switch is met first and colours b; the red
        // switch then colours only a, because b already has a nonzero colour. Nodes coloured by
        // \textcolor are skipped the same way.
        for (size_t j = i + 1; j < out.size(); ++j)
            if (!out[j].colour) out[j].colour = colour;
        // Erasing while walking backwards leaves the indices of the nodes still to visit
        // unchanged.
        out.erase(out.begin() + qsizetype(i));
    }
    return out;
}

// Reads items until a stop token and records which one in *stoppedBy. '}', '&', \right and the row
// breaks are consumed. \end is not consumed, and neither is the delimiter after \right, which the
// caller reads. The end of input is legal only outside braces, and '}' only inside them.
NodeList TexParser::parseListItems(Stop* stoppedBy, bool inBraces) {
    DepthGuard guard(m_depth);
    NodeList out;
    for (;;) {
        skipSpaces();
        if (atEnd()) {
            if (inBraces) fail("missing closing brace");
            *stoppedBy = Stop::End;
            return out;
        }
        const QChar c = peek();
        if (c == u'}') {
            if (!inBraces) fail("unbalanced closing brace");
            ++m_pos;
            *stoppedBy = Stop::Brace;
            return out;
        }
        if (c == u'&') {
            ++m_pos;
            *stoppedBy = Stop::Ampersand;
            return out;
        }
        if (c == u'\\') {
            // Commands that do not stop the list are rewound to the backslash so that parseAtom
            // reads them whole.
            const qsizetype save = m_pos;
            ++m_pos;
            const QString name = readCommandName();
            if (name == u"right") {
                *stoppedBy = Stop::Right;
                return out;
            }
            if (name == u"\\" || name == u"cr" || name == u"newline") {
                // An optional [length] after \\ is skipped.
                skipSpaces();
                if (peek() == u'[') {
                    // The optional length runs to the next ']' and is dropped without being
                    // parsed.
                    const qsizetype close = m_src.indexOf(u']', m_pos);
                    if (close < 0) fail("missing ]");
                    m_pos = close + 1;
                }
                *stoppedBy = Stop::Newline;
                return out;
            }
            if (name == u"end") {
                // Rewound to the backslash: parseEnvironment skips the four characters of "\end"
                // itself before it checks the name.
                m_pos = save;
                *stoppedBy = Stop::EndEnv;
                return out;
            }
            m_pos = save;
        }
        parseAtom(out);
    }
}

void TexParser::parseAtom(NodeList& out) {
    const QChar c = peek();
    if (c == u'^' || c == u'_') {
        // Scripts attach to the previous node; with none, to an empty base.
        Node s;
        s.kind = Node::Kind::Scripts;
        // Spaces, style changes and colour switches cannot carry scripts, so a script after one of
        // them gets an empty base. A preceding Scripts node is reopened, so x^a_b and x_b^a both
        // fill the one node.
        if (!out.empty() && out.back().kind != Node::Kind::Space && out.back().kind != Node::Kind::StyleChange &&
            out.back().kind != Node::Kind::ColourSwitch) {
            if (out.back().kind == Node::Kind::Scripts) {
                s = std::move(out.back());
            } else {
                s.body.push_back(std::move(out.back()));
            }
            out.pop_back();
        }
        // Consecutive scripts are read in one pass, with spaces skipped between them. A slot
        // filled twice, as in x^a^b, fails.
        while (!atEnd() && (peek() == u'^' || peek() == u'_')) {
            const bool sup = peek() == u'^';
            ++m_pos;
            NodeList arg = parseArgument();
            NodeList& slot = sup ? s.second : s.third;
            if (!slot.empty()) fail("double script");
            // An empty argument such as x^{} becomes an empty Group. The slot then counts as
            // filled for the double-script check, and layout still receives a node.
            if (arg.empty()) {
                Node g;
                g.kind = Node::Kind::Group;
                arg.push_back(g);
            }
            slot = std::move(arg);
            skipSpaces();
        }
        out.push_back(std::move(s));
        return;
    }
    // Unlike ^, a prime takes any previous node as its base. Each consecutive ' adds one U+2032,
    // so f'' gives Scripts{body f, second [′, ′]}.
    if (c == u'\'') {
        // Primes are superscripts.
        Node prime = glyph(0x2032, FontId::Main, Atom::Ord);
        Node s;
        s.kind = Node::Kind::Scripts;
        if (!out.empty()) {
            s.body.push_back(std::move(out.back()));
            out.pop_back();
        }
        while (peek() == u'\'') {
            ++m_pos;
            s.second.push_back(prime);
        }
        out.push_back(std::move(s));
        return;
    }
    if (c == u'{') {
        ++m_pos;
        Stop stop;
        // The font state is saved here and restored after the group, so a change made inside
        // cannot reach what follows the closing brace.
        const FontId letters = m_letterFont, digits = m_digitFont;
        Node g;
        g.kind = Node::Kind::Group;
        g.body = parseList(&stop, true);
        m_letterFont = letters;
        m_digitFont = digits;
        out.push_back(std::move(g));
        return;
    }
    if (c == u'\\') {
        ++m_pos;
        parseCommand(readCommandName(), out);
        return;
    }
    if (c == u'~') {
        ++m_pos;
        out.push_back(space(6));
        return;
    }
    // These characters are rejected outright instead of being drawn as glyphs.
    if (c == u'#' || c == u'%' || c == u'$') fail("character not allowed in math");
    const char32_t code = readCodePoint(m_src, m_pos);
    Symbol sym = TexSymbols::character(code);
    // Under a font command, letters whose default font is math italic take the override font.
    // Lowercase Greek (U+03B1 to U+03C9) stays italic unless the override is bold italic, so
    // \mathrm{x\alpha} sets x upright and keeps α italic.
    if (sym.font == FontId::MathItalic && m_fontOverride) {
        const bool greek = code >= 0x3B1 && code <= 0x3C9;
        if (!greek || m_letterFont == FontId::MathBoldItalic) sym.font = m_letterFont;
    }
    // Digits always take m_digitFont, with or without an override.
    if (code >= u'0' && code <= u'9') sym.font = m_digitFont;
    out.push_back(glyph(sym.code, sym.font, sym.atom));
}

// A braced argument is read as a full list. Otherwise exactly one atom is taken, so \frac12 gives
// body "1" and second "2".
NodeList TexParser::parseArgument() {
    skipSpaces();
    if (atEnd()) fail("missing argument");
    NodeList out;
    const QChar c = peek();
    if (c == u'{') {
        ++m_pos;
        Stop stop;
        out = parseList(&stop, true);
        return out;
    }
    // These tokens end a list or start scripts, so they cannot stand as a one-atom argument.
    if (c == u'}' || c == u'&' || c == u'^' || c == u'_') fail("missing argument");
    DepthGuard guard(m_depth);
    parseAtom(out);
    return out;
}

QString TexParser::parseRawGroup() {
    skipSpaces();
    if (peek() != u'{') fail("expected {");
    ++m_pos;
    int level = 1;
    QString out;
    while (!atEnd()) {
        const QChar c = m_src[m_pos++];
        if (c == u'\\' && !atEnd()) {
            const QChar n = m_src[m_pos];
            if (n == u'{' || n == u'}' || n == u'$' || n == u'%' || n == u'&' || n == u'#' || n == u'_') {
                out += n;
                ++m_pos;
                continue;
            }
            if (n == u'\\') {
                out += u' ';
                ++m_pos;
                continue;
            }
        }
        if (c == u'{') ++level;
        if (c == u'}' && --level == 0) return out;
        out += c;
    }
    fail("missing closing brace");
}

// Returns false without consuming anything when no '[' follows. The bracket text, up to the first
// ']', is parsed by a separate parser that starts at the current depth, so \sqrt[3]{x} puts "3" in
// second.
bool TexParser::parseOptional(NodeList& out) {
    skipSpaces();
    if (peek() != u'[') return false;
    ++m_pos;
    const qsizetype close = m_src.indexOf(u']', m_pos);
    if (close < 0) fail("missing ]");
    TexParser inner(m_src.mid(m_pos, close - m_pos));
    inner.m_depth = m_depth;
    out = inner.parse();
    m_pos = close + 1;
    return true;
}

// The token is a command name after a backslash or else one character. A zero result from the
// lookup means it is not a delimiter, and '.' becomes 0, Node's value for no delimiter.
char32_t TexParser::parseDelimiter() {
    skipSpaces();
    if (atEnd()) fail("missing delimiter");
    QString token;
    const bool command = peek() == u'\\';
    if (command) {
        ++m_pos;
        token = readCommandName();
    } else {
        token = QString(m_src[m_pos++]);
    }
    const char32_t d = TexSymbols::delimiter(token, command);
    if (!d) fail("not a delimiter");
    return d == u'.' ? 0 : d;
}

void TexParser::parseFontGroup(FontId font, NodeList& out) {
    const FontId letters = m_letterFont, digits = m_digitFont;
    const bool override = m_fontOverride;
    m_letterFont = font;
    // Digits follow the font where it has them. Bold italic maps to MainBold, and fonts used only
    // for letters map to Main, so \mathbb{R2} draws R in Ams and 2 in Main.
    m_digitFont = font == FontId::MathBoldItalic ? FontId::MainBold
                  : (font == FontId::Ams || font == FontId::Caligraphic || font == FontId::Script ||
                     font == FontId::MathItalic || font == FontId::MainItalic)
                      ? FontId::Main
                      : font;
    m_fontOverride = true;
    Node g;
    g.kind = Node::Kind::Group;
    g.body = parseArgument();
    m_letterFont = letters;
    m_digitFont = digits;
    // The previous override flag is restored as well, so nested font commands give back the outer
    // setting.
    m_fontOverride = override;
    out.push_back(std::move(g));
}

void TexParser::parseCommand(const QString& name, NodeList& out) {
    DepthGuard guard(m_depth);
    if (const Symbol* s = TexSymbols::command(name)) {
        FontId font = s->font;
        // Symbol commands follow bold overrides: upright Main symbols become MainBold under
        // \mathbf, and math italic ones become bold italic under \boldsymbol or \bm.
        if (m_fontOverride && m_letterFont == FontId::MainBold && font == FontId::Main) font = FontId::MainBold;
        if (m_fontOverride && m_letterFont == FontId::MathBoldItalic && font == FontId::MathItalic)
            font = FontId::MathBoldItalic;
        out.push_back(glyph(s->code, font, s->atom));
        return;
    }
    bool limits = false;
    if (const char32_t op = TexSymbols::bigOperator(name, &limits)) {
        Node n;
        n.kind = Node::Kind::BigOp;
        n.atom = Atom::Op;
        n.code = op;
        // A nonzero code means a big operator. The lookup's limits flag picks Auto, which leaves
        // the choice to layout, or Never.
        n.limits = limits ? Limits::Auto : Limits::Never;
        out.push_back(std::move(n));
        return;
    }
    const QString opName = TexSymbols::namedOperator(name, &limits);
    if (!opName.isEmpty()) {
        Node n;
        n.kind = Node::Kind::NamedOp;
        n.atom = Atom::Op;
        n.text = opName;
        n.limits = limits ? Limits::Auto : Limits::Never;
        out.push_back(std::move(n));
        return;
    }
    // These only modify the node just before them, which must be a big or named operator.
    if (name == u"limits" || name == u"nolimits") {
        Node* target = out.empty() ? nullptr : &out.back();
        if (!target || (target->kind != Node::Kind::BigOp && target->kind != Node::Kind::NamedOp))
            fail("\\limits without an operator");
        target->limits = name == u"limits" ? Limits::Always : Limits::Never;
        return;
    }
    if (name == u"frac" || name == u"dfrac" || name == u"tfrac" || name == u"binom" || name == u"dbinom" ||
        name == u"tbinom" || name == u"cfrac") {
        Node n;
        n.kind = Node::Kind::Frac;
        n.atom = Atom::Ord;
        n.body = parseArgument();
        n.second = parseArgument();
        // The binom variants drop the bar, take parentheses and become Inner atoms.
        if (name.endsWith(u"binom"_s)) {
            n.hasBar = false;
            n.left = u'(';
            n.right = u')';
            n.atom = Atom::Inner;
        }
        // The 'd' prefix and \cfrac force display style and the 't' prefix forces text style.
        // \frac and \binom leave hasStyle false and follow the surrounding style.
        if (name.startsWith(u'd') || name == u"cfrac") {
            n.hasStyle = true;
            n.style = MathStyle::Display;
        } else if (name.startsWith(u't')) {
            n.hasStyle = true;
            n.style = MathStyle::Text;
        }
        out.push_back(std::move(n));
        return;
    }
    if (name == u"sqrt") {
        Node n;
        n.kind = Node::Kind::Sqrt;
        parseOptional(n.second);
        n.body = parseArgument();
        out.push_back(std::move(n));
        return;
    }
    if (name == u"left") {
        Node n;
        n.kind = Node::Kind::LeftRight;
        n.atom = Atom::Inner;
        n.left = parseDelimiter();
        Stop stop;
        n.body = parseList(&stop, false);
        if (stop != Stop::Right) fail("\\left without \\right");
        n.right = parseDelimiter();
        out.push_back(std::move(n));
        return;
    }
    if (name == u"right") fail("\\right without \\left");
    if (name == u"middle") {
        const char32_t d = parseDelimiter();
        // \middle gives a Rel glyph of normal size; "\middle." gives a space character.
        out.push_back(glyph(d ? d : u' ', FontId::Main, Atom::Rel));
        return;
    }
    static const QStringList bigSizes = {u"big"_s, u"Big"_s, u"bigg"_s, u"Bigg"_s};
    for (int level = 0; level < 4; ++level) {
        const QString& base = bigSizes[level];
        // Levels 0 to 3 give size numbers 1 to 4. The suffix 'l' or 'r' makes an Open or Close
        // atom; bare names and the 'm' suffix make Ord. With a '.' delimiter nothing is added.
        if (name == base || name == base + u'l' || name == base + u'r' || name == base + u'm') {
            Node n;
            n.kind = Node::Kind::SizedDelim;
            n.code = parseDelimiter();
            n.number = level + 1;
            n.atom = name.endsWith(u'l') ? Atom::Open : name.endsWith(u'r') ? Atom::Close : Atom::Ord;
            if (n.code) out.push_back(std::move(n));
            return;
        }
    }
    bool stretchy = false;
    if (const char32_t acc = TexSymbols::accent(name, &stretchy)) {
        Node n;
        n.kind = Node::Kind::Accent;
        n.code = acc;
        // The stretchy flag from the accent table is kept in hasBar.
        n.hasBar = stretchy;
        n.body = parseArgument();
        out.push_back(std::move(n));
        return;
    }
    if (name == u"color" || name == u"textcolor") {
        // \textcolor{c}{x} and \color{c}{x} colour x; \color{c} alone colours the rest of its group.
        const quint32 colour = parseColour();
        skipSpaces();
        // Without a following brace, \color becomes a marker node that parseList turns into
        // colours for the rest of the list.
        if (name == u"color" && peek() != u'{') {
            Node n;
            n.kind = Node::Kind::ColourSwitch;
            n.colour = colour;
            out.push_back(std::move(n));
            return;
        }
        NodeList body = parseArgument();
        if (body.size() == 1) {
            // One atom keeps its class (a coloured = is still a relation).
            if (!body.front().colour) body.front().colour = colour;
            out.push_back(std::move(body.front()));
        } else {
            Node g;
            g.kind = Node::Kind::Group;
            g.colour = colour;
            g.body = std::move(body);
            out.push_back(std::move(g));
        }
        return;
    }
    if (name == u"overbrace" || name == u"underbrace") {
        Node n;
        n.kind = Node::Kind::Brace;
        // Over or under is kept in hasBar. A following ^ or _ then takes this node as its base
        // through parseAtom.
        n.hasBar = name == u"overbrace";
        n.body = parseArgument();
        out.push_back(std::move(n));
        return;
    }
    if (name == u"overline" || name == u"underline") {
        Node n;
        n.kind = name == u"overline" ? Node::Kind::Overline : Node::Kind::Underline;
        n.body = parseArgument();
        out.push_back(std::move(n));
        return;
    }
    if (name == u"text" || name == u"textrm" || name == u"textnormal" || name == u"mbox" || name == u"textbf" ||
        name == u"textit" || name == u"textsf" || name == u"texttt" || name == u"operatorname") {
        Node n;
        n.kind = Node::Kind::Text;
        // These read raw text rather than math. \operatorname keeps that text but becomes a
        // NamedOp set in Main, with limits Never.
        n.text = parseRawGroup();
        n.font = name == u"textbf" ? FontId::MainBold
                 : name == u"textit" ? FontId::MainItalic
                 : name == u"textsf" ? FontId::SansSerif
                 : name == u"texttt" ? FontId::Typewriter
                                      : FontId::Main;
        if (name == u"operatorname") {
            n.kind = Node::Kind::NamedOp;
            n.atom = Atom::Op;
            n.limits = Limits::Never;
        }
        out.push_back(std::move(n));
        return;
    }
    static const QHash<QString, FontId> fonts = {
        {u"mathrm"_s, FontId::Main},         {u"mathbf"_s, FontId::MainBold},
        {u"mathit"_s, FontId::MainItalic},   {u"mathbb"_s, FontId::Ams},
        {u"mathcal"_s, FontId::Caligraphic}, {u"mathscr"_s, FontId::Script},
        {u"mathfrak"_s, FontId::Fraktur},    {u"mathsf"_s, FontId::SansSerif},
        {u"mathtt"_s, FontId::Typewriter},   {u"boldsymbol"_s, FontId::MathBoldItalic},
        {u"bm"_s, FontId::MathBoldItalic},   {u"mathnormal"_s, FontId::MathItalic}};
    // The font commands set only the font state and wrap their argument in a Group, through
    // parseFontGroup.
    if (auto it = fonts.constFind(name); it != fonts.cend()) {
        parseFontGroup(*it, out);
        return;
    }
    static const QHash<QString, qreal> spaces = {
        {u","_s, 3},     {u"thinspace"_s, 3}, {u":"_s, 4},  {u">"_s, 4},        {u"medspace"_s, 4},
        {u";"_s, 5},     {u"thickspace"_s, 5}, {u"!"_s, -3}, {u"negthinspace"_s, -3},
        {u"quad"_s, 18}, {u"qquad"_s, 36},    {u" "_s, 6},  {u"enspace"_s, 9}};
    // Widths are in mu: 18 mu, \quad, is one em, and \! and \negthinspace are -3.
    if (auto it = spaces.constFind(name); it != spaces.cend()) {
        out.push_back(space(*it));
        return;
    }
    if (name == u"displaystyle" || name == u"textstyle" || name == u"scriptstyle" || name == u"scriptscriptstyle") {
        Node n;
        n.kind = Node::Kind::StyleChange;
        // The style change is a marker node in the list, not a wrapper around what follows.
        n.style = name == u"displaystyle" ? MathStyle::Display
                  : name == u"textstyle"  ? MathStyle::Text
                  : name == u"scriptstyle" ? MathStyle::Script
                                           : MathStyle::ScriptScript;
        out.push_back(std::move(n));
        return;
    }
    if (name == u"not") {
        Node n;
        n.kind = Node::Kind::Not;
        n.atom = Atom::Rel;
        skipSpaces();
        if (atEnd()) fail("\\not without a symbol");
        // Takes exactly the next atom, not an argument, so "\not=" negates '=' and "\not{=}"
        // negates a group.
        parseAtom(n.body);
        out.push_back(std::move(n));
        return;
    }
    if (name == u"begin") {
        parseEnvironment(out);
        return;
    }
    if (name == u"mathbin" || name == u"mathrel" || name == u"mathop" || name == u"mathord" ||
        name == u"mathopen" || name == u"mathclose" || name == u"mathpunct") {
        Node g;
        g.kind = Node::Kind::Group;
        g.body = parseArgument();
        // The argument is wrapped in a Group that carries the requested class; \mathord falls
        // through to Ord.
        g.atom = name == u"mathbin" ? Atom::Bin
                 : name == u"mathrel" ? Atom::Rel
                 : name == u"mathop" ? Atom::Op
                 : name == u"mathopen" ? Atom::Open
                 : name == u"mathclose" ? Atom::Close
                 : name == u"mathpunct" ? Atom::Punct
                                         : Atom::Ord;
        out.push_back(std::move(g));
        return;
    }
    fail("unknown command");
}

// Reads an optional [model] and then the raw braced spec. With no model, "red!40" mixes 40% red
// with 60% white, giving the channels 1, 0.6 and 0.6, and "red!40!blue" mixes 40% red with 60%
// blue.
quint32 TexParser::parseColour() {
    QString model;
    skipSpaces();
    if (peek() == u'[') {
        const qsizetype close = m_src.indexOf(u']', m_pos);
        if (close < 0) fail("missing ]");
        model = m_src.mid(m_pos + 1, close - m_pos - 1).trimmed();
        m_pos = close + 1;
    }
    const QString spec = parseRawGroup().trimmed();
    QColor c;
    // Splits the spec on commas and requires each value to lie in [0, scale], then scales it to
    // 0..1. With RGB, {255,128,0} gives about 1, 0.502 and 0.
    auto channels = [&](qreal scale) {
        const QStringList parts = spec.split(u',');
        QList<qreal> v;
        for (const QString& part : parts) {
            bool ok = false;
            const qreal x = part.trimmed().toDouble(&ok);
            if (!ok || x < 0 || x > scale) fail("bad colour");
            v.append(x / scale);
        }
        return v;
    };
    if (model.isEmpty()) {
        // A CSS name or #hex, optionally mixed with white or a second colour: red!40, red!40!blue.
        const QStringList parts = spec.split(u'!');
        // At most two '!' are allowed: a colour, a percentage and an optional second colour.
        if (parts.size() > 3) fail("bad colour");
        c = QColor(parts[0].trimmed());
        // A bare six-character hex such as "ff8800" is accepted when QColor rejects it as a name.
        if (!c.isValid() && parts[0].size() == 6) c = QColor(u'#' + parts[0]);
        if (c.isValid() && parts.size() > 1) {
            bool ok = false;
            const qreal pct = parts[1].trimmed().toDouble(&ok);
            if (!ok || pct < 0 || pct > 100) fail("bad colour");
            const QColor other = parts.size() == 3 ? QColor(parts[2].trimmed()) : QColor(Qt::white);
            if (!other.isValid()) fail("unknown colour");
            const qreal t = pct / 100;
            c = QColor::fromRgbF(float(c.redF() * t + other.redF() * (1 - t)),
                                 float(c.greenF() * t + other.greenF() * (1 - t)),
                                 float(c.blueF() * t + other.blueF() * (1 - t)));
        }
    } else if (model == u"HTML") {
        // HTML needs exactly six characters; anything else leaves c invalid and fails below.
        if (spec.size() == 6) c = QColor(u'#' + spec);
    } else if (model == u"rgb" || model == u"RGB") {
        const QList<qreal> v = channels(model == u"rgb" ? 1.0 : 255.0);
        if (v.size() == 3) c = QColor::fromRgbF(float(v[0]), float(v[1]), float(v[2]));
    } else if (model == u"gray") {
        const QList<qreal> v = channels(1.0);
        if (v.size() == 1) c = QColor::fromRgbF(float(v[0]), float(v[0]), float(v[0]));
    } else {
        fail("unknown colour model");
    }
    // The rgb and gray models also end here when the number of values is wrong.
    if (!c.isValid()) fail("unknown colour");
    // 0 means "no colour of its own": a fully transparent colour draws nothing either way.
    return c.alpha() == 0 ? 0x00000001u : c.rgba();
}

void TexParser::parseEnvironment(NodeList& out) {
    const QString env = parseRawGroup().trimmed();
    Node n;
    n.kind = Node::Kind::Array;
    n.atom = Atom::Inner;
    if (env == u"matrix" || env == u"smallmatrix") {
    } else if (env == u"pmatrix") {
        n.left = u'(', n.right = u')';
    } else if (env == u"bmatrix") {
        n.left = u'[', n.right = u']';
    } else if (env == u"Bmatrix") {
        n.left = u'{', n.right = u'}';
    } else if (env == u"vmatrix") {
        n.left = n.right = 0x2223;
    } else if (env == u"Vmatrix") {
        n.left = n.right = 0x2225;
    } else if (env == u"cases") {
        n.arrayKind = Node::ArrayKind::Cases;
        n.left = u'{';
        n.columns = u"ll"_s;
    } else if (env == u"aligned" || env == u"align" || env == u"align*" || env == u"split" ||
               env == u"gathered" || env == u"alignat" || env == u"alignat*") {
        n.arrayKind = Node::ArrayKind::Aligned;
        if (env == u"gathered") n.columns = u"c"_s;
    } else if (env == u"array") {
        // Vertical rules and spaces are dropped from the spec; any letter other than l, c or r
        // fails.
        n.columns = parseRawGroup().remove(u'|').remove(u' ');
        for (QChar c : n.columns)
            if (c != u'l' && c != u'c' && c != u'r') fail("unsupported array column");
    } else {
        fail("unknown environment");
    }
    std::vector<NodeList> row;
    for (;;) {
        Stop stop;
        row.push_back(parseList(&stop, false));
        if (stop == Stop::Ampersand) continue;
        n.cells.push_back(std::move(row));
        row.clear();
        // The cap counts rows and is checked after each one; cells within a row are not counted
        // here.
        if (n.cells.size() > 200) fail("array too large");
        if (stop == Stop::Newline) continue;
        if (stop != Stop::EndEnv) fail("environment not closed");
        // Skips "\end", which parseListItems left unconsumed, and then requires the same name that
        // \begin gave.
        m_pos += 4;  // \end
        if (parseRawGroup().trimmed() != env) fail("mismatched \\end");
        break;
    }
    // A trailing \\ leaves one empty row behind.
    if (n.cells.size() > 1 && n.cells.back().size() == 1 && n.cells.back()[0].empty()) n.cells.pop_back();
    out.push_back(std::move(n));
}

}  // namespace kit::tex
