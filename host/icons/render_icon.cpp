// Draws the program's icon, an SVG, at the given sizes when the program is built. Each picture is drawn
// as Qt's SVG icon engine draws it (scaled to fit, on a transparent premultiplied ARGB32 image) and
// written as those very pixels, row after row, in this machine's byte order: the program shows the same
// picture without loading the SVG engine, nor decoding anything, at start.
// Usage: vornix_render_icon ICON.svg OUTDIR SIZE...   writes OUTDIR/vornix-SIZE.argb32 for each SIZE
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ICON.svg OUTDIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: cannot read the icon %s\n", argv[0], argv[1]);
        return 1;
    }
    // Each picture stands for the icon at a square size: the SVG's own picture there must fill it.
    if (renderer.defaultSize().width() != renderer.defaultSize().height()) {
        std::fprintf(stderr, "%s: the icon %s is not square\n", argv[0], argv[1]);
        return 1;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "%s: cannot create %s\n", argv[0], argv[2]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int side = QByteArray(argv[i]).toInt(&ok);
        if (!ok || side <= 0) {
            std::fprintf(stderr, "%s: %s is not a size\n", argv[0], argv[i]);
            return 2;
        }
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        const QString path = outDir + QStringLiteral("/vornix-%1.argb32").arg(side);
        QFile file(path);
        const qint64 bytes = qint64(image.sizeInBytes());
        if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(image.constBits()), bytes) != bytes
            || !file.flush()) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
