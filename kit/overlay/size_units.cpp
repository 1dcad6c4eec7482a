/*
 * Turns percentages into pixel lengths measured against a reference widget's size.
 */
#include "kit/overlay/size_units.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace kit {
namespace {
QPointer<QWidget> g_reference;
}

void SizeUnits::setReference(QWidget* reference) { g_reference = reference; }

// Uses the reference widget's size, then the primary screen's available size, then a fixed
// 1024×900. For example, `sh(50)` with a 900-pixel-high reference gives 450.
QSize SizeUnits::referenceSize() {
    if (g_reference) return g_reference->size();
    if (QScreen* screen = QGuiApplication::primaryScreen()) return screen->availableSize();
    return QSize(1024, 900);
}

double SizeUnits::sh(double percent) { return referenceSize().height() * percent / 100.0; }
double SizeUnits::sw(double percent) { return referenceSize().width() * percent / 100.0; }

}  // namespace kit
