/*
 * Builds the read-only banner as one row: an amber eye, a bold title over a wrapping line, and a
 * dashboard button. The dark flag is taken from the theme at construction. changeEvent updates
 * that flag and reapplies the label colours, and paintEvent fills the background and the 1-pixel
 * top rule from the same flag. The button's fill instead follows the theme's primary fill through
 * followLook.
 */
#include "components/chat/read_only_banner.h"

#include "app/theme/app_theme.h"
#include "app/theme/theme_change.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// An amber eye.
class EyeIcon : public QWidget {
public:
    explicit EyeIcon(QWidget* parent) : QWidget(parent) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor amber(0xFFFFC107u);
        QPainterPath eye;
        // Two cubic curves between (2, 11) and (20, 11), one above and one below the centre line,
        // form the lens-shaped outline. The pupil is a filled circle at the centre of the 22-pixel
        // box.
        eye.moveTo(2, 11);
        eye.cubicTo(6, 4.5, 16, 4.5, 20, 11);
        eye.cubicTo(16, 17.5, 6, 17.5, 2, 11);
        p.setPen(QPen(amber, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(eye);
        p.setPen(Qt::NoPen);
        p.setBrush(amber);
        p.drawEllipse(QPointF(11, 11), 3.2, 3.2);
    }
};

QFont pixelFont(int px, int weight) {
    // Sizes are set in pixels, not points, so they match the pixel measures used in the rest of
    // the layout.
    QFont f;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

}  // namespace

// m_dark is captured here; later changes arrive only through changeEvent.
ReadOnlyBanner::ReadOnlyBanner(const Texts& texts, QWidget* parent) : QWidget(parent), m_dark(AppTheme::isDark()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(12);
    row->addWidget(new EyeIcon(this), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new QLabel(texts.readOnlyView, this);
    m_title->setFont(pixelFont(13, 700));
    m_line = new QLabel(texts.viewingSharedThread, this);
    m_line->setFont(pixelFont(11, 400));
    m_line->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_line);
    // Stretch 1 gives the text column all the spare width, which pushes the button to the right
    // edge.
    row->addLayout(column, 1);

    m_button = new QPushButton(texts.myDashboard, this);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFont(pixelFont(11, 700));
    // White on the look's own fill: the brand blue reads too faintly under white text in the dark look.
    followLook(m_button, [button = m_button](bool) {
        // The hover background is the same fill darkened with darker(112), and the style sheet is
        // rebuilt whenever the look changes.
        const QColor fill = AppTheme::current().primaryFill;
        button->setStyleSheet(u"QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                              " padding: 8px 12px; }"
                              "QPushButton:hover { background: %2; }"_s.arg(fill.name(), fill.darker(112).name()));
    });
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    connect(m_button, &QPushButton::clicked, this,
            [this] { Q_EMIT replaceLocation(QString::fromUtf16(kDashboardLocation)); });
    // The fixed vertical policy keeps the banner at its hint height while it stretches across the
    // width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyColors();
}

void ReadOnlyBanner::applyColors() {
    // Only the labels' palettes change. The background is painted from m_dark, so calling update
    // is enough for it.
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, m_dark ? QColor(0xFFF1F5F9u) : QColor(0xFF0F131Au));
    m_title->setPalette(tp);
    QPalette lp = m_line->palette();
    lp.setColor(QPalette::WindowText, m_dark ? QColor(0xFF94A3B8u) : QColor(0xFF444B55u));
    m_line->setPalette(lp);
    update();
}

void ReadOnlyBanner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // darknessChanged is given m_dark, and the colours are reapplied only when it reports a
    // change.
    if (darknessChanged(event, m_dark)) applyColors();
}

void ReadOnlyBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_dark ? QColor(0xFF0A0E1Au) : QColor(0xFFF7F7F7u));
    p.fillRect(QRect(0, 0, width(), 1), m_dark ? QColor(0xFF1E293Bu) : QColor(0xFFEBEBEBu));
}
