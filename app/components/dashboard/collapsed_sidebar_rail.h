// The side bar collapsed to a 60-wide rail: expand button, the navigation as icon buttons, and the
// user's avatar at the foot.
#pragma once

#include <QWidget>

#include <functional>

#include <QToolButton>

class CollapsedSidebarRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 60;

    CollapsedSidebarRail(QString userName, bool isDark, std::function<void()> onExpand, std::function<void()> onNewChat,
                         QWidget* parent = nullptr);

    void setMember(bool member);           // a signed-in user who is not a guest sees projects
    void setAvatar(const QString& url);    // the profile's avatar, or empty for the initial
    static QString initialFor(const QString& name);

    QWidget* expandButton() const { return _expand; }
    QToolButton* projectsButton() const { return _projects; }

Q_SIGNALS:
    void navigateRequested(const QString& location);
    void vornBookRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* iconButton(const QString& icon, const QString& tip, int iconSize = 16);

    QString _name;
    bool _dark;
    QToolButton* _expand;
    QToolButton* _projects;
    class RailAvatar* _avatar;
};
