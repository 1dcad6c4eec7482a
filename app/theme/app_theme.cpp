/*
 * Defines the app's light and dark themes and installs the chosen one as the application palette.
 * apply() records the theme and converts it with AppThemeData::palette(). It saves the desktop's
 * own palette the first time, then sets the new one while an event filter notes which objects got
 * PaletteChange. Widgets the spread skipped receive the event directly. ThemeState keeps the
 * desktop palette, the palette handed over and the one Qt resolved. From these,
 * takeDesktopPaletteChange() tells a desktop change from the app's own, and desktopIsDark() can
 * still judge the desktop after its palette was replaced.
 */
#include "app/theme/app_theme.h"

#include "kit/widgets/fonts.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

namespace {
// fromRgba keeps the top byte as alpha, which the translucent fieldHint relies on.
QColor rgb(QRgb value) { return QColor::fromRgba(value); }

struct ThemeState {
    AppThemeData theme = AppTheme::lightTheme();
    std::optional<QPalette> desktop;  // the desktop's palette, once ours replaced it
    QPalette given;                     // ours, as applied
    std::optional<QPalette> installed;  // ours, as the application resolved it
    // True only while apply() sets the palette and flushes its events, so
    // takeDesktopPaletteChange() ignores the changes apply() causes itself.
    bool applying = false;
};

ThemeState& state() {
    static ThemeState s;
    return s;
}

// Which objects received a palette change while the application's new palette spread.
class PaletteChangesSeen : public QObject {
public:
    QSet<const QObject*> seen;
    // Always returns false, so watching never stops an event from being delivered.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) seen.insert(watched);
        return false;
    }
};
}  // namespace

QStringList AppTheme::fontFamilies() {
    return {QStringLiteral("Noto Sans"),          // Latin, Cyrillic and the extended Latin of the African languages
            QStringLiteral("Noto Sans Ethiopic"),  // Amharic, Tigrinya
            QStringLiteral("Noto Sans Arabic"),    // Arabic
            QStringLiteral("Noto Sans Armenian"),  // Armenian
            QStringLiteral("Noto Sans CJK JP"),    // Japanese, Chinese
            QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Color Emoji"),
            QStringLiteral("DejaVu Sans")};
}

QStringList AppTheme::fontFamiliesFor(const QString& languageCode) {
    QStringList families = fontFamilies();
    // Moves SC to JP's index, so Chinese text prefers the simplified-Chinese face. In the list
    // above, JP sits at 4 and SC at 5; after the move, SC is 4 and JP 5.
    if (languageCode == u"zh") families.move(families.indexOf(QStringLiteral("Noto Sans CJK SC")), families.indexOf(QStringLiteral("Noto Sans CJK JP")));
    return families;
}

AppThemeData AppTheme::darkTheme() {
    // Fields not set here keep AppThemeData's defaults.
    AppThemeData t;
    t.dark = true;
    t.primary = rgb(0xFF327EFA);
    t.onPrimary = rgb(0xFFFFFFFF);
    t.primaryText = rgb(0xFF5B9BFF);  // 5.3:1 on the selected tab's #1E293B, 7.3:1 on the page
    t.primaryFill = rgb(0xFF2563EB);  // white on it 5.2:1 (on #327EFA 3.8:1)
    t.secondary = rgb(0xFF1E293B);
    t.onSecondary = rgb(0xFFF1F5F9);
    t.error = rgb(0xFFDD3333);
    t.onError = rgb(0xFFFFFFFF);
    t.surface = rgb(0xFF020617);
    t.onSurface = rgb(0xFFF1F5F9);
    t.outline = rgb(0xFF1E293B);
    t.background = rgb(0xFF121212);
    t.onBackground = rgb(0xFFFFFFFF);
    t.scaffoldBackground = rgb(0xFF020617);
    t.primaryColor = rgb(0xFFF8FAFC);
    t.appBarBackground = rgb(0xFF020617);
    t.appBarForeground = rgb(0xFFF1F5F9);
    t.cardColor = rgb(0xFF0A0E1A);
    t.cardBorder = rgb(0xFF1E293B);
    t.dragHandle = rgb(0xFFFDFDFD);
    t.fieldFill = rgb(0xFF0A0E1A);
    t.fieldHint = rgb(0x62FFFFFF);
    t.fieldFocusBorder = rgb(0xFF327EFA);
    t.fieldErrorBorder = rgb(0xFFDD3333);
    t.fontFamilies = fontFamilies();
    return t;
}

