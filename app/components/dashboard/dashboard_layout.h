// The dashboard's frame around its branch area: on a wide window a permanent side bar that collapses to
// a rail (its width animated between 280 and 60), on a narrow one a drawer that slides in over the page.
#pragma once

#include "app/components/dashboard/account_values.h"
#include "models/vornix_user.h"
#include "kit/async/animation.h"

#include <QPointer>
#include <QWidget>

#include "app/components/dashboard/collapsed_sidebar_rail.h"
#include "app/components/dashboard/dashboard_drawer.h"

class DashboardLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandedWidth = 280;
    static constexpr int kCollapsedWidth = 60;
    static constexpr int kAnimationMs = 250;

    // topBar: the conversation app bar above the branch area (may be null); body: the branch area.
    DashboardLayout(QWidget* topBar, QWidget* body, QWidget* parent = nullptr);

    void setUser(const QString& userId, const std::optional<AccountSnapshot>& account);
    // The signed-in user's live profile for the account card (nullopt while it loads or failed).
    void setProfile(const std::optional<VornixUser>& profile);
    void setCollapsed(bool collapsed);
    // The top bar is shown only on a narrow window (it carries the button that opens the drawer).
    void setTopBarNarrowOnly(bool narrowOnly) {
        _barNarrowOnly = narrowOnly;
        relayout();
    }
    bool isCollapsed() const { return _collapsed; }
    bool isWide() const { return _wide; }

    int sidePanelWidth() const;
    bool dividerVisible() const;
    DashboardDrawer* drawer() const { return _drawer; }
    CollapsedSidebarRail* rail() const { return _rail; }
    // The narrow layout's slide-in drawer.
    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const { return _drawerOpen; }
    DashboardDrawer* mobileDrawer() const { return _mobileDrawer; }

Q_SIGNALS:
    // The collapsed flag changed by the side bar's own buttons.
    void collapsedChanged(bool collapsed);
    void navigateRequested(const QString& location);
    void vornBookRequested();
    void newProjectRequested();
    void newChatMenuChosen(const QString& value);
    void createAccountRequested();
    void accountMenuChosen(int index);
    // A side bar or rail has been built and drawn.
    void sidePanelShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildSide();
    void relayout();
    void wireDrawer(DashboardDrawer* drawer);
    void announceSidePanel();
    void applyProfile(DashboardDrawer* drawer);
    bool dark() const;

    QWidget* _topBar;
    QWidget* _body;
    QWidget* _side;          // the clipping box of the wide layout
    QWidget* _scrim;         // behind the narrow drawer
    QPointer<DashboardDrawer> _drawer;
    QPointer<CollapsedSidebarRail> _rail;
    QPointer<DashboardDrawer> _mobileDrawer;
    QString _userId;
    std::optional<AccountSnapshot> _account;
    std::optional<VornixUser> _profile;
    bool _collapsed = false;
    bool _wide = true;
    bool _drawerOpen = false;
    bool _barNarrowOnly = false;
    bool _builtDark = false;   // the look the side bar and rail were built for
    kit::Animation _width;     // 0 expanded .. 1 collapsed
    kit::Animation _slide;     // the narrow drawer, 0 hidden .. 1 shown
};
