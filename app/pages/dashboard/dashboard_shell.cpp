#include "app/pages/dashboard/dashboard_shell.h"

#include "app/components/dashboard/dashboard_drawer.h"
#include "app/components/dashboard/dashboard_layout.h"
#include "app/components/dashboard/user_info_ui.h"
#include "app/components/dashboard/user_options.h"
#include "app/providers/providers.h"
#include "app/theme/app_theme.h"
#include "kit/router/router.h"
#include "kit/router/shell_navigation.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The slim bar above the branch area that opens the drawer on a narrow window.
class MenuBar : public QWidget {
public:
    MenuBar(bool dark, std::function<void()> onMenu, QWidget* parent) : QWidget(parent), _onMenu(std::move(onMenu)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        _button = new kit::SvgIcon(u":/svgs/dashboard/menu.svg"_s, dark ? QColor::fromRgba(0xB3FFFFFF) : QColor(0x627188), 22, this);
        _button->setCursor(Qt::PointingHandCursor);
        _button->setToolTip(DashboardShell::tr("Menu"));
        _button->installEventFilter(this);
        row->addWidget(_button);
        row->addStretch(1);
    }
    QSize sizeHint() const override { return {320, 48}; }

protected:
    bool eventFilter(QObject* w, QEvent* e) override {
        if (w == _button && e->type() == QEvent::MouseButtonRelease && _onMenu) _onMenu();
        return QWidget::eventFilter(w, e);
    }

private:
    QWidget* _button;
    std::function<void()> _onMenu;
};
}  // namespace

DashboardShell::DashboardShell(kit::ShellNavigation* navigation, QWidget* parent) : QWidget(parent), _navigation(navigation) {
    setObjectName(u"DashboardShell"_s);
    const bool dark = AppTheme::isDark(this);
    _topBar = new MenuBar(dark, [this] { _layout->openDrawer(); }, nullptr);
    _layout = new DashboardLayout(_topBar, navigation->view(), this);
    _layout->setTopBarNarrowOnly(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_layout);

    connect(_layout, &DashboardLayout::navigateRequested, this, &DashboardShell::navigate);
    connect(_layout, &DashboardLayout::createAccountRequested, this, [this] {
        if (auto* r = kit::Router::of(this)) r->push(u"/auth/register"_s);
    });
    connect(_layout, &DashboardLayout::collapsedChanged, this, [](bool c) { sidebarCollapsedProvider().set(c); });
    kit::watch(this, sidebarCollapsedProvider, [this] { _layout->setCollapsed(sidebarCollapsedProvider().value()); });
    kit::watch(this, authStateProvider, [this] { applyUser(); });
    kit::watch(this, userDocStreamProvider, [this] { applyUser(); });
    _layout->setCollapsed(sidebarCollapsedProvider().value());
    applyUser();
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
    for (DashboardDrawer* d : {_layout->drawer(), _layout->mobileDrawer()}) {
        if (!d || !d->accountCard()) continue;
        const auto& profile = userDocStreamProvider().value();
        if (profile.hasValue() && profile.value().has_value()) d->accountCard()->setProfile(*profile.value());
        connect(d->accountCard(), &UserInfoUI::menuEntryChosen, this, [this](int index) {
            navigate(UserOptions::entries().value(index).location);
        }, Qt::UniqueConnection);
    }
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
