// "/app/projects": the user's projects as cards, narrowed by a text query and by who created them;
// the create card and the header's button open the editor, a card opens the project's workspace.
#pragma once

#include "app/pages/projects/project_rules.h"
#include "kit/async/subscription.h"
#include "models/project.h"

#include <QLineEdit>
#include <QWidget>

class ProjectGrid;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class CustomButton;

// The search field: a search icon, the hint and a control that empties it.
class ProjectSearchBar : public QLineEdit {
    Q_OBJECT
public:
    explicit ProjectSearchBar(QWidget* parent = nullptr);
    void applyTheme(bool dark);
};

// The three filter chips, the chosen one in the accent blue.
class ProjectFilterChips : public QWidget {
    Q_OBJECT
public:
    explicit ProjectFilterChips(QWidget* parent = nullptr);
    void setSelected(projectrules::ProjectFilter filter);
    projectrules::ProjectFilter selected() const { return _selected; }
    QAbstractButton* chip(projectrules::ProjectFilter filter) const;
    void applyTheme(bool dark);

Q_SIGNALS:
    void changed(projectrules::ProjectFilter filter);

private:
    QList<QAbstractButton*> _chips;
    projectrules::ProjectFilter _selected = projectrules::ProjectFilter::all;
    bool _dark = false;
};

class ProjectsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1100;

    explicit ProjectsPage(QWidget* parent = nullptr);
    ~ProjectsPage() override;

    ProjectSearchBar* searchBar() const { return _search; }
    ProjectFilterChips* chips() const { return _chips; }
    ProjectGrid* grid() const { return _grid; }
    QAbstractButton* newProjectButton() const;
    QScrollArea* scrollArea() const { return _scroll; }
    bool isWideLayout() const { return _wide == 1; }
    const QString& query() const { return _query; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followUser();
    void refilter();
    void applyWidth();
    void applyTheme();
    void openProject(const QString& projectId);

    QString _uid;
    QString _query;
    QList<Project> _all;
    kit::Subscription _subscription;
    int _wide = -1;
    int _dark = -1;
    QScrollArea* _scroll;
    QVBoxLayout* _pageLayout;
    QHBoxLayout* _headerRow;
    QVBoxLayout* _column;
    QLabel* _title;
    CustomButton* _newButton;
    ProjectSearchBar* _search;
    ProjectFilterChips* _chips;
    ProjectGrid* _grid;
};
