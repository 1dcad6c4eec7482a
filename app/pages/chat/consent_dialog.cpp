/*
 * Builds the consent card and runs it as a modal. ConsentCard lays out a shield icon, a title, a
 * body and two equal-width buttons, coloured for dark or light. Its buttons emit answered(false)
 * or answered(true). showConsentDialog opens the card on the context's overlay, or the root
 * overlay, as a dialog that a tap outside does not dismiss. It closes the route with the answer
 * and awaits the route's result.
 */
#include "pages/chat/consent_dialog.h"

#include "app/theme/app_theme.h"
#include "components/chat/chat_texts.h"
#include "kit/overlay/modal_route.h"
#include "kit/widgets/svg_icon.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ConsentCard::ConsentCard(bool isDark, QWidget* parent) : QWidget(parent), _dark(isDark) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto* shield = new QLabel(this);
    shield->setFixedSize(72, 72);
    shield->setAlignment(Qt::AlignCenter);
    // The icon is rendered at the widget's device pixel ratio so it stays sharp on high-density
    // screens.
    shield->setPixmap(kit::SvgIcon::render(u":/svgs/chat/shield.svg"_s, QSize(40, 40), QColor(0x327EFA), devicePixelRatioF()));
    shield->setStyleSheet(u"QLabel { background: rgba(50,126,250,31); border-radius: 20px; }"_s);
    column->addWidget(shield, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* title = new QLabel(chatText(this, u"user_consent_title"), this);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setStyleSheet(isDark ? u"color: white;"_s : u"color: #0F131A;"_s);
    column->addWidget(title);
    column->addSpacing(12);
    auto* body = new QLabel(chatText(this, u"user_consent_body"), this);
    QFont bf = body->font();
    bf.setPixelSize(14);
    body->setFont(bf);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    body->setStyleSheet(isDark ? u"color: rgba(255,255,255,179);"_s : u"color: #4B5563;"_s);
    column->addWidget(body);
    column->addSpacing(24);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* decline = new QPushButton(chatText(this, u"decline"), this);
    decline->setObjectName(u"decline"_s);
    decline->setCursor(Qt::PointingHandCursor);
    // %1 takes the border colour and %2 the text colour, both chosen by `isDark`.
    decline->setStyleSheet(u"QPushButton { padding: 14px; border-radius: 12px; border: 1px solid %1; background: transparent; color: %2;"
                           u" font-weight: 600; }"_s.arg(isDark ? u"rgba(255,255,255,40)"_s : u"#E2E8F0"_s,
                                                          isDark ? u"white"_s : u"#0F131A"_s));
    auto* accept = new QPushButton(chatText(this, u"accept_continue"), this);
    accept->setObjectName(u"accept"_s);
    accept->setCursor(Qt::PointingHandCursor);
    // The accept fill is read from the theme that is current when the card is built.
    accept->setStyleSheet(u"QPushButton { padding: 14px; border-radius: 12px; border: none; background: %1; color: white;"
                          u" font-weight: 600; }"_s.arg(AppTheme::current().primaryFill.name()));
    // A stretch of 1 on both buttons makes them share the row equally.
    row->addWidget(decline, 1);
    row->addWidget(accept, 1);
    column->addLayout(row);
    _decline = decline;
    _accept = accept;
    connect(decline, &QPushButton::clicked, this, [this] { Q_EMIT answered(false); });
    connect(accept, &QPushButton::clicked, this, [this] { Q_EMIT answered(true); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Because height-for-width is enabled, the wrapped title and body decide the card's height at
    // the width the modal gives it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The layout's total height for the width includes the 24 px margins.
int ConsentCard::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void ConsentCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_dark ? QColor(255, 255, 255, 26) : QColor(0xE2E8F0), 1));
    p.setBrush(_dark ? QColor(0x0F172A) : QColor(Qt::white));
    // A half-pixel inset aligns the 1 px border to the pixel grid; the 24 px radius matches the
    // modal's `radius`.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
}

QCoro::Task<bool> showConsentDialog(QWidget* context, bool isDark) {
    // Without a context or an overlay above it, the root overlay is used; with none at all the
    // answer is false.
    kit::Overlay* overlay = context ? kit::Overlay::of(context) : nullptr;
    if (!overlay) overlay = kit::Overlay::root();
    if (!overlay) co_return false;
    kit::ModalOptions options;
    options.opener = context;
    options.kind = kit::ModalOptions::Kind::Dialog;
    // A tap on the barrier cannot close the card, and the background is transparent because the
    // card paints its own rounded surface.
    options.barrierDismissible = false;
    options.background = Qt::transparent;
    options.maxWidth = 440;
    options.insets = QMargins(24, 24, 24, 24);
    options.radius = 24;
    options.shadow = true;
    auto* card = new ConsentCard(isDark);
    kit::ModalRoute* route = kit::ModalRoute::open(overlay, options, card);
    // The route is the connection's context, so the connection ends when the route object is
    // destroyed.
    QObject::connect(card, &ConsentCard::answered, route, [route](bool accepted) { route->close(accepted); });
    const QVariant result = co_await route->result();
    // Any result other than a Bool true, such as an empty value from another way of closing,
    // counts as declining.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}
