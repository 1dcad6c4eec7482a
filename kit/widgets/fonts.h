// Fonts by family name with fallbacks: the first installed family draws, and characters it lacks
// come from the next ones (other scripts, colour emoji).
#pragma once

#include <QFont>
#include <QStringList>

namespace kit {

// A font of the families (in order of preference) at a size in logical pixels (fractions kept).
QFont font(const QStringList& families, double pixelSize, int weight = QFont::Normal);
bool hasFamily(const QString& family);
// The families of the list that are installed, in the same order.
QStringList installedFamilies(const QStringList& families);

}  // namespace kit
