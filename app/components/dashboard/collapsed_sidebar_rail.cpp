/*
 * Draws the side bar collapsed to a narrow rail and turns its buttons into navigation requests.
 * The constructor stacks a header with the expand button, then icon buttons for new chat, search,
 * images, projects and the notebook, a stretch, and a RailAvatar at the foot. Each button emits
 * navigateRequested with an app location or vornBookRequested, and new chat also runs the caller's
 * callback after navigating. The projects button stays hidden until setMember shows it. setAvatar
 * passes an address to the avatar, which paints a tinted circle with the user's initial under a
 * network picture shown only once it has loaded.
 */
#include "app/components/dashboard/collapsed_sidebar_rail.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/services/vornbook_service.h"

#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The 34 × 34 avatar button: the picture, with the initial while it loads or when it fails.
class RailAvatar : public QWidget {
public:
    // The picture is inset by 2 on each side with radius 15, a 30-pixel round picture inside the
    // painted ring. It lets mouse events through so releases reach the avatar, and it starts
    // hidden.
    RailAvatar(QString name, QWidget* parent) : QWidget(parent), _name(std::move(name)), _picture(new kit::CachedNetworkImage(this)) {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
        setToolTip(kit::plainToolTip(_name));
        _picture->setGeometry(2, 2, 30, 30);
        _picture->setFit(kit::CachedNetworkImage::Fit::Cover);
        _picture->setRadius(15);
        _picture->setPlaceholder(kit::CachedNetworkImage::Placeholder::None);
        _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        _picture->hide();
        // The picture shows only in the Ready state; while loading or after a failure it is hidden
        // and the painted initial shows instead.
        connect(_picture, &kit::CachedNetworkImage::stateChanged, this, [this](kit::CachedNetworkImage::State s) {
            _picture->setVisible(s == kit::CachedNetworkImage::State::Ready);
        });
    }
    void setUrl(const QString& url) {
        // An empty address only hides the picture. A new one is shown at once only if the picture
        // reports Ready straight after setSource; otherwise stateChanged shows it later.
        if (url.isEmpty()) {
            _picture->hide();
            return;
        }
        _picture->setSource(url);
        _picture->setVisible(_picture->state() == kit::CachedNetworkImage::State::Ready);
    }
    std::function<void()> onTap;

protected:
    // The circle and initial are always painted, and the picture covers them when visible. The
    // ellipse is inset by half the 1.5 pen width so the ring isn't clipped at the widget's edge.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill(0x327EFA);
        fill.setAlphaF(0.15);
        QColor border(0x327EFA);
        border.setAlphaF(0.5);
        p.setPen(QPen(border, 1.5));
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        QFont f = font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x327EFA));
        p.drawText(rect(), Qt::AlignCenter, CollapsedSidebarRail::initialFor(_name));
    }
    // Any mouse button's release runs the tap; the release position is not checked.
    void mouseReleaseEvent(QMouseEvent*) override {
        if (onTap) onTap();
    }

private:
    QString _name;
    kit::CachedNetworkImage* _picture;
};

// An empty name gives "U"; "ana" gives "A".
QString CollapsedSidebarRail::initialFor(const QString& name) { return name.isEmpty() ? u"U"_s : name.left(1).toUpper(); }

