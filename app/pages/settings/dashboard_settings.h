// The frame of every settings page: the title, the strip of settings tabs (which also holds log-out)
// and, below it, the page of the current settings route.
#pragma once

#include "kit/async/animation.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class QLabel;
class QScrollArea;
class QHBoxLayout;

namespace kit {
class Router;
}

struct SettingsTabInfo {
    QString path;
    QString labelKey;
    QString inactiveIcon;
    QString activeIcon;
};

class SettingsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollMs = 350;
    // The log-out tab's path only marks it: the strip never opens it.
    static constexpr const char* kLogOutPath = "/auth/login";

    explicit SettingsTab(QWidget* parent = nullptr);
    ~SettingsTab() override;

    // The tabs in the order of the strip.
    static const std::vector<SettingsTabInfo>& tabs();
    // Whether a tab is shown active at location (its path is a prefix of the location).
    static bool isActive(const QString& location, const QString& path);

    const QString& location() const { return _location; }
    // Follows a new location: the highlight moves and, once drawn, the active tab is centred.
    void setLocation(const QString& location);
    QScrollArea* scrollArea() const { return _scroll; }
    QWidget* item(const QString& path) const;
    // The shades over the strip's left and right edges, shown while more tabs lie beyond that edge, so that
    // a label cut by the edge reads as the start of a tab further along.
    QWidget* leftFade() const { return _fades[0]; }
    QWidget* rightFade() const { return _fades[1]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Item;
    QWidget* _buildNavItem(const SettingsTabInfo& tab, bool active, const QString& key);
    void _scrollToActiveTab(const QString& location, const std::vector<SettingsTabInfo>& tabs);
    void build();
    void tapped(const SettingsTabInfo& tab);
    void followRouter();
    void placeFades();
    // Centres the active tab when it is not wholly in view.
    void bringActiveTabIntoView();

    QScrollArea* _scroll;
    QPointer<QWidget> _fades[2];
    QWidget* _row = nullptr;
    QHBoxLayout* _rowLayout = nullptr;
    QString _location;
    std::map<QString, QString> _keys;   // path -> the item's key, made once per path
    std::map<QString, QPointer<QWidget>> _items;
    QPointer<kit::Router> _router;
    kit::Animation _scrollAnimation;
    int _scrollFrom = 0;
    int _scrollTo = 0;
    bool _dark = false;
};

class DashboardSettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 860;

    explicit DashboardSettings(QWidget* child, QWidget* parent = nullptr);

    SettingsTab* tabStrip() const { return _tabs; }
    QWidget* content() const { return _content; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme();
    void place();

    QWidget* _content;
    QLabel* _title;
    SettingsTab* _tabs;
    QWidget* _child;
    QWidget* _gapTop;
    QWidget* _gapBottom;
};
