// The application's two looks, and which one a widget is drawn in.
#pragma once

#include "app/theme/app_theme_data.h"

class QWidget;

class AppTheme {
public:
    static AppThemeData lightTheme();
    static AppThemeData darkTheme();

    // The look in force where widget sits: the root installs its theme as the palette, so every
    // widget below it (and a test's own top-level widget with that palette) knows its look.
    static AppThemeData of(const QWidget* widget);
    static bool isDark(const QWidget* widget);

    // The text families: an open sans family close to the design's, then fallbacks so that every
    // script of the supported languages and colour emoji are drawn.
    static QStringList fontFamilies();
    // The same, with the Han glyph forms of the language first (Chinese forms for "zh").
    static QStringList fontFamiliesFor(const QString& languageCode);

    static constexpr QRgb kBrandBlue = 0xFF327EFA;
};
