/*
 * Lays out and paints the guest card: a centred column of an avatar picture, wrapped invitation
 * text and a create-account button whose click is re-emitted as createAccountRequested. Sizes come
 * from a reference window size (the kit::SizeUnits one when valid, else the top-level window), so
 * relayout() runs on resize, palette change and reparenting, fixing the card's height and placing
 * the children by hand instead of through a layout.
 */
#include "app/components/dashboard/anonymous_user.h"
#include "app/components/dashboard/dashboard_texts.h"

#include "app/theme/app_theme.h"
#include "kit/overlay/size_units.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kPadH = 16;
constexpr int kPadV = 10;
}  // namespace

AnonymousUser::AnonymousUser(QWidget* parent)
    : QWidget(parent), _picture(new QLabel(this)), _text(new QLabel(this)), _button(new QPushButton(this)) {
    _picture->setAlignment(Qt::AlignCenter);
    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);
    QFont tf = _text->font();
    tf.setPixelSize(13);
    _text->setFont(tf);
    _text->setText(dashboardText(this, u"create_an_account_to_save_your_chats_and"));
    _button->setText(dashboardText(this, u"create_account"));
    _button->setCursor(Qt::PointingHandCursor);
    QFont bf = _button->font();
    bf.setPixelSize(13);
    bf.setWeight(QFont::DemiBold);
    _button->setFont(bf);
    _button->setStyleSheet(
        u"QPushButton { background: #FFFFFF; color: #627188; border: 1px solid #E9EAEB; border-radius: 12px; }"_s
        u"QPushButton:hover { background: #F5F9FF; }"_s);
    connect(_button, &QPushButton::clicked, this, &AnonymousUser::createAccountRequested);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A 1000x800 window in a 600 px column gives 600x184 (the 700 px wanted is capped); a negative
// column width gives 0.
QSize AnonymousUser::panelSize(QSize windowSize, int availableWidth) {
    const int wanted = int(windowSize.width() * 0.70);
    return {std::max(0, std::min(wanted, availableWidth)), int(windowSize.height() * 0.23)};
}

QSize AnonymousUser::buttonSize(QSize windowSize, int panelWidth) {
    const int wanted = int(windowSize.width() * 0.325);
    // 32.5 % of the window's width and 4.55 % of its height, at most the panel width minus both
    // paddings: 1000x800 gives 325x36. Narrow panels can yield tiny or negative widths, which
    // relayout floors at 80x28.
    return {std::min(wanted, panelWidth - 2 * kPadH), int(windowSize.height() * 0.0455)};
}

bool AnonymousUser::event(QEvent* e) {
    // A palette change re-applies the light or dark text colour; a parent change picks up the new
    // column width.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange) relayout();
    return QWidget::event(e);
}

void AnonymousUser::resizeEvent(QResizeEvent*) { relayout(); }

void AnonymousUser::relayout() {
    const QSize window = kit::SizeUnits::referenceSize().isValid() ? kit::SizeUnits::referenceSize()
                                                                    : (this->window() ? this->window()->size() : size());
    const int available = parentWidget() ? parentWidget()->contentsRect().width() : width();
    const QSize panel = panelSize(window, available);
    // Compared first so repeat passes leave it alone; a real height change resizes the widget,
    // which runs relayout once more.
    if (minimumHeight() != panel.height()) setFixedHeight(panel.height());
    const bool dark = AppTheme::isDark();
    _text->setStyleSheet(u"color: %1;"_s.arg(dark ? u"#CBD5E1"_s : u"#444B55"_s));
    // A missing image leaves the picture empty, and it then takes no height in the column.
    const QPixmap avatars(u":/images/Avatars.png"_s);
    if (!avatars.isNull()) _picture->setPixmap(avatars.scaledToWidth(46, Qt::SmoothTransformation));
    // Sized from the card's own width rather than the computed panel width.
    const QSize button = buttonSize(window, width());
    _button->setFixedSize(std::max(80, button.width()), std::max(28, button.height()));

    // A centred column with 1.9 % of the window's height between the children.
    const int gap = int(window.height() * 0.019);
    const int textW = width() - 2 * kPadH;
    const int textH = _text->heightForWidth(textW);
    const int picH = _picture->pixmap().isNull() ? 0 : _picture->pixmap().height();
    const int total = picH + gap + textH + gap + _button->height();
    // Centred vertically but never nearer than kPadV to the top: height 184 and content 140 give y
    // 22.
    int y = std::max(kPadV, (height() - total) / 2);
    _picture->setGeometry(0, y, width(), picH);
    y += picH + gap;
    _text->setGeometry(kPadH, y, textW, textH);
    y += textH + gap;
    _button->move((width() - _button->width()) / 2, y);
}

void AnonymousUser::paintEvent(QPaintEvent*) {
    const bool dark = AppTheme::isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Dark mode darkens with 35 % black; light mode lays a 12 % near-white tint.
    QColor tint = dark ? QColor(0, 0, 0) : QColor(0xFC, 0xFD, 0xFE);
    tint.setAlphaF(dark ? 0.35 : 0.12);
    QColor outline = dark ? QColor(255, 255, 255, 30) : QColor(0xE9EAEB);
    p.setPen(QPen(outline, 0.5));
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
