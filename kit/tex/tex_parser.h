// Parses the source of a formula (without its \( \) or \[ \] delimiters) into nodes.
#pragma once

#include "kit/tex/tex_node.h"

#include <QString>
#include <stdexcept>

namespace kit::tex {

class TexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TexParser {
public:
    static constexpr int kMaxDepth = 40;
    static constexpr qsizetype kMaxLength = 8000;

    explicit TexParser(const QString& source) : m_src(source) {}
    // Throws TexError on an unknown command or malformed input.
    NodeList parse();

private:
    enum class Stop { End, Brace, Right, Ampersand, Newline, EndEnv };

    NodeList parseList(Stop* stoppedBy, bool inBraces);
    NodeList parseListItems(Stop* stoppedBy, bool inBraces);
    quint32 parseColour();                 // [model]{spec}
    void parseAtom(NodeList& out);
    NodeList parseArgument();              // {…} or one token
    QString parseRawGroup();               // {…} as raw text (for \text, \begin names)
    bool parseOptional(NodeList& out);     // […]
    void parseCommand(const QString& name, NodeList& out);
    char32_t parseDelimiter();
    void parseEnvironment(NodeList& out);
    void parseFontGroup(FontId font, NodeList& out);
    QString readCommandName();
    void skipSpaces();
    bool atEnd() const { return m_pos >= m_src.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_src[m_pos]; }
    [[noreturn]] void fail(const char* what) const;

    const QString m_src;
    qsizetype m_pos = 0;
    int m_depth = 0;
    FontId m_letterFont = FontId::MathItalic;  // font for Latin letters in the current group
    FontId m_digitFont = FontId::Main;
    bool m_fontOverride = false;
};

}  // namespace kit::tex
