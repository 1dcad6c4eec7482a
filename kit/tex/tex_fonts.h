// The TeX math fonts (Debian's fonts-katex), loaded once: raw fonts for glyph-level layout and
// application fonts for text inside formulas.
#pragma once

#include <QHash>
#include <QRawFont>
#include <QString>

namespace kit::tex {

enum class FontId : quint8 {
    Main, MainBold, MainItalic, MainBoldItalic, MathItalic, MathBoldItalic, Ams, Caligraphic, Script, Fraktur,
    SansSerif, Typewriter, Size1, Size2, Size3, Size4, Count
};

class TexFonts {
public:
    static TexFonts& instance();

    // False when the font files are missing; formulas then show their source.
    bool available() const { return m_available; }
    // A raw font at a pixel size (cached; the returned reference stays valid).
    const QRawFont& font(FontId id, qreal pixelSize);
    // Family name registered with the font database (for text runs inside formulas).
    QString family(FontId id) const;
    static QString fontDirectory();

private:
    TexFonts();
    bool m_available = false;
    QRawFont m_base[int(FontId::Count)];
    QString m_families[int(FontId::Count)];
    QHash<quint64, QRawFont> m_sized;
};

}  // namespace kit::tex
