/*
 * Shows one project by id as a page that switches between a spinner, a "not found" view and a
 * scrollable workspace. The workspace holds a header with share and menu actions, a chat composer,
 * a recent-threads list and side cards for instructions, memory and context files. It follows the
 * signed-in user and keeps two live subscriptions, one to the project and one to its threads, and
 * each update rebuilds only the parts that changed. Its width decides whether the side panel sits
 * beside the composer or under it. Sending, uploading and removing run as detached coroutines that
 * check the page is still alive after each await before touching it.
 */
#include "app/pages/projects/project_details_page.h"

#include "app/theme/menu_look.h"
#include "app/components/chat/chat_session.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/projects/delete_project_modal.h"
#include "app/components/projects/new_project_modal.h"
#include "app/pages/projects/project_modals.h"
#include "app/pages/projects/project_rules.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/chat_service.h"
#include "app/services/project_service.h"
#include "app/services/storage_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "kit/async/alive.h"
#include "kit/async/clock.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/svg_icon.h"
#include "plugins/clipboard/client/clipboard.h"
#include "plugins/file_selector/client/file_selector.h"
#include "plugins/share_sheet/client/share_sheet.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/scroll_column.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A plain widget that runs a callback when clicked; it is used for the context drop area, the side
// cards and the recent-thread rows.
class Tappable : public QWidget {
public:
    explicit Tappable(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
    }
    void tap() {
        if (_onTap) _onTap();
    }

protected:
    // The release must land inside the widget, so pressing and then dragging off before letting go
    // runs nothing.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
    }

private:
    std::function<void()> _onTap;
};

// Builds a plain-text label with a fixed pixel size; the "role" property is what the selectors in
// applyTheme's style sheet match to pick its colour.
QLabel* textLabel(const QString& text, const char* role, int px, QWidget* parent, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setProperty("role", QString::fromLatin1(role));
    QFont f = l->font();
    f.setPixelSize(px);
    if (bold) f.setWeight(QFont::Bold);
    l->setFont(f);
    return l;
}

// Builds an icon-less flat button; applyTheme later picks and tints its icon by the object name
// given here.
QToolButton* iconButton(const QString& name, const QString& tooltip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setIconSize(QSize(20, 20));
    return b;
}

// An elided single line that follows its width.
class ElidedLabel : public QLabel {
public:
    // An Ignored horizontal size policy keeps a long title from widening its layout; the label
    // takes whatever width it is given and elides to that.
    ElidedLabel(const char* role, int px, QWidget* parent, bool bold = false) : QLabel(parent) {
        // Stored text (titles, file names) is shown as written, never read as markup.
        setTextFormat(Qt::PlainText);
        setProperty("role", QString::fromLatin1(role));
        QFont f = font();
        f.setPixelSize(px);
        if (bold) f.setWeight(QFont::Bold);
        setFont(f);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(10);
    }
    // The tooltip always carries the whole text, so an elided title can still be read in full.
    void setFullText(const QString& text) {
        _full = text;
        setToolTip(kit::plainToolTip(text));
        elide();
    }
    const QString& fullText() const { return _full; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Only the width changes what fits; lists move and stretch their rows' heights often.
        if (e->size().width() != e->oldSize().width()) elide();
    }

private:
    // The elision width never drops below 10, so a label not yet laid out (width 0) still shows a
    // few characters instead of nothing.
    void elide() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(10, width()))); }
    QString _full;
};

}  // namespace

