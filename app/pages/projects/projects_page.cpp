/*
 * Builds the projects list page: a header with the title, search field and new-project button, a
 * row of filter chips, and a grid of cards in a width-capped scroll column. The signed-in user's
 * projects stream into _all. Every stream update, query edit or chip choice runs refilter, which
 * hands the grid projectrules::filtered of that list. applyWidth and applyTheme compare against
 * cached tri-state ints and redo the layout or styles only when the value flips. Grid signals open
 * the editor, the delete dialog or the project's route.
 */
#include "app/pages/projects/projects_page.h"

#include "app/components/chat/chat_session.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/components/projects/delete_project_modal.h"
#include "app/components/projects/new_project_modal.h"
#include "app/pages/projects/project_grid.h"
#include "app/providers/providers.h"
#include "app/services/project_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/svg_icon.h"
#include "kit/widgets/scroll_column.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using projectrules::ProjectFilter;

ProjectSearchBar::ProjectSearchBar(QWidget* parent) : QLineEdit(parent) {
    setObjectName(u"ProjectSearchBar"_s);
    setPlaceholderText(dashboardText(this, u"search_by_name"));
    setClearButtonEnabled(true);
    setMinimumHeight(40);
}

void ProjectSearchBar::applyTheme(bool dark) {
    // Removes the icon added by an earlier call, found by its object name, so repeated theme
    // switches leave a single leading icon.
    for (QAction* a : actions())
        if (a->objectName() == u"searchIcon"_s) removeAction(a);
    auto* icon = addAction(QIcon(kit::SvgIcon::render(u":/svgs/dashboard/search.svg"_s, QSize(16, 16),
                                                      dark ? QColor(0x94A3B8) : QColor(0x667085), devicePixelRatioF())),
                           QLineEdit::LeadingPosition);
    icon->setObjectName(u"searchIcon"_s);
    setStyleSheet(u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: 0 8px; "
                  u"font-size: 14px; } QLineEdit:focus { border-color: #327EFA; }"_s.arg(
                      dark ? u"#0F172A"_s : u"#FFFFFF"_s, dark ? u"#FFFFFF"_s : u"#0F172A"_s,
                      dark ? u"#334155"_s : u"#E4E7EC"_s));
}

ProjectFilterChips::ProjectFilterChips(QWidget* parent) : QWidget(parent) {
    setObjectName(u"ProjectFilterChips"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The chips are appended in the same order as the enum values. chip() relies on this when it
    // indexes _chips by int(filter).
    const std::pair<ProjectFilter, const char16_t*> chips[] = {
        {ProjectFilter::all, u"all"}, {ProjectFilter::created, u"created_by_you"}, {ProjectFilter::shared, u"shared_with_you"}};
    for (const auto& [filter, key] : chips) {
        auto* b = new QPushButton(dashboardText(this, key), this);
        b->setObjectName(u"chip_"_s + QString::fromUtf16(key));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(32);
        const ProjectFilter f = filter;
        connect(b, &QPushButton::clicked, this, [this, f] {
            // The selection is updated before the signal, so a listener that reads selected()
            // already sees the new filter.
            setSelected(f);
            Q_EMIT changed(f);
        });
        row->addWidget(b);
        _chips.append(b);
    }
    row->addStretch(1);
}

// QList::value returns nullptr for an index outside the list.
QAbstractButton* ProjectFilterChips::chip(ProjectFilter filter) const { return _chips.value(int(filter)); }

void ProjectFilterChips::setSelected(ProjectFilter filter) {
    _selected = filter;
    // Re-styles with the theme last passed to applyTheme, since the selection only decides which
    // chip gets the filled style.
    applyTheme(_dark);
}

void ProjectFilterChips::applyTheme(bool dark) {
    _dark = dark;
    for (int i = 0; i < _chips.size(); ++i) {
        const bool on = i == int(_selected);
        _chips[i]->setProperty("selected", on);
        _chips[i]->setStyleSheet(
            on ? u"QPushButton { background: %1; color: white; border: 1px solid %1; border-radius: 16px; padding: 0 14px; font-size: 13px; font-weight: 600; }"_s.arg(
                     AppTheme::current().primaryFill.name())
               : u"QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 16px; padding: 0 14px; font-size: 13px; }"_s.arg(
                     dark ? u"#111827"_s : u"#FFFFFF"_s, dark ? u"#CBD5E1"_s : u"#344054"_s, dark ? u"#334155"_s : u"#E4E7EC"_s));
    }
}

ProjectsPage::ProjectsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(u"ProjectsPage"_s);
    const kit::ScrollColumn frame = kit::makeScrollColumn(kMaxWidth);
    _scroll = frame.scroll;
    _pageLayout = frame.pageLayout;
    QWidget* column = frame.column;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_scroll);

    _column = new QVBoxLayout(column);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(16);
    _headerRow = new QHBoxLayout;
    _headerRow->setSpacing(12);
    _title = new QLabel(dashboardText(this, u"projects"), column);
    _title->setObjectName(u"projectsTitle"_s);
    QFont tf = _title->font();
    tf.setPixelSize(24);
    tf.setWeight(QFont::Bold);
    _title->setFont(tf);
    _newButton = new CustomButton(dashboardText(this, u"new_project"), column);
    _newButton->setObjectName(u"newProjectButton"_s);
    _newButton->setShadow(false);
    _newButton->setMinimumHeight(40);
    _search = new ProjectSearchBar(column);
    _chips = new ProjectFilterChips(column);
    _grid = new ProjectGrid(column);
    _grid->setScrollArea(_scroll);
    _column->addLayout(_headerRow);
    _column->addWidget(_chips);
    _column->addWidget(_grid);

    // The callbacks hold a QPointer, so a modal or stream that outlives the page does nothing once
    // the page is gone.
    QPointer<ProjectsPage> self(this);
    auto openEditor = [self](std::optional<Project> project) {
        // nullopt opens the editor for a new project; a Project opens it to edit that project.
        if (self) kit::detach(NewProjectModal::show(self, std::move(project)));
    };
    connect(_newButton, &QAbstractButton::clicked, this, [openEditor] { openEditor(std::nullopt); });
    connect(_grid, &ProjectGrid::createRequested, this, [openEditor] { openEditor(std::nullopt); });
    connect(_grid, &ProjectGrid::editRequested, this, [openEditor](const Project& p) { openEditor(p); });
    connect(_grid, &ProjectGrid::deleteRequested, this, [self](const Project& p) {
        // The page and the project are parameters of the coroutine lambda, so they are copied into
        // its frame and outlive this outer lambda. Captures of a coroutine lambda would not be
        // kept that way.
        if (self) kit::detach([](QPointer<ProjectsPage> page, Project project) -> QCoro::Task<> {
                co_await DeleteProjectModal::show(page, project);
            }(self, p));
    });
    connect(_grid, &ProjectGrid::projectTapped, this, &ProjectsPage::openProject);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _query = text;
        refilter();
    });
    connect(_chips, &ProjectFilterChips::changed, this, [this] { refilter(); });

    // Re-subscribes whenever the auth state changes. The direct call after it covers a user who is
    // already signed in at construction.
    kit::watch(this, authStateProvider, [this] { followUser(); });
    followUser();
    // Both apply calls run here with _wide and _dark still at -1, so the first call always lays
    // out and styles the page.
    applyWidth();
    applyTheme();
}

