#include "app/pages/settings/settings_controls.h"

#include "app/l10n/app_localizations_delegate.h"
#include "app/theme/app_theme.h"
#include "l10n/app_localizations.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <memory>

const AppLocalizations& settingsTexts(const QWidget* context) {
    if (const AppLocalizations* table = context ? AppLocalizations::of(context) : nullptr) return *table;
    static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(AppLocale{});
    return *english;
}

QFont settingsFont(int pixelSize, int weight) {
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QLabel* settingsLabel(const QString& text, int pixelSize, int weight, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(settingsFont(pixelSize, weight));
    l->setWordWrap(true);
    return l;
}

SettingsSwitch::SettingsSwitch(qreal scale, QWidget* parent) : QAbstractButton(parent), _scale(scale) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SettingsSwitch::sizeHint() const { return QSize(int(std::lround(46 * _scale)), int(std::lround(26 * _scale))); }

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF s = sizeHint();
    const QRectF track(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    const bool dark = AppTheme::isDark(this);
    QColor fill = isChecked() ? QColor::fromRgba(kSettingsPrimary) : (dark ? QColor(0x47, 0x55, 0x69) : QColor(0xCB, 0xD5, 0xE1));
    if (!isEnabled()) fill.setAlphaF(0.5);
    QPainterPath path;
    path.addRoundedRect(track, track.height() / 2, track.height() / 2);
    p.fillPath(path, fill);
    const qreal d = track.height() - 6 * _scale;
    const qreal x = isChecked() ? track.right() - 3 * _scale - d : track.left() + 3 * _scale;
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(x, track.top() + 3 * _scale, d, d));
}

QColor SettingsSkeleton::baseColor(bool dark) { return dark ? QColor::fromRgb(0x1E293B) : QColor::fromRgb(0xE5E7EB); }
QColor SettingsSkeleton::highlightColor(bool dark) { return dark ? QColor::fromRgb(0x334155) : QColor::fromRgb(0xF3F4F6); }

SettingsSkeleton::SettingsSkeleton(QWidget* page) : kit::Shimmer(baseColor(false), highlightColor(false), 12, page) {
    setObjectName(QStringLiteral("settingsSkeleton"));
    setFocusPolicy(Qt::StrongFocus);
    setDark(AppTheme::isDark(page));
    page->installEventFilter(this);
    setGeometry(page->rect());
    raise();
}

void SettingsSkeleton::setDark(bool dark) { setColors(baseColor(dark), highlightColor(dark)); }

bool SettingsSkeleton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}
