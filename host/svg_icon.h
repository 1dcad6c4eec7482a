// Icons drawn from SVG files without loading Qt's SVG icon engine until a picture is really needed.
// That engine is a plugin: found by scanning the plugin folders, then loaded and relocated. Icons set
// up before the window shows (the program's own, the menu bar's "more" button) made every start pay
// for it, though they are drawn at sizes known ahead, late, or never.
#pragma once

#include <QIcon>
#include <QMap>
#include <QString>

namespace svg_icon {

// An icon of the SVG at `svgPath`, read at the first picture asked of it. `drawnAhead` maps square
// sizes in pixels to the very picture the SVG draws at that size, made when the program was built:
// resources of premultiplied ARGB32 pixels (host/icons/render_icon.cpp). The icon at such
// a size, in its normal look, is that picture, and the SVG is not read.
// Those sizes are what the icon offers (QIcon::availableSizes): an X11 window gives the window
// manager its icon at those. Every other size and look is drawn from the SVG, as QIcon(svgPath) draws it.
QIcon deferred(const QString& svgPath, const QMap<int, QString>& drawnAhead = {});

}  // namespace svg_icon
