/*
 * Builds the two preset styles: light() sets a 15 px body font and the system fixed-width font at
 * 13 px for code, keeping the declared default colours; dark() starts from light() and replaces
 * only colours.
 */
#include "kit/markdown/markdown_style.h"

#include <QFontDatabase>

namespace kit {

MarkdownStyle MarkdownStyle::light() {
    MarkdownStyle s;
    s.font = QFont();
    s.font.setPixelSize(15);
    s.codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    s.codeFont.setPixelSize(13);
    return s;
}

MarkdownStyle MarkdownStyle::dark() {
    // Fonts, spacing, link weight and the error colour stay as light() leaves them.
    MarkdownStyle s = light();
    s.text = QColor(0xF1, 0xF5, 0xF9);
    s.muted = QColor(0x94, 0xA3, 0xB8);
    s.link = QColor(0x60, 0xA5, 0xFA);
    s.codeBackground = QColor(0x1E, 0x29, 0x3B);
    s.codeText = QColor(0xE2, 0xE8, 0xF0);
    s.border = QColor(0x33, 0x41, 0x55);
    s.tableHeaderBackground = QColor(0x1A, 0x23, 0x33);
    s.selection = QColor(0x1D, 0x4E, 0xD8);
    s.selectionText = QColor(0xFF, 0xFF, 0xFF);
    s.placeholder = QColor(0x1E, 0x29, 0x3B);
    return s;
}

}  // namespace kit
