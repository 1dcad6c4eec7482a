// The application's two looks, and the one in force: a single source that every screen, dialog, menu
// and pop-up reads, wherever it sits (a page not yet placed, a top-level pop-up, the host's window).
#pragma once

#include "app/theme/app_theme_data.h"

class QWidget;

class AppTheme {
public:
    static AppThemeData lightTheme();
    static AppThemeData darkTheme();

    // The look in force in the whole program (the light one until one is applied).
    static const AppThemeData& current();
    static bool isDark() { return current().dark; }
    // Puts theme in force: it becomes the application's palette, so that every window (the host's,
    // menus and pop-ups included) and every widget in it draws in it, and every widget is then told
    // with a palette change, also one whose style sheet or own palette keeps Qt from sending one.
    static void apply(const AppThemeData& theme);

    // Whether the desktop's own look is dark: its palette as it was before the program installed
    // its own, or as it set one since.
    static bool desktopIsDark();
    // Called when the application's palette changed: true when the change was the desktop's (not
    // one this program applied), which is then remembered as the desktop's palette.
    static bool takeDesktopPaletteChange();

    // The text families: an open sans family close to the design's, then fallbacks so that every
    // script of the supported languages and colour emoji are drawn.
    static QStringList fontFamilies();
    // The same, with the Han glyph forms of the language first (Chinese forms for "zh").
    static QStringList fontFamiliesFor(const QString& languageCode);

    static constexpr QRgb kBrandBlue = 0xFF327EFA;
};
