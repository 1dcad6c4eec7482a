/*
 * Draws the powered-by chip: sizeHint and paintEvent use the same font and translated text, so the
 * white rounded box painted over the whole widget fits the brand-blue line centred in it.
 */
#include "app/pages/splash/tavro.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/theme/app_theme.h"

#include <QPainter>

namespace {
constexpr int kPadH = 10;
constexpr int kPadV = 5;
}  // namespace

Tavro::Tavro(bool large, QWidget* parent) : QWidget(parent), _large(large) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString Tavro::text() const { return dashboardText(this, u"powered_by_brivon_services"); }

QFont Tavro::chipFont() const {
    QFont f = font();
    f.setPixelSize(_large ? 12 : 11);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize Tavro::sizeHint() const {
    const QFontMetrics fm(chipFont());
    // Width is the text's advance plus 10 px on each side and one spare pixel; height is the line
    // height plus 5 px above and below. For example, 120 px of text in a 14 px line gives 141 ×
    // 24.
    return {fm.horizontalAdvance(text()) + 2 * kPadH + 1, fm.height() + 2 * kPadV};
}

void Tavro::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    p.setFont(chipFont());
    p.setPen(QColor::fromRgba(AppTheme::kBrandBlue));
    p.drawText(rect(), Qt::AlignCenter, text());
}
