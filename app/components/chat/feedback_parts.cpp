/*
 * Supplies the shared pieces of the feedback dialogs: colours for both looks, a styled comment
 * field, a success badge that springs in, a radio-style choice card, a title row with a close
 * button, and a cross-fade. The badge and the cross-fade each drive a kit::Animation, repainting
 * or changing opacity on each value. The title row's close button closes the modal route that
 * holds it, the same route the feedback dialog's timer closes.
 */
#include "components/chat/feedback_parts.h"

#include "app/theme/theme_change.h"
#include "kit/overlay/modal_route.h"
#include "kit/widgets/svg_icon.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

namespace feedback_parts {

QColor textColour(bool dark) { return dark ? QColor(0xF1F5F9) : QColor(0x0F172A); }
QColor mutedColour(bool dark) { return dark ? QColor(0x94A3B8) : QColor(0x64748B); }

void styleTextField(QPlainTextEdit* field) {
    // The style sheet is rebuilt from the dark flag the callback receives, so the border and text
    // colour match the look in force.
    followLook(field, [field](bool dark) {
        field->setStyleSheet(u"QPlainTextEdit { border: 1px solid %1; border-radius: 12px; padding: 6px 8px; background: transparent; color: %2; }"_s.arg(
            dark ? u"#334155"_s : u"#E2E8F0"_s, textColour(dark).name()));
    });
}

SuccessBadge::SuccessBadge(QString icon, QColor colour, QWidget* parent)
    : QWidget(parent), _icon(std::move(icon)), _colour(colour) {
    setFixedSize(72, 72);
    // The elastic-out curve overshoots 1 and then settles, which gives the spring; the period and
    // amplitude set how it swings.
    QEasingCurve elastic(QEasingCurve::OutElastic);
    elastic.setPeriod(0.4);
    elastic.setAmplitude(1.0);
    _animation.setCurve(elastic);
    _animation.setDuration(600);
    connect(&_animation, &kit::Animation::valueChanged, this, [this] { update(); });
}

void SuccessBadge::start() { _animation.forward(); }

void SuccessBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // max() keeps a negative value from flipping the drawing. Scaling about the centre makes the
    // 34 px tinted disc and the 48 px icon grow from the middle of the 72 px widget.
    const double s = std::max(0.0, _animation.curved());
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    QColor ring = _colour;
    ring.setAlphaF(0.14f);
    p.setBrush(ring);
    p.drawEllipse(QPointF(0, 0), 34, 34);
    p.drawPixmap(QPointF(-24, -24), kit::SvgIcon::render(_icon, QSize(48, 48), _colour, devicePixelRatioF()));
}

ChoiceCard::ChoiceCard(const QString& richText, bool dark, QWidget* parent) : QAbstractButton(parent), _dark(dark) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    _label = new QLabel(richText, this);
    _label->setTextFormat(Qt::RichText);
    _label->setWordWrap(true);
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = _label->font();
    f.setPixelSize(14);
    _label->setFont(f);
    _label->setStyleSheet(u"color: %1;"_s.arg(textColour(dark).name()));
    // The accessible name is the rich text with its markup stripped, so assistive tools get plain
    // words.
    setAccessibleName(QTextDocumentFragment::fromHtml(richText).toPlainText());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize ChoiceCard::sizeHint() const { return {360, heightForWidth(360)}; }
// The label sits 44 px from the left and 12 px from the right, top and bottom. At width 360 it
// gets 304 px, and the card is never shorter than 44.
int ChoiceCard::heightForWidth(int width) const { return std::max(44, _label->heightForWidth(width - 56) + 24); }

void ChoiceCard::resizeEvent(QResizeEvent*) { _label->setGeometry(44, 12, width() - 56, height() - 24); }

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x327EFA);
    QColor fill = isChecked() ? blue : QColor(Qt::transparent);
    if (isChecked()) fill.setAlphaF(0.08f);
    // A checked card gets a blue border and an 8 % blue fill; an unchecked one gets a faint border
    // and no fill.
    p.setPen(QPen(isChecked() ? blue : (_dark ? QColor(255, 255, 255, 40) : QColor(15, 23, 42, 40)), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The radio indicator is an 8 px ring centred 22 px from the left edge, with a 4 px blue dot
    // when checked.
    const QPointF c(22, height() / 2.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(isChecked() ? blue : mutedColour(_dark), 2));
    p.drawEllipse(c, 8, 8);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawEllipse(c, 4, 4);
    }
}

namespace {
class CloseButton : public QAbstractButton {
public:
    CloseButton(bool dark, QWidget* parent) : QAbstractButton(parent), _dark(dark) {
        setObjectName(u"close"_s);
        setAccessibleName(u"Close"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(2, 2, kit::SvgIcon::render(u":/svgs/chat/close.svg"_s, QSize(24, 24), mutedColour(_dark), devicePixelRatioF()));
    }

private:
    bool _dark;
};
}  // namespace

QWidget* titleRow(const QString& title, bool dark, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    label->setObjectName(u"dialogTitle"_s);
    QFont f = label->font();
    f.setPixelSize(18);
    f.setWeight(QFont::Bold);
    label->setFont(f);
    label->setStyleSheet(u"color: %1;"_s.arg(textColour(dark).name()));
    layout->addWidget(label, 1);
    auto* close = new CloseButton(dark, row);
    // The click closes the modal route that holds the row, if there is one; outside a route the
    // button does nothing.
    QObject::connect(close, &QAbstractButton::clicked, row, [row] {
        if (auto* route = kit::ModalRoute::of(row)) route->close();
    });
    layout->addWidget(close);
    return row;
}

void crossFade(QWidget* from, QWidget* to) {
    // The effect is parented to `to` and set at zero opacity before `to` is shown, so its first
    // frame is transparent. When the fade finishes, the effect is removed and `to` draws normally.
    from->hide();
    auto* effect = new QGraphicsOpacityEffect(to);
    effect->setOpacity(0);
    to->setGraphicsEffect(effect);
    to->show();
    auto* fade = new kit::Animation(to);
    fade->setDuration(300);
    QObject::connect(fade, &kit::Animation::valueChanged, to, [effect](double v) { effect->setOpacity(v); });
    QObject::connect(fade, &kit::Animation::finished, to, [to](kit::Animation::Direction) { to->setGraphicsEffect(nullptr); });
    fade->forward();
}

}  // namespace feedback_parts
