// Colours, fonts and spacing of the Markdown view; set from the application's theme.
#pragma once

#include <QColor>
#include <QFont>

namespace kit {

struct MarkdownStyle {
    QFont font;                       // body text
    QFont codeFont;                   // inline code and code blocks
    QColor text{0x0F, 0x13, 0x1A};
    QColor muted{0x6B, 0x72, 0x80};   // quotes, formulas that cannot be drawn
    QColor link{0x25, 0x63, 0xEB};
    int linkWeight = 600;
    QColor codeBackground{0xF1, 0xF5, 0xF9};
    QColor codeText{0x1F, 0x29, 0x37};
    QColor border{0xE2, 0xE8, 0xF0};  // table lines, rules, quote bar
    QColor tableHeaderBackground{0xF8, 0xFA, 0xFC};
    QColor selection{0x93, 0xC5, 0xFD};
    QColor selectionText{0x0F, 0x13, 0x1A};
    QColor placeholder{0xE5, 0xE7, 0xEB};   // picture boxes
    QColor error{0xEF, 0x44, 0x44};         // broken pictures
    qreal lineHeight = 1.4;                 // times the font's pixel size
    qreal paragraphSpacing = 0.6;           // in em, between blocks
    qreal mathScale = 1.15;                 // formula em relative to the text's

    static MarkdownStyle light();
    static MarkdownStyle dark();
};

}  // namespace kit
