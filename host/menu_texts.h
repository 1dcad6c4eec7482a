// The texts of the main window's own menu in the interface languages. The application publishes the
// language it shows on the window (MainWindow::kInterfaceLanguage); the menu follows it.
#pragma once

#include <QString>

struct MenuTexts {
    QString file;  // the menu's title
    QString quit;  // its one entry
};

// The texts for a language code as the application writes it ("fr", "en_GB"); a region the table does
// not know falls back to its language, and an unknown language to English.
MenuTexts menuTextsFor(const QString& languageCode);
