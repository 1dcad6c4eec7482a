/*
 * Builds the top bar by deleting every child part and its layout and making them again in rebuild,
 * which runs on construction, on setFields, on each watched provider change, on a palette change
 * and when the window crosses the wide/narrow boundary. Parts that open dialogs or menus take
 * their builders from one process-wide Hooks value, and a part whose hook is empty is left out
 * (the language chip checks its hook only when tapped). Navigation goes through the Router found
 * from the bar, and dialogs open through ModalService in detached coroutines, so the tap handlers
 * return before a dialog closes.
 */
#include "components/chat/vorn_app_bar.h"

#include "app/providers/providers.h"
#include "app/services/modal_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "components/chat/chat_icon_button.h"
#include "components/chat/chat_session.h"
#include "components/chat/chat_texts.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace {

// A label or picture that reacts to a tap; on an eliding label for a name that may be cut.
template <class Label>
class TappableOn : public Label {
public:
    // Label must take a (QString, QWidget*) constructor; the text starts empty and is set by the
    // caller.
    TappableOn(std::function<void()> onTap, QWidget* parent) : Label(QString(), parent), _onTap(std::move(onTap)) {
        this->setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Fires on release, and only if the release is still inside the widget, so pressing and
        // then dragging off cancels the tap.
        if (event->button() == Qt::LeftButton && this->rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};
using Tappable = TappableOn<QLabel>;
using TappableName = TappableOn<kit::ElidedLabel>;

// Scales the SVG to the given height at its own aspect ratio, e.g. a 100×25 drawing at height 24
// becomes 96×24; qMax keeps a zero natural height from dividing by zero.
QPixmap logo(const QString& path, int height, qreal dpr) {
    QSvgRenderer svg(path);
    const QSizeF natural = svg.defaultSize();
    const QSize size(int(natural.width() * height / qMax<qreal>(1, natural.height())), height);
    return kit::SvgIcon::render(path, size, {}, dpr);
}

// QLabel draws its text in the WindowText role, so this recolours only that widget's text.
void colour(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

}  // namespace

namespace {
// The arguments of the awaited call are named first: g++ 12 frees the temporaries of a lambda built
// in an awaited call's argument list twice.
QCoro::Task<> showShareChat(QWidget* context, ModalService::Builder build, QColor background) {
    const std::optional<QColor> fill = background;
    co_await ModalService::show(context, std::move(build), 420, fill);
}
}  // namespace

// The hook's builder and both ids are copied into the dialog builder, so a later change to hooks()
// does not affect a dialog already opened. True means the dialog was started, not that it was
// shown or closed.
bool VornAppBar::openShareChat(QWidget* context, const QString& threadId, const QString& ownerId, bool isDark) {
    auto builder = hooks().shareChat;
    if (!builder) return false;
    ModalService::Builder build = [builder, t = threadId, o = ownerId](QWidget*) { return builder(t, o); };
    kit::detach(showShareChat(context, std::move(build), isDark ? QColor(0x131720) : QColor(Qt::white)));
    return true;
}

// A function-local static: one Hooks per process, created on first use. Hooks must be set before a
// bar is built, because an existing bar rebuilds only on its own triggers.
VornAppBar::Hooks& VornAppBar::hooks() {
    static Hooks h;
    return h;
}

VornAppBar::VornAppBar(Fields fields, QWidget* parent) : QWidget(parent), _fields(std::move(fields)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Rebuilt whenever the profile, the languages catalogue, the sign-in state or the language changes.
    kit::watch(this, userDocStreamProvider, [this] { rebuild(); });
    kit::watch(this, globalLanguages, [this] { rebuild(); });
    kit::watch(this, authStateProvider, [this] { rebuild(); });
    kit::watch(this, appLocaleProvider, [this] { rebuild(); });
    // Builds the parts now.
    rebuild();
}

// Replaces every field, so a field the caller leaves unset falls back to its default.
void VornAppBar::setFields(Fields fields) {
    _fields = std::move(fields);
    rebuild();
}

QString VornAppBar::languageLabel() const {
    // The language in force: an account's follows its profile, a guest's is the one picked last.
    QString code = appLocaleProvider().state().languageCode;
    // The first catalogue entry with the code wins; an entry with no name, or no entry at all,
    // gives "English".
    if (code.isEmpty()) code = u"en"_s;
    for (const LanguageModel& entry : globalLanguages().value()) {
        if (entry.languageCode == code) return entry.name.value_or(u"English"_s);
    }
    return u"English"_s;
}

// Searches all descendants by object name and returns the first match. A pointer it returns is
// deleted by the next rebuild.
QWidget* VornAppBar::findPart(const QString& name) const { return findChild<QWidget*>(name); }

void VornAppBar::go(const QString& location) {
    if (kit::Router* r = kit::Router::of(this)) r->go(location);
}

// Inside a project, back always leads to that project's page; otherwise it pops the router's
// history, or goes to /app when there is none. Without a router it does nothing.
void VornAppBar::back() {
    if (_fields.projectId && !_fields.projectId->isEmpty()) {
        go(u"/app/projects/"_s + *_fields.projectId);
        return;
    }
    kit::Router* r = kit::Router::of(this);
    if (!r) return;
    if (r->canPop()) r->pop();
    else r->go(u"/app"_s);
}

// The colours are chosen in rebuild from AppTheme::isDark, so a palette change needs a fresh build
// to take effect.
void VornAppBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) rebuild();
}

