/*
 * Draws the registration step indicator: the localized step text, then kSteps rounded squares,
 * filled up to and including the current index. sizeHint, squareRect and paintEvent each measure
 * the text width the same way, so they agree on where the squares start. In right-to-left layout
 * the same offsets are mirrored from the right edge.
 */
#include "app/components/auth/auth_stepper.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/theme/app_theme.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSquare = 12;
constexpr int kGap = 6;
constexpr int kTextGap = 10;
}  // namespace

AuthStepper::AuthStepper(int currentIndex, QWidget* parent) : QWidget(parent), _index(currentIndex) {
    setObjectName(u"AuthStepper"_s);
    setAttribute(Qt::WA_TranslucentBackground);
}

QString AuthStepper::stepText() const {
    // The "{step}" placeholder gets the one-based step, so index 1 shows as 2.
    return dashboardText(this, u"step_count").replace(u"{step}"_s, QString::number(_index + 1));
}

QFont AuthStepper::textFont() const {
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    return f;
}

// The width is the text, the text gap, four 12 px squares and three 6 px gaps: for a 60 px text,
// 60 + 10 + 48 + 18 = 136.
QSize AuthStepper::sizeHint() const {
    const QFontMetrics fm(textFont());
    return {fm.horizontalAdvance(stepText()) + kTextGap + kSteps * kSquare + (kSteps - 1) * kGap,
            qMax(fm.height(), kSquare)};
}

QRectF AuthStepper::squareRect(int i) const {
    const int textWidth = QFontMetrics(textFont()).horizontalAdvance(stepText());
    const int offset = textWidth + kTextGap + i * (kSquare + kGap);
    // In right-to-left layout the offset counts from the right edge. With a width of 136 and a 60
    // px text, square 0 sits at x = 136 - 70 - 12 = 54.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - offset - kSquare : offset;
    return QRectF(x, (height() - kSquare) / 2, kSquare, kSquare);
}

void AuthStepper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(textFont());
    p.setPen(AppTheme::isDark() ? QColor(0xF1, 0xF5, 0xF9) : QColor(0x0F, 0x13, 0x1A));
    const QFontMetrics fm(textFont());
    const int textWidth = fm.horizontalAdvance(stepText());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect textRect = rtl ? QRect(width() - textWidth, 0, textWidth, height()) : QRect(0, 0, textWidth, height());
    p.drawText(textRect, Qt::AlignVCenter, stepText());
    // The card behind is a pale frost: white squares would read as empty there, so the steps done
    // and the current one take the brand blue.
    const QColor brand = QColor::fromRgba(AppTheme::kBrandBlue);
    // Whole 12 x 12 squares with corners of 4: a square shrunk by its outline reads as a dot.
    for (int i = 0; i < kSteps; ++i) {
        // Squares at and before the current index count as done or current, so index 1 fills
        // squares 0 and 1.
        const bool filled = i <= _index;
        const QRectF square = squareRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(filled ? brand : QColor(0xF5, 0xF5, 0xF5, 51));
        p.drawRoundedRect(square, 4, 4);
        // Filled squares get no outline. Empty ones get a light blue ring inset by half a pixel,
        // so the 1 px pen stays inside the square's edge.
        if (filled) continue;
        p.setPen(QPen(QColor(0x9B, 0xBF, 0xF9), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    }
}