CollapsedSidebarRail::CollapsedSidebarRail(QString userName, bool isDark, std::function<void()> onExpand,
                                           std::function<void()> onNewChat, QWidget* parent)
    : QWidget(parent), _name(std::move(userName)), _dark(isDark) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    // The right margin of 1 keeps the content off the 1-pixel rule that paintEvent draws along the
    // right edge.
    column->setContentsMargins(0, 0, 1, 12);
    column->setSpacing(4);
    auto* header = new QWidget(this);
    header->setFixedHeight(56);
    auto* hl = new QVBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    _expand = iconButton(u":/svgs/dashboard/sidebar.svg"_s, u"Expand sidebar"_s, 20);
    _expand->setParent(header);
    hl->addWidget(_expand, 0, Qt::AlignCenter);
    column->addWidget(header);
    connect(_expand, &QToolButton::clicked, this, [onExpand] {
        if (onExpand) onExpand();
    });

    auto add = [&](QToolButton* b) { column->addWidget(b, 0, Qt::AlignHCenter); };
    auto* newChat = iconButton(u":/svgs/dashboard/new_chat.svg"_s, dashboardText(this, u"new_chat"));
    // The rail first asks for the app root, then runs the optional callback.
    connect(newChat, &QToolButton::clicked, this, [this, onNewChat] {
        Q_EMIT navigateRequested(u"/app"_s);
        if (onNewChat) onNewChat();
    });
    add(newChat);
    auto* search = iconButton(u":/svgs/dashboard/search.svg"_s, dashboardText(this, u"search_chats"));
    connect(search, &QToolButton::clicked, this, [this] { Q_EMIT navigateRequested(u"/app/search"_s); });
    add(search);
    auto* images = iconButton(u":/svgs/dashboard/image.svg"_s, dashboardText(this, u"images_drawer"));
    connect(images, &QToolButton::clicked, this, [this] { Q_EMIT navigateRequested(u"/app/images"_s); });
    add(images);
    _projects = iconButton(u":/svgs/dashboard/folder.svg"_s, dashboardText(this, u"projects"));
    connect(_projects, &QToolButton::clicked, this, [this] { Q_EMIT navigateRequested(u"/app/projects"_s); });
    add(_projects);
    // The projects button stays hidden until setMember(true).
    _projects->hide();
    auto* book = iconButton(u":/svgs/vornbook.svg"_s, dashboardText(this, u"vorn_book"), 18);
    connect(book, &QToolButton::clicked, this, &CollapsedSidebarRail::vornBookRequested);
    book->setObjectName(u"railVornBook"_s);
    add(book);
    if (!VornBookService::isOffered()) book->hide();   // no notebook address, no notebook
    // The stretch pushes the avatar to the foot of the rail.
    column->addStretch(1);
    _avatar = new RailAvatar(_name, this);
    _avatar->onTap = [this] { Q_EMIT navigateRequested(u"/app/settings/general"_s); };
    column->addWidget(_avatar, 0, Qt::AlignHCenter);
}

QToolButton* CollapsedSidebarRail::iconButton(const QString& icon, const QString& tip, int iconSize) {
    auto* b = new QToolButton(this);
    b->setFixedSize(40, 40);
    b->setIconSize(QSize(iconSize, iconSize));
    // The icon is rendered once, here, for the theme given to the constructor and the widget's
    // current device pixel ratio.
    b->setIcon(QIcon(kit::SvgIcon::render(icon, QSize(iconSize, iconSize), _dark ? QColor::fromRgba(0xB3FFFFFF) : QColor(0x627188),
                                          devicePixelRatioF())));
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    // The hover background comes from this style sheet; autoRaise keeps the button flat otherwise.
    b->setStyleSheet(_dark ? u"QToolButton { border: none; border-radius: 10px; } QToolButton:hover { background: rgba(255,255,255,0.06); }"_s
                           : u"QToolButton { border: none; border-radius: 10px; } QToolButton:hover { background: #F5F9FF; }"_s);
    return b;
}

void CollapsedSidebarRail::setMember(bool member) { _projects->setVisible(member); }

void CollapsedSidebarRail::setAvatar(const QString& url) { _avatar->setUrl(url); }

void CollapsedSidebarRail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), _dark ? QColor(0x090B0F) : QColor(Qt::white));
    // The background fills the whole rail, then a 1-pixel rule covers the last column, mapped
    // through kit::visualRect.
    p.fillRect(kit::visualRect(this, QRect(width() - 1, 0, 1, height())), _dark ? QColor(255, 255, 255, 20) : QColor(0xE2E8F0));
}
