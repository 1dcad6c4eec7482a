/*
 * Paints the project cards and the create-project card by hand; a hover animation drives each
 * card's shadow strength and border colour. When a project card is at rest or fully hovered, its
 * shadow, border and fill come from a shared cache of up to 8 pictures, keyed by size, scale, look
 * and hover. Frames in between are drawn directly. A left release on the dots area opens a
 * self-deleting menu that emits editRequested or deleteRequested; any other left release inside
 * the card emits tapped with the project id. The cache is a kit::MemoryHolder and is emptied when
 * memory is handed back.
 */
#include "app/pages/projects/project_card.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/theme/app_theme.h"
#include "app/theme/menu_look.h"
#include "kit/router/freed_memory.h"
#include "kit/widgets/svg_icon.h"

#include <QCache>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPad = 18;
constexpr int kShadowRoom = 6;   // the card is drawn inset by this much so its shadow has room

// A straight blend of every channel, alpha included. At t 0 the result is a, at t 1 it is b, and
// at t 0.5 a channel between 0.2 and 0.6 gives 0.4.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// A soft shadow under a rounded rectangle: a few widening rings of falling alpha.
void paintShadow(QPainter& p, const QRectF& card, double strength, bool dark) {
    if (strength <= 0.0) return;
    p.setPen(Qt::NoPen);
    // Six rings are painted from the outermost (i = 6) inward. Each is grown by i px and moved 2
    // px down. Alpha rises inward, from 1/6 of the peak at i = 6 to the full peak at i = 1; the
    // peak is strength × 0.035 on light and × 0.10 on dark.
    for (int i = kShadowRoom; i >= 1; --i) {
        QColor c = dark ? QColor(0, 0, 0) : QColor(15, 23, 42);
        c.setAlphaF(strength * (dark ? 0.10 : 0.035) * (kShadowRoom + 1 - i) / kShadowRoom);
        p.setBrush(c);
        p.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), 16 + i, 16 + i);
    }
}

void drawCardBody(QPainter& p, const QRectF& card, double hover, bool dark) {
    // The shadow has strength 0.35 at rest and 1.0 fully hovered.
    paintShadow(p, card, 0.35 + 0.65 * hover, dark);
    // At full hover the border moves 80% of the way from its grey toward the brand blue.
    const QColor border = mix(dark ? QColor(0x1E293B) : QColor(0xE4E7EC), QColor(0x327EFA), hover * 0.8);
    p.setPen(QPen(border, 1.0));
    p.setBrush(dark ? QColor(0x111827) : QColor(Qt::white));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// The shadow, border and fill of a card (card: its box inside a widget of the given size).
// Every card of the grid has one size, so at rest one picture serves them all: scrolling repaints
// every card on screen at every frame, and the shadow's rings alone cost more than the rest. Only
// paints read them, so when closed pages' memory is handed back they all go (a shown grid draws
// them again at its next paint).
struct CardBodies final : kit::MemoryHolder {
    // A maximum cost of 8, with each insert costing 1, keeps at most 8 pictures; inserting a ninth
    // evicts the least recently used one.
    QCache<QString, QPixmap> bodies{8};
    void dropUnused() override { bodies.clear(); }
};
CardBodies& cardBodies() {
    // A function-local static, so a single cache is shared by every card and created on first use.
    static CardBodies c;
    return c;
}

void paintCardBody(QPainter& p, QSize size, const QRectF& card, double hover, bool dark, qreal dpr) {
    // Only the two resting hover values are cached. Mid-animation frames would fill the cache with
    // pictures used once.
    if (hover != 0.0 && hover != 1.0) {
        drawCardBody(p, card, hover, dark);
        return;
    }
    QCache<QString, QPixmap>& bodies = cardBodies().bodies;
    // For a 300×200 card at scale 2, on the dark look and fully hovered, the key is
    // "300x200@2|1|1". The card box is not part of the key, so it must follow from the size alone,
    // as it does in paintEvent.
    const QString key = u"%1x%2@%3|%4|%5"_s.arg(size.width()).arg(size.height()).arg(dpr).arg(int(dark)).arg(hover);
    QPixmap* body = bodies.object(key);
    if (!body) {
        // The pixmap is sized in device pixels (size × dpr) and tagged with dpr, so it draws at
        // the widget's logical size.
        QPixmap drawn((QSizeF(size) * dpr).toSize());
        drawn.setDevicePixelRatio(dpr);
        drawn.fill(Qt::transparent);
        QPainter bp(&drawn);
        bp.setRenderHint(QPainter::Antialiasing);
        drawCardBody(bp, card, hover, dark);
        bp.end();
        // A picture painted on keeps its paint engine as long as it lives: the cache keeps a plain copy.
        body = new QPixmap(drawn.copy());
        body->setDevicePixelRatio(dpr);
        bodies.insert(key, body);
    }
    // It is drawn at the origin because the picture covers the whole widget, shadow room included.
    p.drawPixmap(QPointF(0, 0), *body);
}

}  // namespace

