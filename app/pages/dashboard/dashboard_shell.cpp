#include "app/pages/dashboard/dashboard_shell.h"

#include "app/components/chat/vorn_app_bar.h"
#include "app/components/dashboard/dashboard_drawer.h"
#include "app/components/dashboard/dashboard_layout.h"
#include "app/components/dashboard/new_chat_modals.h"
#include "app/components/dashboard/user_info_ui.h"
#include "app/components/dashboard/user_options.h"
#include "app/components/projects/new_project_modal.h"
#include "app/pages/dashboard/account_switch_watch.h"
#include "app/pages/dashboard/own_session_watch.h"
#include "app/services/auth_service.h"
#include "app/services/vornbook_service.h"
#include "kit/async/task.h"
#include "app/providers/providers.h"
#include "app/theme/app_theme.h"
#include "kit/async/animation.h"
#include "kit/router/router.h"
#include "kit/router/shell_navigation.h"
#include "kit/widgets/fade_out.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The page being left is drawn over the branch area and fades out over this time (linear), so that the
// branches cross-fade.
constexpr int kBranchFadeMs = 250;
}  // namespace

DashboardShell::DashboardShell(kit::ShellNavigation* navigation, QWidget* parent) : QWidget(parent), _navigation(navigation) {
    setObjectName(u"DashboardShell"_s);
    // The branch area's bar in its default form; on a narrow window its menu button opens the drawer.
    VornAppBar::Fields bar;
    bar.onMenuTap = [this] { _layout->openDrawer(); };
    _topBar = new VornAppBar(std::move(bar));
    _layout = new DashboardLayout(_topBar, navigation->view(), this);
    navigation->view()->setAutoFillBackground(true);
    applyFrameColour();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_layout);

    _shownBranch = navigation->currentIndex();
    connect(navigation, &kit::ShellNavigation::currentIndexChanged, this, [this](int index) {
        QStackedWidget* view = _navigation->view();
        QWidget* left = view->widget(_shownBranch);
        _shownBranch = index;
        if (!left || !isVisible() || view->size().isEmpty()) return;
        delete _fade;
        _fade = new kit::FadeOut(left->grab(QRect(QPoint(), view->size())), view, kBranchFadeMs);
    });
    connect(_layout, &DashboardLayout::navigateRequested, this, &DashboardShell::navigate);
    connect(_layout, &DashboardLayout::accountMenuChosen, this, &DashboardShell::accountMenuChosen);
    connect(_layout, &DashboardLayout::createAccountRequested, this, [this] {
        if (auto* r = kit::Router::of(this)) r->push(u"/auth/register"_s);
    });
    connect(_layout, &DashboardLayout::collapsedChanged, this, [](bool c) { sidebarCollapsedProvider().set(c); });
    kit::watch(this, sidebarCollapsedProvider, [this] { _layout->setCollapsed(sidebarCollapsedProvider().value()); });
    kit::watch(this, authStateProvider, [this] { applyUser(); });
    kit::watch(this, userDocStreamProvider, [this] { applyUser(); });
    connect(_layout, &DashboardLayout::newChatMenuChosen, this, [this](const QString& value) {
        const bool dark = AppTheme::isDark();
        if (value == u"new_group"_s) kit::detach(NewGroupChatModal::show(this, dark));
        else if (value == u"new_private"_s) kit::detach(NewPrivateChatModal::show(this, dark));
    });
    connect(_layout, &DashboardLayout::newProjectRequested, this, [this] { kit::detach(NewProjectModal::show(this)); });
    connect(_layout, &DashboardLayout::vornBookRequested, this, [this] { kit::detach(VornBookService::open(this)); });
    // Opening the notebook should find a token ready: fetched quietly whenever a side bar or rail
    // has been drawn.
    connect(_layout, &DashboardLayout::sidePanelShown, this, [] { kit::detach(VornBookService::prefetchToken()); });
    _layout->setCollapsed(sidebarCollapsedProvider().value());
    applyUser();
    // The device follows the signed-in user's push topic (and only that user's).
    if (const auto user = AuthService::getUser()) AccountSwitchWatch::instance().shellStarted(user->uid);
    // This device's own sign-in session, once ended elsewhere, signs it out.
    new OwnSessionWatch(this);
}

void DashboardShell::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyFrameColour();
}

void DashboardShell::applyFrameColour() {
    // The branch area's page frame: the pages inside draw on it.
    QWidget* body = _navigation->view();
    const QColor colour = AppTheme::isDark() ? QColor(0x020617) : QColor(Qt::white);
    if (body->palette().color(QPalette::Window) == colour) return;
    QPalette pal = body->palette();
    pal.setColor(QPalette::Window, colour);
    body->setPalette(pal);
}

void DashboardShell::applyUser() {
    const auto& state = authStateProvider().value();
    std::optional<AccountSnapshot> account;
    QString uid;
    if (state.hasValue() && state.value().has_value()) {
        const AuthUser& user = *state.value();
        uid = user.uid;
        account = AccountSnapshot{user.displayName, user.email, std::nullopt, user.isAnonymous};
    }
    _layout->setUser(uid, account);
    const auto& profile = userDocStreamProvider().value();
    if (profile.hasValue() && profile.value().has_value()) _layout->setProfile(*profile.value());
}

void DashboardShell::accountMenuChosen(int index) {
    const QString location = UserOptions::entries().value(index).location;
    if (location == u"/auth"_s) {
        // Log-out: the sign-out runs on while the sign-in page opens at once.
        kit::detach(AuthService::signOut());
        if (auto* router = kit::Router::of(this)) router->go(location);
        return;
    }
    navigate(location);
}

void DashboardShell::navigate(const QString& location) {
    auto* router = kit::Router::of(this);
    if (!router || location.isEmpty()) return;
    // Conversations are pushed so that going back returns to the dashboard; branches are entered.
    if (location.startsWith(u"/app/threads/"_s))
        router->push(location);
    else
        router->go(location);
}
