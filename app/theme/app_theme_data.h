// One complete look of the application: colours of every role and the text font.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>

struct AppThemeData {
    bool dark = false;

    QColor primary;
    QColor onPrimary;
    // The primary colour where it is a text's or icon's colour on the look's own panels, and where it
    // fills a button under a white label: the brand blue itself wherever it reads at 4.5:1, a lighter
    // blue for text and a deeper one under white labels on the dark look, where it does not.
    QColor primaryText;
    QColor primaryFill;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;  // also body and display text
    QColor outline;    // also dividers
    QColor background;
    QColor onBackground;
    QColor scaffoldBackground;
    QColor primaryColor;  // the theme's own "primary colour" setting, apart from the scheme's primary
    QColor appBarBackground;
    QColor appBarForeground;
    QColor cardColor;
    QColor cardBorder;
    int cardRadius = 12;
    QColor bottomSheetBackground;  // invalid: left to the sheet
    QColor dragHandle;             // invalid: the default
    QColor fieldFill;
    QColor fieldHint;
    QColor fieldFocusBorder;
    QColor fieldErrorBorder;
    int fieldRadius = 12;

    QStringList fontFamilies;

    // A font of the theme's families at a size in logical pixels.
    QFont font(double pixelSize, int weight = QFont::Normal) const;
    // The widget palette that carries this look to every child.
    QPalette palette() const;
};