// Pages are added to _states in the order waiting, missing, workspace, and showState selects a
// page by the integer value of State, so this order must match that enum. _validId is computed
// from the id before any stream is opened.
ProjectDetailsPage::ProjectDetailsPage(QString projectId, QWidget* parent)
    : QWidget(parent), _projectId(std::move(projectId)), _validId(ProjectService::isPlainSegment(_projectId)) {
    setObjectName(u"ProjectDetailsPage"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _states = new QStackedWidget(this);
    outer->addWidget(_states);

    // Waiting: a spinner in the middle.
    auto* waiting = new QWidget;
    auto* wl = new QVBoxLayout(waiting);
    wl->addStretch(1);
    wl->addWidget(new kit::ProgressRing(28, 2.5), 0, Qt::AlignHCenter);
    wl->addStretch(1);
    _states->addWidget(waiting);

    // Not found: a bar with a back control, then a folder and the text in the middle.
    auto* missing = new QWidget;
    missing->setObjectName(u"projectNotFound"_s);
    auto* ml = new QVBoxLayout(missing);
    ml->setContentsMargins(16, 12, 16, 12);
    auto* bar = new QHBoxLayout;
    auto* back = iconButton(u"notFoundBack"_s, u"Back"_s, missing);
    // Both back controls share goBack, so leaving from "not found" behaves like leaving the
    // workspace.
    connect(back, &QToolButton::clicked, this, [this] { goBack(); });
    bar->addWidget(back);
    bar->addStretch(1);
    ml->addLayout(bar);
    ml->addStretch(1);
    auto* folder = new kit::SvgIcon(u":/svgs/dashboard/folder.svg"_s, QColor(0x98A2B3), 48, missing);
    folder->setObjectName(u"notFoundIcon"_s);
    ml->addWidget(folder, 0, Qt::AlignHCenter);
    ml->addSpacing(12);
    auto* notFound = textLabel(u"Project not found"_s, "muted", 16, missing);
    notFound->setObjectName(u"notFoundText"_s);
    ml->addWidget(notFound, 0, Qt::AlignHCenter);
    ml->addStretch(2);
    _states->addWidget(missing);

    // The workspace.
    const kit::ScrollColumn frame = kit::makeScrollColumn(kMaxWidth);
    _scroll = frame.scroll;
    _pageLayout = frame.pageLayout;
    QWidget* column = frame.column;
    auto* col = new QVBoxLayout(column);
    // From the context list up to the scrolled page, each box grows to what its content needs before
    // laying it out: a file added otherwise first squeezes every row into the old height, and the
    // rows are laid out a second time once the boxes around have grown.
    _pageLayout->setSizeConstraint(QLayout::SetMinimumSize);
    col->setSizeConstraint(QLayout::SetMinimumSize);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* headerBack = iconButton(u"projectBack"_s, u"Back"_s, column);
    connect(headerBack, &QToolButton::clicked, this, [this] { goBack(); });
    header->addWidget(headerBack);
    auto* title = new ElidedLabel("title", 22, column, true);
    title->setObjectName(u"projectTitle"_s);
    _title = title;
    header->addWidget(_title, 1);
    auto* shareButton = new QPushButton(u"Share"_s, column);
    shareButton->setObjectName(u"projectShare"_s);
    shareButton->setProperty("role", u"outlined"_s);
    shareButton->setCursor(Qt::PointingHandCursor);
    shareButton->setMinimumHeight(36);
    connect(shareButton, &QPushButton::clicked, this, [this] { share(); });
    header->addWidget(shareButton);
    _menu = iconButton(u"projectMenu"_s, u"More options"_s, column);
    // A fresh menu is built on every click and deletes itself when closed, so its look always
    // matches the current theme.
    connect(_menu, &QToolButton::clicked, this, [this] {
        auto* menu = new QMenu(this);
        menu->setObjectName(u"projectMenuPanel"_s);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setMinimumWidth(165);
        applyMenuLook(menu, AppTheme::isDark());
        connect(menu->addAction(u"Edit details"_s), &QAction::triggered, this, [this] { editDetails(); });
        connect(menu->addAction(u"Files in project"_s), &QAction::triggered, this, [this] { openFiles(); });
        QAction* del = menu->addAction(u"Delete project"_s);
        del->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/dashboard/trash.svg"_s, QSize(16, 16), QColor(0xEF4444), devicePixelRatioF())));
        connect(del, &QAction::triggered, this, [this] { deleteProject(); });
        // The x offset of width minus 165 lines the menu's right edge up with the button's right
        // edge; with a 32-pixel button the menu starts 133 pixels left of it and opens below.
        menu->popup(_menu->mapToGlobal(QPoint(_menu->width() - 165, _menu->height())));
    });
    header->addWidget(_menu);
    col->addLayout(header);
    _goals = textLabel(QString(), "muted", 14, column);
    _goals->setObjectName(u"projectGoals"_s);
    _goals->setWordWrap(true);
    _goals->setContentsMargins(40, 4, 0, 0);
    col->addWidget(_goals);
    col->addSpacing(24);

    // Body.
    _body = new QBoxLayout(QBoxLayout::LeftToRight);
    _body->setSpacing(28);
    col->addLayout(_body);

    // Callbacks capture a guarded pointer, so a send or an upload request that arrives after the
    // page is destroyed is simply dropped.
    QPointer<ProjectDetailsPage> self(this);
    _composer = new CustomChatBox(
        &_controller, false, AppTheme::isDark(), &_intent,
        [self](const QString& text, const std::optional<QString>& intent, const QStringList& files) {
            // The composer only hands over the text, intent and files; _handleSend decides whether
            // anything is actually sent.
            if (self) kit::detach(self->_handleSend(text, files, intent));
        },
        false, column);

    _recents = new QWidget(column);
    _recents->setObjectName(u"projectRecents"_s);
    auto* rl = new QVBoxLayout(_recents);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(4);
    rl->addWidget(textLabel(u"Recents"_s, "heading", 15, _recents, true));
    rl->addSpacing(6);
    _recentList = new QVBoxLayout;
    _recentList->setSpacing(4);
    rl->addLayout(_recentList);
    // Recents stays hidden until showRecents receives at least one thread.
    _recents->hide();

    _sidePanel = new QWidget(column);
    _sideColumn = new QVBoxLayout(_sidePanel);
    // No size constraint: one would reset the column's fixed width to the cards' minimum each time the
    // context files change (the column shrank to some 200 pixels once a file was listed).
    _sideColumn->setContentsMargins(0, 0, 0, 0);
    _sideColumn->setSpacing(16);
    // sideCard writes the card's body label into the given member, which showProject fills in
    // later.
    _instructionsCard = sideCard(u"instructionsCard"_s, u"Instructions"_s, &_instructionsText);
    _memoryCard = sideCard(u"memoryCard"_s, u"Memory"_s, &_memoryText);
    _sideColumn->addWidget(_instructionsCard);
    _sideColumn->addWidget(_memoryCard);

    // Context: a heading with an add control, then the files or the empty area.
    _contextCard = new QWidget(_sidePanel);
    _contextCard->setObjectName(u"contextCard"_s);
    _contextCard->setProperty("card", true);
    _contextCard->setAttribute(Qt::WA_StyledBackground);
    auto* cc = new QVBoxLayout(_contextCard);
    cc->setSizeConstraint(QLayout::SetMinimumSize);
    cc->setContentsMargins(16, 14, 16, 14);
    cc->setSpacing(8);
    auto* ch = new QHBoxLayout;
    ch->addWidget(textLabel(u"Context"_s, "heading", 15, _contextCard, true));
    ch->addStretch(1);
    _contextBusy = textLabel(QString(), "muted", 12, _contextCard);
    ch->addWidget(_contextBusy);
    auto* add = iconButton(u"contextAdd"_s, u"Add"_s, _contextCard);
    // The add button and the empty area both start the same upload; _uploadContextFile ignores a
    // second start while one is running.
    connect(add, &QToolButton::clicked, this, [self] {
        if (self) kit::detach(self->_uploadContextFile());
    });
    ch->addWidget(add);
    cc->addLayout(ch);
    _contextEmpty = new Tappable([self] {
        if (self) kit::detach(self->_uploadContextFile());
    }, _contextCard);
    _contextEmpty->setObjectName(u"contextEmpty"_s);
    auto* ce = new QVBoxLayout(_contextEmpty);
    ce->setContentsMargins(12, 16, 12, 16);
    ce->addWidget(new kit::SvgIcon(u":/svgs/projects/file_generic.svg"_s, QColor(), 36, _contextEmpty), 0, Qt::AlignHCenter);
    auto* emptyText = textLabel(u"Upload PDFs, documents, or other text to add context to this project."_s, "muted", 12, _contextEmpty);
    emptyText->setWordWrap(true);
    emptyText->setAlignment(Qt::AlignCenter);
    ce->addWidget(emptyText);
    cc->addWidget(_contextEmpty);
    _contextList = new QVBoxLayout;
    _contextList->setSpacing(6);
    cc->addLayout(_contextList);
    _sideColumn->addWidget(_contextCard);
    _sideColumn->addStretch(1);

    // The workspace becomes page 2, and the page starts on the spinner until the project stream
    // answers.
    _states->addWidget(_scroll);
    _states->setCurrentIndex(0);

    // followUser also runs once here. It returns early when the user and its subscription are
    // unchanged, so extra calls from the watch cost nothing.
    kit::watch(this, authStateProvider, [this] { followUser(); });
    followUser();
    // The theme is forced on the first call because no look has been applied yet to compare
    // against.
    applyWidth();
    applyTheme(true);
}

ProjectDetailsPage::~ProjectDetailsPage() = default;

QWidget* ProjectDetailsPage::sideCard(const QString& name, const QString& heading, QLabel** body) {
    QPointer<ProjectDetailsPage> self(this);
    const bool instructions = name == u"instructionsCard"_s;
    // A tap does nothing until a project has arrived, because each modal needs the current project
    // to edit.
    auto* card = new Tappable([self, instructions] {
        if (!self || !self->_project) return;
        if (instructions) kit::detach(ProjectInstructionsModal::show(self, *self->_project));
        else kit::detach(ProjectMemoryModal::show(self, *self->_project));
    }, _sidePanel);
    card->setObjectName(name);
    card->setProperty("card", true);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(16, 14, 16, 14);
    l->setSpacing(6);
    l->addWidget(textLabel(heading, "heading", 15, card, true));
    auto* text = textLabel(QString(), "muted", 13, card);
    text->setWordWrap(true);
    text->setMaximumHeight(96);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    l->addWidget(text);
    *body = text;
    return card;
}

// Resubscribes only when the signed-in uid changed, or when the same user has no active project
// stream. An invalid id with an unchanged uid returns at once and leaves "not found" showing.
void ProjectDetailsPage::followUser() {
    const QString uid = signedInUid();
    if (uid == _uid && (_projectSub.isActive() || !_validId)) return;
    _uid = uid;
    _projectSub.cancel();
    _threadsSub.cancel();
    // Clearing the project keeps menu actions and side cards from acting on another user's data
    // while the new stream loads.
    _project.reset();
    if (uid.isEmpty()) {
        showState(State::Waiting);
        return;
    }
    if (!_validId) {   // a decoded link brought "a/b", ".." or the like: no such project can exist
        showState(State::NotFound);
        return;
    }
    showState(State::Waiting);
    QPointer<ProjectDetailsPage> self(this);
    _projectSub = ProjectService::streamProject(uid, _projectId).listen(
        [self](const std::optional<Project>& project) {
            if (!self) return;
            self->_project = project;
            // An empty value means the project does not exist or was deleted while open, so the
            // page switches to "not found" at once.
            if (!project) {
                self->showState(State::NotFound);
                return;
            }
            self->showProject();
            self->showState(State::Workspace);
        },
        [](const kit::Error&) {
            // The spinner or the last shown project stays.
        });
    // Threads are streamed separately from the project and only refill the recents list; errors on
    // this stream are not handled here.
    _threadsSub = ProjectService::streamProjectThreads(uid, _projectId)
                      .listen([self](const QList<Thread>& threads) {
                          if (self) self->showRecents(threads);
                      });
}

void ProjectDetailsPage::showState(State state) {
    _state = state;
    _states->setCurrentIndex(int(state));
}

// Called only after _project has a value. The goals line falls back to the description, and blank
// or whitespace-only instructions and memory show a prompt text instead.
void ProjectDetailsPage::showProject() {
    const Project& p = *_project;
    static_cast<ElidedLabel*>(_title)->setFullText(p.title);
    const QString goals = p.goals.isEmpty() ? p.description : p.goals;
    _goals->setText(goals);
    _goals->setVisible(!goals.isEmpty());
    const QString instructions = p.instructions.value_or(QString());
    _instructionsText->setText(instructions.trimmed().isEmpty() ? u"Add instructions to fine-tune Vornix's responses."_s
                                                                : instructions);
    const QString memory = p.memory.value_or(QString());
    _memoryText->setText(memory.trimmed().isEmpty() ? u"Project memory will show here after a few chats."_s : memory);

    // The context files, one row each. A row whose entry is unchanged is kept: adding or removing
    // one file makes or drops only that file's row.
    const QList<QVariantMap> files = p.contextFiles.value_or(QList<QVariantMap>());
    // The empty area is updated before the equality check, so it stays right even when the file
    // rows are left alone.
    _contextEmpty->setVisible(files.isEmpty());
    // An unchanged list leaves every row and its scroll position as it is.
    if (files == _contextEntries) return;
    QList<QWidget*> oldRows = _contextRows;
    QList<QVariantMap> oldEntries = _contextEntries;
    _contextRows.clear();
    _contextEntries.clear();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QVariantMap& entry = files[i];
        QWidget* row = nullptr;
        // Entries are matched as whole maps, and a matched old row is taken out of both lists, so
        // each old row is reused at most once. For old [A,B,C] and new [A,C,D], A and C are
        // reused, D gets a new row and B is left over to be deleted.
        const qsizetype kept = oldEntries.indexOf(entry);
        if (kept >= 0) {
            row = oldRows.takeAt(kept);
            oldEntries.removeAt(kept);
        } else {
            row = contextRow(entry);
        }
        // New rows are not in the layout yet and always count as out of place; reused rows move
        // only when their position changed.
        if (_contextList->indexOf(row) != i) {
            _contextList->removeWidget(row);
            _contextList->insertWidget(int(i), row);
        }
        _contextRows.append(row);
        _contextEntries.append(entry);
    }
    // Leftover rows are hidden before the deferred delete so they vanish from the card right away.
    for (QWidget* row : std::as_const(oldRows)) {
        _contextList->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    // Restyles only if the light or dark look changed since the last call.
    applyTheme(false);
}

// The entry is captured by value, so the remove button later deletes exactly the map this row was
// built from.
QWidget* ProjectDetailsPage::contextRow(const QVariantMap& entry) {
    QPointer<ProjectDetailsPage> self(this);
    auto* row = new QWidget(_contextCard);
    row->setObjectName(u"contextRow"_s);
    // Rows keep their height: a file added or removed then moves the rows below it instead of
    // squeezing every row of the list for a moment and laying each out again.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(0, 2, 0, 2);
    r->setSpacing(8);
    const QString format = projectrules::formatOfEntry(entry);
    auto* icon = new kit::SvgIcon(projectrules::fileTypeIcon(format, false), QColor(), 26, row);
    icon->setObjectName(u"fileTypeIcon"_s);
    r->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new ElidedLabel("text", 13, row);
    name->setObjectName(u"contextName"_s);
    name->setFullText(projectrules::nameOfEntry(entry));
    texts->addWidget(name);
    auto* fmt = textLabel(format.toUpper(), "muted", 11, row);
    fmt->setObjectName(u"contextFormat"_s);
    texts->addWidget(fmt);
    r->addLayout(texts, 1);
    auto* remove = iconButton(u"contextRemove"_s, u"Remove"_s, row);
    remove->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/chat/close.svg"_s, QSize(16, 16), QColor(0x98A2B3), devicePixelRatioF())));
    connect(remove, &QToolButton::clicked, this, [self, entry] {
        if (self) kit::detach(self->_removeContextFile(entry));
    });
    r->addWidget(remove);
    return row;
}

void ProjectDetailsPage::showRecents(const QList<Thread>& threads) {
    // The whole list is rebuilt on each update; old rows are deleted later, which keeps this safe
    // even when called from a row's own click.
    for (QWidget* row : std::as_const(_recentRows)) row->deleteLater();
    _recentRows.clear();
    _recents->setVisible(!threads.isEmpty());
    QPointer<ProjectDetailsPage> self(this);
    const QDateTime now = QDateTime::currentDateTime();
    for (const Thread& t : threads) {
        const QString threadId = t.id;
        auto* row = new Tappable([self, threadId] {
            if (!self) return;
            // Ids are percent-encoded before they go into the path and query, so an id with a
            // space or a slash reaches the router as a single segment.
            const auto enc = [](const QString& v) { return QString::fromUtf8(QUrl::toPercentEncoding(v)); };
            if (auto* router = kit::Router::of(self))
                router->push(u"/app/threads/"_s + enc(threadId) + u"?projectId="_s + enc(self->_projectId));
        }, _recents);
        row->setObjectName(u"recentRow"_s);
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->setProperty("card", true);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(12, 10, 12, 10);
        r->setSpacing(10);
        r->addWidget(new kit::SvgIcon(u":/svgs/chat/chat.svg"_s, QColor(0x98A2B3), 18, row));
        auto* title = new ElidedLabel("text", 14, row);
        title->setObjectName(u"recentTitle"_s);
        title->setFullText(t.title);
        r->addWidget(title, 1);
        // All rows share one "now", so their relative date labels agree with each other.
        r->addWidget(textLabel(t.createdAtLabel(now), "muted", 12, row));
        _recentList->addWidget(row);
        _recentRows.append(row);
    }
    applyTheme(false);
}

void ProjectDetailsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth();
}

void ProjectDetailsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change can mean a theme switch, and a new parent can change the inherited look, so
    // both re-check the theme.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme(false);
}

// Margins are 32 pixels on wide screens and 16 otherwise. A page 1000 pixels wide gives 1000 minus
// 64, or 936, capped at kMaxWidth, and that width picks one or two columns.
void ProjectDetailsPage::applyWidth() {
    const bool wide = Responsive::isWide(this);
    const int side = wide ? 32 : 16;
    _pageLayout->setContentsMargins(side, side, side, 40);
    // The available width is the column's: the page less its padding, at most 1100.
    const int available = std::min(kMaxWidth, width() - 2 * side);
    const bool two = projectrules::isTwoColumnWorkspace(available);
    // The body is rebuilt only when the column count flips, not on every resize.
    if (int(two) == _twoColumns) return;
    _twoColumns = two;
    // Deleting the layout items frees the old main column layout but not the widgets it held; they
    // are added again below.
    while (_body->count()) {
        QLayoutItem* item = _body->takeAt(0);
        if (item->layout() == _mainColumn) _mainColumn = nullptr;   // rebuilt below; its widgets stay
        delete item;
    }
    _mainColumn = new QVBoxLayout;
    _mainColumn->setSpacing(0);
    if (two) {
        _body->setDirection(QBoxLayout::LeftToRight);
        _body->setSpacing(28);
        _mainColumn->addWidget(_composer);
        _mainColumn->addSpacing(24);
        _mainColumn->addWidget(_recents);
        _mainColumn->addStretch(1);
        _body->addLayout(_mainColumn, 7);
        // Two columns fix the side panel's width; one column clears both limits that setFixedWidth
        // set, so the panel can stretch.
        _sidePanel->setFixedWidth(kSideWidth);
        _body->addWidget(_sidePanel, 0, Qt::AlignTop);
    } else {
        _body->setDirection(QBoxLayout::TopToBottom);
        _body->setSpacing(0);
        _sidePanel->setMinimumWidth(0);
        _sidePanel->setMaximumWidth(QWIDGETSIZE_MAX);
        _mainColumn->addWidget(_composer);
        _mainColumn->addSpacing(24);
        _mainColumn->addWidget(_sidePanel);
        _mainColumn->addSpacing(24);
        _mainColumn->addWidget(_recents);
        _body->addLayout(_mainColumn);
    }
}

