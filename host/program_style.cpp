/*
 * A proxy over the application's current style that swaps in deferred SVG icons for the two
 * tool-bar extension buttons and passes every other standard icon to the base style.
 */
#include "host/program_style.h"

#include "host/svg_icon.h"

#include <QApplication>
#include <QIcon>
#include <QWidget>

ProgramStyle::ProgramStyle() : QProxyStyle(QApplication::style()->name()) {}

QIcon ProgramStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton: {
        // With no widget given, the application's layout direction picks the mirrored icon.
        const bool rightToLeft = widget ? widget->isRightToLeft() : QApplication::isRightToLeft();
        return svg_icon::deferred(rightToLeft ? QStringLiteral(":/host/menu-more-h-rtl.svg")
                                              : QStringLiteral(":/host/menu-more-h.svg"));
    }
    case SP_ToolBarVerticalExtensionButton:
        return svg_icon::deferred(QStringLiteral(":/host/menu-more-v.svg"));
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}