AppThemeData AppTheme::lightTheme() {
    AppThemeData t;
    t.dark = false;
    t.primary = rgb(0xFF327EFA);
    t.onPrimary = rgb(0xFFFFFFFF);
    t.primaryText = rgb(0xFF327EFA);
    t.primaryFill = rgb(0xFF327EFA);
    t.secondary = rgb(0xFFF7F7F7);
    t.onSecondary = rgb(0xFF252525);
    t.error = rgb(0xFFDD3333);
    t.onError = rgb(0xFFFFFFFF);
    t.surface = rgb(0xFFFFFFFF);
    t.onSurface = rgb(0xFF252525);
    t.outline = rgb(0xFFEBEBEB);
    t.background = rgb(0xFFFFFFFF);
    t.onBackground = rgb(0xFF000000);
    t.scaffoldBackground = rgb(0xFFFFFFFF);
    t.primaryColor = rgb(0xFF343434);
    t.appBarBackground = rgb(0xFFFFFFFF);
    t.appBarForeground = rgb(0xFF252525);
    t.cardColor = rgb(0xFFFFFFFF);
    t.cardBorder = rgb(0xFFEBEBEB);
    t.bottomSheetBackground = rgb(0xFFFFFFFF);
    t.fieldFill = rgb(0xFFF7F7F7);
    t.fieldHint = rgb(0xFF9BBFF9);
    t.fieldFocusBorder = rgb(0xFF327EFA);
    t.fieldErrorBorder = rgb(0xFFDD3333);
    t.fontFamilies = fontFamilies();
    return t;
}

// The light theme until apply() records another.
const AppThemeData& AppTheme::current() { return state().theme; }

void AppTheme::apply(const AppThemeData& theme) {
    ThemeState& s = state();
    s.theme = theme;
    const QPalette palette = theme.palette();
    // Without a QApplication, only the theme is recorded and no palette is installed.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (s.installed && palette == s.given && QGuiApplication::palette() == *s.installed)
        return;  // the same look (a new language only): nothing to tell
    // Captured once, before the first replacement, so desktopIsDark() keeps judging the desktop's
    // colours.
    if (!s.desktop) s.desktop = QGuiApplication::palette();

    // Qt spreads the new palette from every window down, but leaves out widgets whose style sheet or
    // own palette hides the change: those are told here, after the spread, so that no widget keeps
    // the look it was made in.
    PaletteChangesSeen spread;
    qApp->installEventFilter(&spread);
    s.applying = true;
    QApplication::setPalette(palette);
    // Flushes the posted application palette change now, while the filter is installed and
    // applying is set, so the seen set is complete before the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    s.applying = false;
    qApp->removeEventFilter(&spread);
    s.given = palette;
    // Qt may resolve the palette differently from the one given. Comparing against this later
    // tells the app's own palette from a desktop change.
    s.installed = QGuiApplication::palette();

    // Held as QPointers because handling one widget's change can destroy others.
    QList<QPointer<QWidget>> untold;
    for (QWidget* w : QApplication::allWidgets())
        if (!spread.seen.contains(w)) untold.append(w);
    for (const QPointer<QWidget>& w : untold) {
        if (!w) continue;  // taken down by an earlier one's change
        QEvent change(QEvent::PaletteChange);
        QCoreApplication::sendEvent(w, &change);
    }
}

bool AppTheme::desktopIsDark() {
    const ThemeState& s = state();
    return (s.desktop ? *s.desktop : QGuiApplication::palette()).color(QPalette::Window).lightnessF() < 0.5;
}

// Returns true when the application palette is not the one apply() installed, meaning the desktop
// changed it. Before any apply(), every call returns true and the saved desktop palette is left
// unset.
bool AppTheme::takeDesktopPaletteChange() {
    ThemeState& s = state();
    if (s.applying) return false;
    const QPalette now = QGuiApplication::palette();
    if (s.installed && now == *s.installed) return false;
    if (s.installed) s.desktop = now;  // before ours, the application's palette is the desktop's anyway
    return true;
}

QFont AppThemeData::font(double pixelSize, int weight) const { return kit::font(fontFamilies, pixelSize, weight); }

// All three colour groups get the same roles. Then disabled text and window text are set to
// onSurface at 38% alpha.
QPalette AppThemeData::palette() const {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, scaffoldBackground);
        p.setColor(group, QPalette::WindowText, onSurface);
        p.setColor(group, QPalette::Base, fieldFill);
        p.setColor(group, QPalette::AlternateBase, secondary);
        p.setColor(group, QPalette::Text, onSurface);
        p.setColor(group, QPalette::PlaceholderText, fieldHint);
        p.setColor(group, QPalette::Button, secondary);
        p.setColor(group, QPalette::ButtonText, onSecondary);
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, onPrimary);
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::BrightText, onError);
        p.setColor(group, QPalette::ToolTipBase, secondary);
        p.setColor(group, QPalette::ToolTipText, onSecondary);
        p.setColor(group, QPalette::Mid, outline);
    }
    QColor disabledText = onSurface;
    disabledText.setAlphaF(0.38);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    return p;
}