// Without force, nothing is restyled unless the look changed. The four colours fill %1 text, %2
// muted, %3 card background and %4 lines.
void ProjectDetailsPage::applyTheme(bool force) {
    const bool dark = AppTheme::isDark();
    if (!force && int(dark) == _dark) return;
    _dark = dark;
    const QString text = dark ? u"#FFFFFF"_s : u"#0F172A"_s;
    const QString muted = dark ? u"#94A3B8"_s : u"#667085"_s;
    const QString line = dark ? u"#1E293B"_s : u"#E4E7EC"_s;
    const QString cardBg = dark ? u"#111827"_s : u"#FFFFFF"_s;
    setStyleSheet(u"QLabel[role=\"title\"], QLabel[role=\"heading\"], QLabel[role=\"text\"] { color: %1; background: transparent; }"
                  u"QLabel[role=\"muted\"] { color: %2; background: transparent; }"
                  u"QWidget[card=\"true\"] { background: %3; border: 1px solid %4; border-radius: 14px; }"
                  u"#contextEmpty { border: 1px dashed %4; border-radius: 12px; background: transparent; }"
                  u"QPushButton[role=\"outlined\"] { color: %1; background: transparent; border: 1px solid %4; border-radius: 10px; padding: 0 16px; font-weight: 600; }"
                  u"QPushButton[role=\"outlined\"]:hover { border-color: #327EFA; }"_s.arg(text, muted, cardBg, line));
    // After the sheet: setting a sheet polishes the composer's texts afresh, which puts back the
    // colours they had when a sheet first reached them (the other look's, after a switch).
    _composer->setDark(dark);
    const QColor iconTint = dark ? QColor(0xCBD5E1) : QColor(0x475467);
    const qreal dpr = devicePixelRatioF();
    // Only the back, menu and add buttons are re-tinted; other tool buttons, such as the context
    // remove buttons, keep the icon they were built with.
    for (auto* b : findChildren<QToolButton*>()) {
        const QString n = b->objectName();
        QString icon;
        if (n == u"projectBack"_s || n == u"notFoundBack"_s) icon = u":/svgs/chat/back.svg"_s;
        else if (n == u"projectMenu"_s) icon = u":/svgs/dashboard/dots.svg"_s;
        else if (n == u"contextAdd"_s) icon = u":/svgs/dashboard/plus.svg"_s;
        if (!icon.isEmpty()) b->setIcon(QIcon(kit::SvgIcon::render(icon, QSize(20, 20), iconTint, dpr)));
    }
}

