// Feeds arbitrary bytes to the answer view (streamed in steps, then finished) or to the TeX
// engine. Nothing may crash, hang or assert; formulas that cannot be drawn must say so.
#include "kit/tex/tex_formula.h"
#include "utils/build_parsed_content.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the process ends with the fuzzer, and fonts outlive the application object.
    static auto* app = new QApplication(*argc, *argv);
    (void)app;
    kit::TexFormula::preloadFonts();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (mode & 1) {
        const kit::TexFormula f = kit::TexFormula::layout(text, mode & 2, 18);
        if (f.isValid()) {
            if (!(f.width() >= 0 && f.ascent() >= 0 && f.descent() >= 0)) __builtin_trap();
            QImage img(64, 64, QImage::Format_ARGB32);
            QPainter p(&img);
            f.paint(p, QPointF(2, 40), Qt::black);
        } else if (f.error().isEmpty()) {
            __builtin_trap();
        }
        return 0;
    }
    QFont font;
    font.setPixelSize(15);
    std::unique_ptr<ParsedContentView> view(buildParsedContent(QString(), font, Qt::black, mode & 2, true, {}, {}));
    const qsizetype step = 1 + (mode >> 4);
    for (qsizetype n = step; n < text.size() + step; n += step) {
        view->setAnswer(text.left(n), true);
        view->heightForWidth(300);
    }
    view->setAnswer(text, false);
    QImage img(320, 200, QImage::Format_ARGB32);
    view->resize(300, std::min(200, view->heightForWidth(300)));
    view->render(&img);
    return 0;
}
