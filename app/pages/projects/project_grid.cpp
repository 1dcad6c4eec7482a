/*
 * Lays out a create card followed by one card per project in fixed-height rows, sizing itself so
 * that its height follows from its width. It creates cards lazily: place() works out which rows
 * meet the scroll area's viewport, builds or refreshes cards only for those rows, and deletes
 * every other card. place() runs again after a scroll, a viewport resize, its own resize, show or
 * layout request, and a new project list, so the set of live cards always follows what is on
 * screen. The _cards hash, keyed by project id, is the state these paths share.
 */
#include "app/pages/projects/project_grid.h"

#include "app/pages/projects/project_card.h"
#include "app/pages/projects/project_rules.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

// The vertical policy is Fixed because the grid sets its own height from heightForWidth; the
// page's scroll area does the scrolling.
ProjectGrid::ProjectGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ProjectGrid"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _create = new CreateProjectCard(this);
    connect(_create, &CreateProjectCard::tapped, this, &ProjectGrid::createRequested);
}

void ProjectGrid::setScrollArea(QScrollArea* area) {
    _area = area;
    if (!area) return;
    // Scrolling changes which rows meet the viewport, so each scroll-bar move re-runs place() to
    // build the newly visible cards and drop the hidden ones.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
    // Watched so that a viewport resize, which can uncover more rows without any scroll, also
    // triggers place() through eventFilter.
    area->viewport()->installEventFilter(this);
}

int ProjectGrid::columns() const { return projectrules::gridColumns(width()); }

int ProjectGrid::heightForWidth(int width) const {
    const int cols = projectrules::gridColumns(width);
    // One cell more than there are projects, since cell 0 is the create card. For example, 4
    // projects in 3 columns give 5 cells, 2 rows and 2*165 + 1*16 = 346 pixels.
    const int cells = int(_projects.size()) + 1;
    const int rows = (cells + cols - 1) / cols;
    return rows * kCellHeight + (rows - 1) * kGap;
}

// Before the widget has a width, the hint computes the height for a 600-pixel width instead.
QSize ProjectGrid::sizeHint() const { return QSize(600, heightForWidth(width() > 0 ? width() : 600)); }

void ProjectGrid::setProjects(QList<Project> projects) {
    _projects = std::move(projects);
    QSet<QString> ids;
    for (const Project& p : std::as_const(_projects)) ids.insert(p.id);
    // Only cards whose project vanished are dropped here. A surviving card keeps its widget and
    // gets the new data through setProject in place().
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (!ids.contains(it.key())) {
            it.value()->hide();
            // hide() makes the card disappear at once, while deleteLater defers destruction to the
            // event loop. A card whose own signal led to this call is therefore not destroyed in
            // the middle of that signal.
            it.value()->deleteLater();
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }
    setFixedHeight(heightForWidth(width()));
    place();
}

// Walks _projects rather than the hash, so the result is in grid order. It skips projects with no
// live card, so it holds only the rows place() last found on screen.
QList<ProjectCard*> ProjectGrid::cards() const {
    QList<ProjectCard*> out;
    for (const Project& p : _projects)
        if (auto* c = _cards.value(p.id)) out.append(c);
    return out;
}

void ProjectGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int h = heightForWidth(width());
    // The height is set only when it differs, which avoids a needless fixed-height change and
    // relayout on every resize.
    if (h != height()) setFixedHeight(h);
    place();
}

bool ProjectGrid::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) place();
    return QWidget::event(event);
}

bool ProjectGrid::eventFilter(QObject* watched, QEvent* event) {
    if (_area && watched == _area->viewport() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void ProjectGrid::place() {
    const int cols = columns();
    // The gaps are removed first and the rest is split evenly. For example, a width of 1000 in 3
    // columns gives (1000 - 32) / 3 = 322.
    const int cellWidth = (width() - (cols - 1) * kGap) / std::max(1, cols);
    const int step = kCellHeight + kGap;
    // The rows that meet the scroll area's viewport (all of them without one).
    int firstRow = 0, lastRow = int(_projects.size() + 1) / std::max(1, cols) + 1;
    if (_area && _area->viewport()) {
        // The viewport's top-left corner in grid coordinates. For example, with the grid scrolled
        // 400 pixels up, top.y() is 400, so with step 181 the first row is 400 / 181 = 2.
        const QPoint top = mapFrom(_area->viewport(), QPoint(0, 0));
        const int visibleTop = top.y(), visibleBottom = top.y() + _area->viewport()->height();
        // When the grid starts below the viewport's top, visibleTop is negative and the first row
        // clamps to 0.
        firstRow = std::max(0, visibleTop / step);
        lastRow = std::max(firstRow, visibleBottom / step);
    }
    auto cellRect = [&](int index) {
        const int row = index / cols, col = index % cols;
        return QRect(col * (cellWidth + kGap), row * step, cellWidth, kCellHeight);
    };
    // The create card sits at cell 0 and is positioned on every pass, whether or not row 0 is
    // visible.
    _create->setGeometry(cellRect(0));
    QSet<QString> shown;
    // Grid index i shows project i - 1, because index 0 belongs to the create card. For example,
    // with 3 columns and rows 2 to 5 visible, indexes 6 through min(count, 17) get cards.
    const int firstIndex = std::max(1, firstRow * cols);
    const int lastIndex = std::min(int(_projects.size()), (lastRow + 1) * cols - 1);
    for (int i = firstIndex; i <= lastIndex; ++i) {
        const Project& p = _projects.at(i - 1);
        ProjectCard* card = _cards.value(p.id);
        if (!card) {
            card = new ProjectCard(p, this);
            connect(card, &ProjectCard::tapped, this, &ProjectGrid::projectTapped);
            connect(card, &ProjectCard::editRequested, this, &ProjectGrid::editRequested);
            connect(card, &ProjectCard::deleteRequested, this, &ProjectGrid::deleteRequested);
            _cards.insert(p.id, card);
        } else {
            // A reused card gets the current Project value, so a changed project updates only its
            // own widget.
            card->setProject(p);
        }
        card->setGeometry(cellRect(i));
        card->show();
        shown.insert(p.id);
    }
    // Cards scrolled out of sight go.
    for (auto it = _cards.begin(); it != _cards.end();) {
        if (!shown.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }
}
