// One project in the grid: folder icon, title, description and date, a border and shadow that follow
// the pointer over 180 ms, and a menu with edit and delete.
#pragma once

#include "kit/async/animation.h"
#include "models/project.h"

#include <QWidget>

class QMenu;

class ProjectCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHoverMs = 180;

    explicit ProjectCard(Project project, QWidget* parent = nullptr);

    const Project& project() const { return _project; }
    // Shows another state of the same project (repaints only when something shown changed).
    void setProject(const Project& project);
    // Whether two states of a project look the same on a card.
    static bool looksTheSame(const Project& a, const Project& b);
    // Pictures of card bodies kept for painting (one per size and look).
    static int cachedBodies();

    QRect menuButtonRect() const;
    // The menu at the top corner (built when first opened).
    QMenu* openMenu();
    double hover() const { return _hover.value(); }

Q_SIGNALS:
    void tapped(const QString& projectId);
    void editRequested(const Project& project);
    void deleteRequested(const Project& project);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Project _project;
    QString _date;
    kit::Animation _hover;
};

// The first cell of the grid: a plus and "create_new_project" over five faint circles; the shadow
// lifts while the pointer is over it.
class CreateProjectCard : public QWidget {
    Q_OBJECT
public:
    explicit CreateProjectCard(QWidget* parent = nullptr);
    double hover() const { return _hover.value(); }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    kit::Animation _hover;
};
