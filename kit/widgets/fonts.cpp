#include "kit/widgets/fonts.h"

#include <QFontDatabase>

namespace kit {

QFont font(const QStringList& families, double pixelSize, int weight) {
    QFont f;
    f.setFamilies(families);
    // Logical pixels on a 96-dpi logical screen: points are three quarters of a pixel.
    f.setPointSizeF(pixelSize * 0.75);
    f.setWeight(QFont::Weight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

bool hasFamily(const QString& family) { return QFontDatabase::hasFamily(family); }

QStringList installedFamilies(const QStringList& families) {
    QStringList out;
    for (const QString& f : families) {
        if (hasFamily(f)) out << f;
    }
    return out;
}

}  // namespace kit
