// Small pieces the settings pages share: the switch, the loading cover and the text styles.
#pragma once

#include "kit/widgets/shimmer.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>

inline constexpr QRgb kSettingsPrimary = 0xFF327EFA;

class AppLocalizations;
class QPushButton;
class QToolButton;
// The text table in force (also for a widget not yet placed, whose context is still null).
const AppLocalizations& settingsTexts(const QWidget* context);

QFont settingsFont(int pixelSize, int weight = 400);
QLabel* settingsLabel(const QString& text, int pixelSize, int weight, QWidget* parent = nullptr);

// Over every control inside root that would step its value under the mouse wheel (drop-downs, spin
// boxes, sliders), the wheel scrolls the page around it instead: a value changes only when the user
// picks one, never while they scroll past it.
void settingsWheelScrollsPage(QWidget* root);

// Fills page with a frameless vertical scroll area and returns the transparent widget to lay the page out in.
QWidget* settingsScrollBody(QWidget* page);

// Pieces of the settings dialogs: the grab bar of a sheet (36 x 4), the close cross, a full-width
// button 48 high (filled in the primary colour, or the pale cancel form) and an outlined row button.
QWidget* settingsGrabber(bool dark, QWidget* parent);
QToolButton* settingsCloseButton(bool dark, QWidget* parent);
QPushButton* settingsFilledButton(const QString& text, QWidget* parent, QRgb background = kSettingsPrimary);
// A filled button at work: its label gives way to a white turning ring and presses pass through it
// (the button keeps its colour, so the ring shows); not busy, the label is back.
void settingsSetButtonBusy(QPushButton* button, bool busy, const QString& label);
QPushButton* settingsCancelButton(const QString& text, bool dark, QWidget* parent);
QPushButton* settingsOutlinedButton(const QString& text, bool dark, QWidget* parent);
QString settingsOutlinedStyle(bool dark);
// Hides from and fades to in over 300 ms; a newer fade of the same widget takes over safely.
void settingsCrossFade(QWidget* from, QWidget* to);
// The colours of a dialog's title and body text.
QString settingsTitleStyle(bool dark);
QString settingsMutedStyle(bool dark);

// The box that lists a long task's steps: done ones ticked in green, the running one in bold, the rest faded.
class SettingsStepList : public QWidget {
public:
    SettingsStepList(const QStringList& steps, bool dark, QWidget* parent = nullptr);
    // Steps before step are done; step == the number of steps marks them all done.
    void setCurrent(int step);

private:
    QStringList _steps;
    bool _dark;
    QList<QLabel*> _rows;
};

// An on/off switch in the primary colour; scale shrinks it (0.8 for the notification rows).
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(qreal scale = 1.0, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal _scale;
};

// The shimmer that covers a settings page until its profile has arrived; it takes every click and
// key so the page below cannot be used yet.
class SettingsSkeleton : public kit::Shimmer {
    Q_OBJECT
public:
    explicit SettingsSkeleton(QWidget* page);
    static QColor baseColor(bool dark);
    static QColor highlightColor(bool dark);
    void setDark(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