// Goes back in history when possible, and otherwise to the project list, which covers a page
// opened directly from a link.
void ProjectDetailsPage::goBack() {
    auto* router = kit::Router::of(this);
    if (!router) return;
    if (router->canPop()) router->pop();
    else router->go(u"/app/projects"_s);
}

void ProjectDetailsPage::setSending(bool sending) {
    _sending = sending;
    _composer->setSending(sending);
}

// The context card is disabled during an upload, so neither the add control nor a remove button
// can start another request.
void ProjectDetailsPage::setUploading(bool uploading) {
    _uploading = uploading;
    _contextBusy->setText(uploading ? dashboardText(this, u"please_wait") : QString());
    _contextCard->setEnabled(!uploading);
}

// Does nothing when there is neither text nor an attachment. The project id and title are copied
// before the await, because the stream may replace _project while the thread is being created.
QCoro::Task<> ProjectDetailsPage::_handleSend(QString text, QStringList attachmentUrls, std::optional<QString> intent) {
    if (text.isEmpty() && attachmentUrls.isEmpty()) co_return;
    const auto user = AuthService::getUser();
    // A second Enter under the spinner would start a second conversation.
    if (!user || !_project || _sending) co_return;
    setSending(true);
    // The composer is cleared as soon as sending starts; on failure restoreLastSend puts the text,
    // intent and attachments back.
    _controller.clear();
    auto alive = kit::alive(this);
    const QString projectId = _project->id;
    const QString projectTitle = _project->title;
    try {
        const QString firstPrompt = text.isEmpty() ? u"Sent attachment"_s : text;
        // An attachment-only send still needs a first prompt to create the thread, so a fixed
        // placeholder stands in for the empty text.
        const QString threadId = co_await ChatService::createThread(user->uid, firstPrompt, projectId, projectTitle);
        if (alive)
            if (auto* router = kit::Router::of(this))
                router->push(projectrules::conversationLocation(threadId, projectId, text, intent, attachmentUrls));
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive) {
            // Nothing was sent: the text, the tool and the attachments go back into the composer.
            _composer->restoreLastSend();
            ToastService::show(this, u"Failed to start chat: "_s + error, std::nullopt, ToastType::error);
        }
    }
    // The spinner is cleared on success and on failure alike, unless the page is already gone.
    if (alive) setSending(false);
}

