// Small pieces the settings pages share: the switch, the loading cover and the text styles.
#pragma once

#include "kit/widgets/shimmer.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>

inline constexpr QRgb kSettingsPrimary = 0xFF327EFA;

class AppLocalizations;
// The text table in force where context sits; English where none is installed yet.
const AppLocalizations& settingsTexts(const QWidget* context);

QFont settingsFont(int pixelSize, int weight = 400);
QLabel* settingsLabel(const QString& text, int pixelSize, int weight, QWidget* parent = nullptr);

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