ProjectsPage::~ProjectsPage() = default;

QAbstractButton* ProjectsPage::newProjectButton() const { return _newButton; }

void ProjectsPage::followUser() {
    const QString uid = signedInUid();
    // If the user is the same and the stream is live, nothing needs doing. Otherwise the old
    // stream is cancelled and the list is emptied and refiltered at once, so a previous account's
    // projects never stay on screen while the new stream starts.
    if (uid == _uid && _subscription.isActive()) return;
    _uid = uid;
    _subscription.cancel();
    _all.clear();
    refilter();
    // When signed out, the page keeps an empty list and has no subscription.
    if (uid.isEmpty()) return;
    QPointer<ProjectsPage> self(this);
    _subscription = ProjectService::streamProjects(uid).listen(
        [self](const QList<Project>& projects) {
            if (!self) return;
            self->_all = projects;
            self->refilter();
        },
        [self](const kit::Error&) {
            // A failing list shows no projects; the create card stays.
            if (!self) return;
            self->_all.clear();
            self->refilter();
        });
}

// Uses the chips' current selection rather than the value carried by the changed signal.
void ProjectsPage::refilter() { _grid->setProjects(projectrules::filtered(_all, _query, _chips->selected(), _uid)); }

void ProjectsPage::openProject(const QString& projectId) {
    // Does nothing when the page has no router above it. The id is percent-encoded into the path.
    if (auto* router = kit::Router::of(this))
        router->push(u"/app/projects/"_s + QString::fromUtf8(QUrl::toPercentEncoding(projectId)));
}

void ProjectsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void ProjectsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change or re-parenting may change the theme. applyTheme itself skips the work when
    // darkness is unchanged.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme();
}

void ProjectsPage::applyTheme() {
    const bool dark = AppTheme::isDark();
    // _dark starts at -1, which matches neither 0 nor 1.
    if (int(dark) == _dark) return;
    _dark = dark;
    _title->setStyleSheet(dark ? u"color: #FFFFFF;"_s : u"color: #0F172A;"_s);
    // The outlined button with its plus.
    _newButton->setBackgroundColor(dark ? QColor(0x111827) : QColor(Qt::white));
    _newButton->setLabelColor(dark ? QColor(0xE2E8F0) : QColor(0x327EFA));
    _newButton->setBorderColor(dark ? QColor(0x334155) : QColor(0x327EFA));
    _newButton->setLabel(u"+  "_s + dashboardText(this, u"new_project"));
    _search->applyTheme(dark);
    _chips->applyTheme(dark);
    _grid->update();
}

void ProjectsPage::applyWidth() {
    const bool wide = Responsive::isWide(this);
    if (int(wide) == _wide) return;
    _wide = wide;
    const int side = wide ? 32 : 16;
    _pageLayout->setContentsMargins(side, side, side, 40);
    // Wide: title, search (280) and button in one row; narrow: the search full width beneath.
    while (_headerRow->count()) delete _headerRow->takeAt(0);
    // Taking the search out of the column first means it ends up in exactly one layout, whichever
    // branch runs.
    _column->removeWidget(_search);
    _headerRow->addWidget(_title);
    _headerRow->addStretch(1);
    if (wide) {
        _search->setFixedWidth(280);
        _headerRow->addWidget(_search);
    } else {
        // setFixedWidth(280) pinned both the minimum and the maximum, so both are reset to let the
        // field fill the row.
        _search->setMinimumWidth(0);
        _search->setMaximumWidth(QWIDGETSIZE_MAX);
        // Index 1 is just below the header row and above the chips.
        _column->insertWidget(1, _search);
    }
    _headerRow->addWidget(_newButton);
}