// The busy state starts only after a file is picked, so an open or cancelled dialog never disables
// the card. A cancel just clears the state and returns.
QCoro::Task<> ProjectDetailsPage::_uploadContextFile() {
    const auto user = AuthService::getUser();
    if (!user || !_project || _uploading) co_return;
    auto alive = kit::alive(this);
    const QString uid = user->uid;
    const QString projectId = _project->id;
    QString url;
    try {
        plugins::file_selector::DialogOptions options;
        options.filters.append({u"Documents"_s, projectrules::contextFileExtensions()});
        const QString path = co_await plugins::file_selector::FileSelector::openFile(options);
        if (!alive) co_return;
        if (path.isEmpty()) {
            setUploading(false);
            co_return;
        }
        setUploading(true);
        const QFileInfo info(path);
        const QString name = info.fileName();
        // One millisecond timestamp is used for both the storage path and uploadedAt, so the same
        // file name uploaded twice gets two separate objects.
        const qint64 now = kit::clock().nowMs();
        const QString objectPath = ProjectService::contextFilePath(uid, projectId, now, name);
        url = co_await StorageService::uploadFile(path, objectPath);
        QVariantMap entry;
        entry.insert(u"name"_s, name);
        entry.insert(u"size"_s, qint64(info.size()));
        entry.insert(u"format"_s, projectrules::formatOf(name));
        entry.insert(u"url"_s, url);
        // The upload time is written as local time with milliseconds and without a zone suffix.
        entry.insert(u"uploadedAt"_s, QDateTime::fromMSecsSinceEpoch(now).toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz"_s));
        co_await ProjectService::addProjectContextFile(entry, projectId, uid);
        if (alive) ToastService::show(this, u"Context file added"_s, std::nullopt, ToastType::success);
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive) ToastService::show(this, u"Upload failed: "_s + error, std::nullopt, ToastType::error);
        // The copy no entry names would otherwise stay downloadable for good.
        if (!url.isEmpty()) kit::detach(ProjectService::deleteProjectObject(url, projectId, uid));
    }
    if (alive) setUploading(false);
}