// Returns how many body pictures the shared cache holds at the moment.
int ProjectCard::cachedBodies() { return int(cardBodies().bodies.size()); }

ProjectCard::ProjectCard(Project project, QWidget* parent) : QWidget(parent), _project(std::move(project)) {
    setObjectName(u"ProjectCard"_s);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    // The date text is formatted here, and again only when setProject sees a change that shows on
    // the card.
    _date = _project.formattedDate();
    _hover.setDuration(kHoverMs);
    // Each animation step asks for a repaint, and paintEvent reads the curved value.
    connect(&_hover, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
}

// Only these fields decide whether setProject reformats the date and repaints. Changes to any
// other field are stored but cause no repaint.
bool ProjectCard::looksTheSame(const Project& a, const Project& b) {
    return a.id == b.id && a.title == b.title && a.description == b.description && a.createdAt == b.createdAt &&
           a.goals == b.goals && a.memoryMode == b.memoryMode;
}

void ProjectCard::setProject(const Project& project) {
    const bool same = looksTheSame(project, _project);
    _project = project;   // the menu's edit opens with the newest state in any case
    if (same) return;
    _date = _project.formattedDate();
    update();
}

QRect ProjectCard::menuButtonRect() const {
    // For a card 300 wide, x = 300 − 6 − 18 − 24 + 6 = 258 and y = 6 + 18 − 6 = 18: a 28×28 box at
    // the top right. The hit test, the dots drawing and the menu position all use this box.
    return QRect(width() - kShadowRoom - kPad - 24 + 6, kShadowRoom + kPad - 6, 28, 28);
}

QMenu* ProjectCard::openMenu() {
    auto* menu = new QMenu(this);
    // Every open makes a new menu that deletes itself on close, so repeated opens do not pile up
    // menus.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(u"projectCardMenu"_s);
    const bool dark = AppTheme::isDark();
    applyMenuLook(menu, dark);
    QAction* edit = menu->addAction(dashboardText(this, u"edit_project"));
    edit->setObjectName(u"editProject"_s);
    QAction* remove = menu->addAction(dashboardText(this, u"delete_project"));
    remove->setObjectName(u"deleteProject"_s);
    // The one red entry.
    QFont f = menu->font();
    remove->setFont(f);
    remove->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/dashboard/trash.svg"_s, QSize(16, 16), QColor(0xEF4444), devicePixelRatioF())));
    edit->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/dashboard/edit.svg"_s, QSize(16, 16),
                                             dark ? QColor(0xE2E8F0) : QColor(0x344054), devicePixelRatioF())));
    // The lambdas read _project when triggered, so a setProject made while the menu was open is
    // included.
    connect(edit, &QAction::triggered, this, [this] { Q_EMIT editRequested(_project); });
    connect(remove, &QAction::triggered, this, [this] { Q_EMIT deleteRequested(_project); });
    // The menu opens at the dots box's bottom-left corner, mapped to screen coordinates.
    menu->popup(mapToGlobal(menuButtonRect().bottomLeft()));
    return menu;
}

void ProjectCard::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _hover.forward();
}

void ProjectCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    _hover.reverse();
}

void ProjectCard::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the card, such as a press dragged away, or with another button, is
    // ignored.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (menuButtonRect().contains(event->position().toPoint())) {
        openMenu();
        return;
    }
    Q_EMIT tapped(_project.id);
}

void ProjectCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppTheme::isDark();
    // The card is inset 6 px on the sides, 4 px at the top and 8 px at the bottom, because the
    // shadow rings are moved 2 px down.
    const QRectF card = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom - 2, -kShadowRoom, -kShadowRoom - 2);
    // _hover.curved() is the eased hover value; only exact 0 and 1 come from the cache.
    paintCardBody(p, size(), card, _hover.curved(), dark, devicePixelRatioF());

    const QRect inner = card.toRect().adjusted(kPad, kPad, -kPad, -kPad);
    // Folder in a tinted square.
    const QRect iconBox(inner.left(), inner.top(), 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(0x1E293B) : QColor(0xEFF5FF));
    p.drawRoundedRect(iconBox, 10, 10);
    p.drawPixmap(iconBox.adjusted(10, 10, -10, -10),
                 kit::SvgIcon::render(u":/svgs/dashboard/folder.svg"_s, QSize(20, 20), QColor(0x327EFA), devicePixelRatioF()));
    // The menu's dots.
    p.drawPixmap(menuButtonRect().adjusted(4, 4, -4, -4),
                 kit::SvgIcon::render(u":/svgs/dashboard/dots.svg"_s, QSize(20, 20),
                                      dark ? QColor(0x94A3B8) : QColor(0x667085), devicePixelRatioF()));

    // Title and description stack under the icon, while the date line is pinned to the inner
    // bottom edge.
    int y = iconBox.bottom() + 14;
    QFont title = font();
    title.setPixelSize(16);
    title.setWeight(QFont::Bold);
    p.setFont(title);
    p.setPen(dark ? QColor(Qt::white) : QColor(0x0F172A));
    const QFontMetrics tm(title);
    p.drawText(QRect(inner.left(), y, inner.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(_project.title, Qt::ElideRight, inner.width()));
    y += tm.height() + 4;
    QFont small = font();
    small.setPixelSize(13);
    p.setFont(small);
    const QFontMetrics sm(small);
    p.setPen(dark ? QColor(0x94A3B8) : QColor(0x667085));
    if (!_project.description.isEmpty()) {
        // simplified() folds line breaks and runs of spaces, so a description of several lines
        // elides on one line.
        p.drawText(QRect(inner.left(), y, inner.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(_project.description.simplified(), Qt::ElideRight, inner.width()));
    }
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(dark ? QColor(0x64748B) : QColor(0x98A2B3));
    p.drawText(QRect(inner.left(), inner.bottom() - sm.height(), inner.width(), sm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, _date);
}

CreateProjectCard::CreateProjectCard(QWidget* parent) : QWidget(parent) {
    setObjectName(u"CreateProjectCard"_s);
    setCursor(Qt::PointingHandCursor);
    // Uses the same hover duration as the project cards.
    _hover.setDuration(ProjectCard::kHoverMs);
    connect(&_hover, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
}

void CreateProjectCard::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    _hover.forward();
}

void CreateProjectCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    _hover.reverse();
}

void CreateProjectCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

void CreateProjectCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppTheme::isDark();
    const QRectF card = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom - 2, -kShadowRoom, -kShadowRoom - 2);
    // The resting shadow is lighter than a project card's: strength 0.2, rising to 1.0 at full
    // hover.
    paintShadow(p, card, 0.2 + 0.8 * _hover.curved(), dark);
    p.setPen(QPen(dark ? QColor(0x334155) : QColor(0xC9DDFF), 1.2, Qt::DashLine));
    p.setBrush(dark ? QColor(0x0F172A) : QColor(0xF8FBFF));
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);

    // Five faint circles, clipped to the card.
    QPainterPath clip;
    clip.addRoundedRect(card, 16, 16);
    p.save();
    p.setClipPath(clip);
    p.setPen(QPen(QColor(0x32, 0x7E, 0xFA, dark ? 40 : 28), 1.0));
    p.setBrush(Qt::NoBrush);
    // Circles centred 20 px in from the top-right corner, with radii 18 to 90, clipped so they
    // show only inside the rounded card.
    const QPointF corner = card.topRight() + QPointF(-20, 20);
    for (int i = 1; i <= 5; ++i) p.drawEllipse(corner, 18.0 * i, 18.0 * i);
    // Restoring drops the clip before the plus sign and the label are drawn.
    p.restore();

    const QPointF c = card.center();
    // The 44 px circle spans c.y − 34 to c.y + 10, so its centre sits 12 px above the card's
    // centre, leaving room for the label beneath.
    const QRectF plusBox(c.x() - 22, c.y() - 34, 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x327EFA));
    p.drawEllipse(plusBox);
    p.drawPixmap(plusBox.adjusted(12, 12, -12, -12).toRect(),
                 kit::SvgIcon::render(u":/svgs/dashboard/plus.svg"_s, QSize(20, 20), QColor(Qt::white), devicePixelRatioF()));
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(dark ? QColor(0xE2E8F0) : QColor(0x1D2939));
    // The label is 22 px tall, starts 10 px below the circle and is elided to the card width less
    // 12 px on each side.
    p.drawText(QRectF(card.left() + 12, plusBox.bottom() + 10, card.width() - 24, 22), Qt::AlignCenter,
               QFontMetrics(f).elidedText(dashboardText(this, u"create_new_project"), Qt::ElideRight, int(card.width()) - 24));
}
