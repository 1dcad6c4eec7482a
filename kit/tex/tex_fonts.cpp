/*
 * Builds one process-wide set of math fonts on first use. Each file from the font directory is
 * loaded as a raw font at pixel size 16. When a GUI application exists, the file is also
 * registered with the font database so text runs can name its family. Copies at other sizes are
 * made on demand and kept in a hash keyed by font and size.
 */
#include "kit/tex/tex_fonts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace kit::tex {
namespace {
// Indexed by FontId, so the order must match the enum, with one entry per id before Count.
const char16_t* const kFiles[int(FontId::Count)] = {
    u"KaTeX_Main-Regular.ttf", u"KaTeX_Main-Bold.ttf", u"KaTeX_Main-Italic.ttf", u"KaTeX_Main-BoldItalic.ttf",
    u"KaTeX_Math-Italic.ttf", u"KaTeX_Math-BoldItalic.ttf", u"KaTeX_AMS-Regular.ttf",
    u"KaTeX_Caligraphic-Regular.ttf", u"KaTeX_Script-Regular.ttf", u"KaTeX_Fraktur-Regular.ttf",
    u"KaTeX_SansSerif-Regular.ttf", u"KaTeX_Typewriter-Regular.ttf", u"KaTeX_Size1-Regular.ttf",
    u"KaTeX_Size2-Regular.ttf", u"KaTeX_Size3-Regular.ttf", u"KaTeX_Size4-Regular.ttf"};
}  // namespace

TexFonts& TexFonts::instance() {
    static TexFonts fonts;
    return fonts;
}

QString TexFonts::fontDirectory() {
    const QString env = qEnvironmentVariable("VORNIX_TEX_FONT_DIR");
    return env.isEmpty() ? u"/usr/share/fonts/truetype/katex"_s : env;
}

TexFonts::TexFonts() {
    const QDir dir(fontDirectory());
    // Starts true and is cleared by any unreadable or invalid file; loading goes on, so the other
    // fonts can still be used.
    m_available = true;
    for (int i = 0; i < int(FontId::Count); ++i) {
        QFile file(dir.filePath(QString::fromUtf16(kFiles[i])));
        if (!file.open(QIODevice::ReadOnly)) {
            m_available = false;
            continue;
        }
        const QByteArray data = file.readAll();
        m_base[i].loadFromData(data, 16, QFont::PreferDefaultHinting);
        if (!m_base[i].isValid()) m_available = false;
        // The font database needs a GUI application; without one, or when registration yields no
        // family, the raw font's own family name is used below.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            const int id = QFontDatabase::addApplicationFontFromData(data);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) m_families[i] = families.first();
        }
        if (m_families[i].isEmpty()) m_families[i] = m_base[i].familyName();
    }
}

const QRawFont& TexFonts::font(FontId id, qreal pixelSize) {
    // The id goes in the high 32 bits and the size, in 1/64 px, in the low bits; e.g. font 0 at 16
    // px gives key 1024.
    const quint64 key = (quint64(id) << 32) | quint32(qRound(pixelSize * 64));
    auto it = m_sized.find(key);
    if (it == m_sized.end()) {
        QRawFont f = m_base[int(id)];
        if (f.isValid()) f.setPixelSize(pixelSize);
        it = m_sized.insert(key, f);
    }
    return *it;
}

QString TexFonts::family(FontId id) const { return m_families[int(id)]; }

}  // namespace kit::tex
