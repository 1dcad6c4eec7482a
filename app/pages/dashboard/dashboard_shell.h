// The frame around the dashboard's five branches: the side bar / rail / drawer layout with the current
// branch beside it, following the signed-in user and the collapsed flag.
#pragma once

#include <QPointer>
#include <QWidget>

namespace kit {
class ShellNavigation;
}
class DashboardLayout;

class DashboardShell : public QWidget {
    Q_OBJECT
public:
    explicit DashboardShell(kit::ShellNavigation* navigation, QWidget* parent = nullptr);

    DashboardLayout* frame() const { return _layout; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyUser();
    void applyFrameColour();
    void navigate(const QString& location);
    void accountMenuChosen(int index);

    kit::ShellNavigation* _navigation;
    DashboardLayout* _layout;
    QWidget* _topBar;
    int _shownBranch = 0;
    QPointer<QWidget> _fade;   // the branch being left, fading out
};