// Uses the page's id rather than _project, so a remove still reaches the right project while the
// stream is reloading.
QCoro::Task<> ProjectDetailsPage::_removeContextFile(QVariantMap entry) {
    const auto user = AuthService::getUser();
    if (!user) co_return;
    auto alive = kit::alive(this);
    try {
        co_await ProjectService::removeProjectContextFile(entry, _projectId, user->uid);
        if (alive) ToastService::show(this, u"File removed"_s, std::nullopt, ToastType::info);
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive) ToastService::show(this, error, std::nullopt, ToastType::error);
    }
}

void ProjectDetailsPage::share() {
    // The link is copied before the share sheet opens, and the toast shows right away without
    // waiting for either step.
    const QString link = projectrules::shareLink(_projectId);
    kit::detach(plugins::clipboard::Clipboard::setText(link));
    plugins::share_sheet::ShareContent content;
    content.text = link;
    kit::detach([](plugins::share_sheet::ShareContent c) -> QCoro::Task<> {
        try {
            co_await plugins::share_sheet::ShareSheet::share(c);
        } catch (...) {
            // The link is on the clipboard already; a sheet that cannot open changes nothing.
        }
    }(content));
    ToastService::show(this, u"Link copied to clipboard"_s, std::nullopt, ToastType::success);
}

void ProjectDetailsPage::editDetails() {
    if (_project) kit::detach(NewProjectModal::show(this, *_project));
}

void ProjectDetailsPage::openFiles() {
    if (_project) kit::detach(ProjectFilesModal::show(this, *_project));
}

void ProjectDetailsPage::deleteProject() {
    // The page is passed as a guarded pointer with a copy of the project, so the modal still has
    // valid data if the stream changes or drops _project while it is open.
    if (_project) kit::detach([](QPointer<ProjectDetailsPage> page, Project p) -> QCoro::Task<> {
            co_await DeleteProjectModal::show(page, p);
        }(this, *_project));
}