// Rebuilds only when the width crosses the wide/narrow boundary, not on every resize.
void VornAppBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = Responsive::isWide(this);
    if (wide != _wide) {
        _wide = wide;
        rebuild();
    }
}

void VornAppBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().appBarBackground);
}

void VornAppBar::rebuild() {
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // A widget holds only one layout, so the old one must be deleted before new QHBoxLayout(this)
    // can install itself.
    delete layout();
    const bool dark = AppTheme::isDark();
    _wide = Responsive::isWide(this);
    const QColor fg = dark ? QColor(0xF1F5F9) : QColor(0x0F131A);
    const QColor muted = dark ? QColor(0x94A3B8) : QColor(0x6B7280);
    const QColor frostFill = dark ? QColor(0x1E293B) : QColor(0xFCFDFE);
    const QColor frostLine = dark ? QColor(255, 255, 255, 26) : QColor(0xE9EAEB);
    const QString logoPath = dark ? u":/svgs/vornix_white.svg"_s : u":/svgs/vornix.svg"_s;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);

    if (_fields.isThreadView) {
        auto* back = new ChatIconButton(u":/svgs/chat/back.svg"_s, 18, fg, 33, this);
        back->setCircle(frostFill, frostLine, 1);
        back->setObjectName(u"back"_s);
        back->setAccessibleName(chatText(this, u"back"));
        back->setDirectional(true);
        connect(back, &QAbstractButton::clicked, this, &VornAppBar::back);
        row->addWidget(back);
        auto* mark = new Tappable([this] { go(u"/app"_s); }, this);
        mark->setObjectName(u"logo"_s);
        mark->setAccessibleName(chatText(this, u"vornix"));
        mark->setPixmap(logo(logoPath, 24, devicePixelRatioF()));
        row->addWidget(mark);
        // The breadcrumb: "projects" link, a faint slash, then the project's name, which takes the
        // leftover width.
        if (_fields.projectId && !_fields.projectId->isEmpty()) {
            const QString projectId = *_fields.projectId;
            auto* projects = new Tappable([this] { go(u"/app/projects"_s); }, this);
            projects->setObjectName(u"projects"_s);
            projects->setText(chatText(this, u"projects"));
            QFont f = projects->font();
            f.setPixelSize(13);
            projects->setFont(f);
            colour(projects, muted);
            row->addWidget(projects);
            auto* slash = new QLabel(u"/"_s, this);
            slash->setFont(f);
            QColor fainter = muted;
            fainter.setAlphaF(0.6);
            colour(slash, fainter);
            row->addWidget(slash);
            // The id is captured as a copy, so the tap goes to the project shown even if _fields
            // changes before the next build.
            auto* project = new TappableName([this, projectId] { go(u"/app/projects/"_s + projectId); }, this);
            project->setObjectName(u"project"_s);
            QFont bf = f;
            bf.setBold(true);
            project->setFont(bf);
            colour(project, fg);
            const QString name = _fields.projectTitle.value_or(u"Project"_s);
            project->setMinimumWidth(24);
            // The Ignored horizontal policy lets the layout squeeze the name below its text width,
            // down to 24 pixels, while the ElidedLabel cuts the text to fit.
            project->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            project->setFullText(name);
            row->addWidget(project, 1);
        } else {
            auto* title = new kit::ElidedLabel({}, this);   // cut with "…" when the bar is narrow
            title->setObjectName(u"title"_s);
            kit::alignToReadingSide(title);
            QFont f = title->font();
            f.setPixelSize(14);
            f.setBold(true);
            title->setFont(f);
            colour(title, fg);
            const QString text = _fields.title.value_or(chatText(this, u"conversation_txt"));
            title->setFullText(text);
            title->setMinimumWidth(24);
            title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(title, 1);
        }
    } else {
        // The drawer button appears only on narrow windows and only when a callback is given.
        if (_fields.onMenuTap && !_wide) {
            auto* menu = new ChatIconButton(u":/svgs/chat/menu.svg"_s, 22, fg, 34, this);
            menu->setObjectName(u"menu"_s);
            // Reads _fields at click time, so a callback set by setFields is used even though the
            // button was built earlier.
            connect(menu, &QAbstractButton::clicked, this, [this] {
                if (_fields.onMenuTap) _fields.onMenuTap();
            });
            row->addWidget(menu);
        }
        auto* brand = new Tappable([this] { go(u"/app"_s); }, this);
        brand->setObjectName(u"logo"_s);
        brand->setAccessibleName(chatText(this, u"vornix"));
        brand->setPixmap(logo(logoPath, 28, devicePixelRatioF()));
        row->addWidget(brand);
        // The stretch pushes the chip and the parts after it to the right end.
        row->addStretch(1);
    }

    // The language chip.
    auto* chip = new Tappable(
        [this, dark] {
            // The hook is checked and copied at tap time, so a picker set after the build still
            // opens.
            if (!hooks().languagePicker) return;
            auto builder = hooks().languagePicker;
            // The coroutine lambda takes its values as parameters, not captures: parameters are
            // copied into the coroutine frame, while captures live in the closure, a temporary
            // that is destroyed once detach returns.
            kit::detach([](QWidget* self, bool dark, std::function<QWidget*(bool)> builder) -> QCoro::Task<> {
                ModalService::Builder content = [builder, dark](QWidget*) { return builder(dark); };
                const QColor background = dark ? QColor(0x131720) : QColor(Qt::white);
                co_await ModalService::show(self, std::move(content), 480, background);
            }(this, dark, builder));
        },
        this);
    chip->setObjectName(u"language"_s);
    const QString label = languageLabel();
    QFont cf = chip->font();
    cf.setPixelSize(12);
    cf.setWeight(QFont::DemiBold);
    chip->setFont(cf);
    // The label is cut with an ellipsis at 120 pixels on wide windows or 75 on narrow ones; the
    // tooltip and accessible name keep the full name.
    const int maxLabel = _wide ? 120 : 75;
    const QString shown = QFontMetrics(cf).elidedText(label, Qt::ElideRight, maxLabel);
    chip->setText(shown + u"  \u25BE"_s);
    chip->setToolTip(label);
    chip->setAccessibleName(label);
    // HexArgb keeps the alpha of the translucent outline in the style sheet.
    chip->setStyleSheet(u"QLabel { border: 0.8px solid %1; border-radius: 14px; padding: 6px 10px; background: %2; color: %3; }"_s
                            .arg(frostLine.name(QColor::HexArgb), frostFill.name(QColor::HexArgb), fg.name()));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(chip, 0, Qt::AlignVCenter);

    const QString threadId = _fields.threadId.value_or(QString());
    const QString owner = _fields.authorId.value_or(QString());
    // Sharing makes the conversation public: its owner's to do, not a viewer's.
    if (_fields.isThreadView && !threadId.isEmpty() && !_fields.isGroup && _fields.isOwner.value_or(true) && hooks().shareChat) {
        auto* share = new ChatIconButton(u":/svgs/chat/share.svg"_s, 16, fg, 33, this);
        share->setCircle(frostFill, frostLine, 1);
        share->setObjectName(u"share"_s);
        share->setAccessibleName(chatText(this, u"share_chat"));
        connect(share, &QAbstractButton::clicked, this,
                [this, threadId, owner, dark] { openShareChat(this, threadId, owner, dark); });
        row->addWidget(share);
    }
    if (_fields.isThreadView && !threadId.isEmpty() && hooks().headerMenu) {
        QWidget* menu = hooks().headerMenu(threadId, owner, _fields.title.value_or(QString()), _fields.isOwner.value_or(true),
                                           dark, _fields.isGroup, this);
        menu->setObjectName(u"conversation_menu"_s);
        row->addWidget(menu);
    }
    if (signedInIsGuest()) {
        auto* signUp = new Tappable(
            [this] {
                if (kit::Router* r = kit::Router::of(this)) r->push(u"/auth"_s);
            },
            this);
        signUp->setObjectName(u"sign_up"_s);
        signUp->setText(chatText(this, u"sign_up"));
        QFont sf = signUp->font();
        sf.setPixelSize(13);
        sf.setBold(true);
        signUp->setFont(sf);
        signUp->setAlignment(Qt::AlignCenter);
        signUp->setStyleSheet(dark ? u"QLabel { background: white; color: black; border-radius: 15px; padding: 7px 14px; }"_s
                                   : u"QLabel { background: #0F131A; color: white; border-radius: 15px; padding: 7px 14px; }"_s);
        signUp->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(signUp, 0, Qt::AlignVCenter);
    }
    // Widgets created after the bar is visible start hidden; showing each direct child makes the
    // new parts appear at once.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->show();
}
