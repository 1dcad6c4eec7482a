// The projects grid: the create card first, then one card per project, 1, 2 or 3 columns by width,
// cells 165 high and 16 apart. The grid does not scroll itself; inside the page's scroll area it
// makes cards only for the rows on screen, and a changed project repaints only its own card.
#pragma once

#include "models/project.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class CreateProjectCard;
class ProjectCard;
class QScrollArea;

class ProjectGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellHeight = 165;
    static constexpr int kGap = 16;

    explicit ProjectGrid(QWidget* parent = nullptr);

    // The scroll area whose viewport decides which rows are on screen (none: every row).
    void setScrollArea(QScrollArea* area);
    void setProjects(QList<Project> projects);
    const QList<Project>& projects() const { return _projects; }

    int columns() const;
    CreateProjectCard* createCard() const { return _create; }
    // The cards that exist now (those on screen), in grid order.
    QList<ProjectCard*> cards() const;
    ProjectCard* cardFor(const QString& projectId) const { return _cards.value(projectId); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void createRequested();
    void projectTapped(const QString& projectId);
    void editRequested(const Project& project);
    void deleteRequested(const Project& project);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QList<Project> _projects;
    QHash<QString, ProjectCard*> _cards;
    CreateProjectCard* _create;
    QPointer<QScrollArea> _area;
};
