/*
 * Builds three project dialogs: a read-only list of the project's files, an instructions editor,
 * and a memory viewer/editor. Each one lays itself out inside a ProjectDialogFrame, and its static
 * show() hands ModalService a builder that makes a fresh dialog from a copied Project and the
 * theme at call time. The two editors save through ProjectService as a detached coroutine. Each
 * coroutine first checks for a signed-in user and a clear _busy flag, sets busy and refreshes the
 * buttons, and after the await stops if the dialog died. On failure it shows an error toast.
 */
#include "app/pages/projects/project_modals.h"

#include "app/components/chat/open_url.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/components/projects/project_dialog_frame.h"
#include "app/pages/projects/project_rules.h"
#include "app/services/auth_service.h"
#include "app/services/modal_service.h"
#include "app/services/project_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "app/theme/scroll_bar_look.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The width in pixels passed to ModalService::show by all three dialogs.
constexpr int kWidth = 460;

QLabel* label(const QString& text, const QString& color, int px, QWidget* parent, bool bold = false) {
    auto* l = new QLabel(text, parent);
    // Plain text, so project names and other stored strings are never read as markup.
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    if (bold) f.setWeight(QFont::DemiBold);
    l->setFont(f);
    l->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color));
    return l;
}

// The empty state of a file tab: an icon above a line of text.
QWidget* emptyState(const QString& icon, const QString& text, ProjectDialogFrame* frame) {
    // Created without a parent; adding it to the stacked widget takes ownership of it.
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 28, 0, 28);
    col->setSpacing(10);
    col->addWidget(new kit::SvgIcon(icon, QColor(), 48, w), 0, Qt::AlignHCenter);
    auto* l = label(text, frame->mutedColor(), 13, w);
    l->setAlignment(Qt::AlignCenter);
    col->addWidget(l);
    return w;
}

QString errorText(const kit::Error& error) {
    // Only the invalid-argument code gets the "Exception: " prefix; every other error shows its
    // text unchanged.
    return error.code == u"invalid-argument"_s ? u"Exception: "_s + error.text() : error.text();
}

}  // namespace

// ---- files ------------------------------------------------------------------------------------------------

ProjectFilesModal::ProjectFilesModal(Project project, bool isDark, QWidget* parent) : QWidget(parent) {
    setObjectName(u"ProjectFilesModal"_s);
    // The page order is fixed: index 0 is always the Generated empty state and index 1 is
    // Uploaded, either a list or its own empty state. showsUploaded and select both rely on this
    // order.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _frame = new ProjectDialogFrame(u"Files in project"_s, QString(), isDark, this);
    outer->addWidget(_frame);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    auto makeTab = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, _frame);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(34);
        tabs->addWidget(b);
        return b;
    };
    _generatedTab = makeTab(u"Generated"_s, u"generatedTab"_s);
    _uploadedTab = makeTab(u"Uploaded"_s, u"uploadedTab"_s);
    tabs->addStretch(1);
    _frame->content()->addLayout(tabs);

    _pages = new QStackedWidget(_frame);
    _pages->addWidget(emptyState(u":/svgs/projects/generated.svg"_s, u"No generated files yet"_s, _frame));
    // A project with no contextFiles value is treated as having none, and gets the Uploaded empty
    // state.
    const QList<QVariantMap> files = project.contextFiles.value_or(QList<QVariantMap>());
    if (files.isEmpty()) {
        _pages->addWidget(emptyState(u":/svgs/projects/file_generic.svg"_s, u"No uploaded files yet"_s, _frame));
    } else {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        applyScrollBarLook(scroll->verticalScrollBar());
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new QWidget;
        list->setAutoFillBackground(false);
        auto* col = new QVBoxLayout(list);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        for (int i = 0; i < files.size(); ++i) {
            const QVariantMap& entry = files.at(i);
            // A 1-pixel separator goes before each row except the first, so lines appear only
            // between files.
            if (i > 0) {
                auto* line = new QWidget(list);
                line->setFixedHeight(1);
                line->setStyleSheet(u"background: %1;"_s.arg(_frame->lineColor()));
                col->addWidget(line);
            }
            auto* row = new QWidget(list);
            row->setObjectName(u"uploadedFileRow"_s);
            auto* r = new QHBoxLayout(row);
            r->setContentsMargins(0, 10, 0, 10);
            r->setSpacing(10);
            const QString format = projectrules::formatOfEntry(entry);
            auto* icon = new kit::SvgIcon(projectrules::fileTypeIcon(format, true), QColor(), 28, row);
            icon->setObjectName(u"fileTypeIcon"_s);
            r->addWidget(icon);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* name = label(projectrules::nameOfEntry(entry), _frame->textColor(), 14, row, true);
            name->setMinimumWidth(0);
            // The Ignored horizontal policy drops the label's width hint, so a long file name
            // cannot widen the dialog and the label takes only the width the row gives it.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(name);
            texts->addWidget(label(format.toUpper(), _frame->mutedColor(), 12, row));
            r->addLayout(texts, 1);
            const QString url = entry.value(u"url"_s).toString();
            // An entry without a url gets no buttons. When it has one, both Download and Open call
            // openUrl with that same url; they differ only in tooltip, icon and object name.
            if (!url.isEmpty()) {
                for (const auto& [text, icn] : {std::pair{u"Download"_s, u":/svgs/chat/download.svg"_s},
                                                std::pair{u"Open"_s, u":/svgs/chat/open_external.svg"_s}}) {
                    auto* b = new QToolButton(row);
                    b->setObjectName(text == u"Open"_s ? u"openFile"_s : u"downloadFile"_s);
                    b->setToolTip(text);
                    b->setAutoRaise(true);
                    b->setCursor(Qt::PointingHandCursor);
                    b->setIcon(QIcon(kit::SvgIcon::render(icn, QSize(18, 18), QColor(_frame->mutedColor()), devicePixelRatioF())));
                    // The slot is given the button as its context and captures the url by value,
                    // so it stays valid after the constructor's locals are gone.
                    connect(b, &QToolButton::clicked, b, [url] { openUrl(url); });
                    r->addWidget(b);
                }
            }
            col->addWidget(row);
            _rows.append(row);
        }
        col->addStretch(1);
        scroll->setWidget(list);
        list->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        // About 60 pixels per file, capped at 320. For example, 3 files give 180, and 6 or more
        // give 320.
        scroll->setMinimumHeight(std::min(320, int(files.size()) * 60));
        _pages->addWidget(scroll);
    }
    _frame->content()->addWidget(_pages);
    connect(_generatedTab, &QAbstractButton::clicked, this, [this] { select(false); });
    connect(_uploadedTab, &QAbstractButton::clicked, this, [this] { select(true); });
    // The dialog opens on the Generated tab.
    select(false);
}

bool ProjectFilesModal::showsUploaded() const { return _pages->currentIndex() == 1; }

void ProjectFilesModal::select(bool uploaded) {
    _pages->setCurrentIndex(uploaded ? 1 : 0);
    const bool dark = _frame->isDark();
    for (QAbstractButton* b : {_generatedTab, _uploadedTab}) {
        // A tab is "on" when its side matches the request. With uploaded true, the uploaded tab
        // compares true == true and gets the filled style, while the generated tab compares false
        // == true and gets the outlined one.
        const bool on = (b == _uploadedTab) == uploaded;
        b->setStyleSheet(
            on ? u"QPushButton { background: %1; color: white; border: none; border-radius: 10px; padding: 0 16px; font-weight: 600; }"_s.arg(
                     AppTheme::current().primaryFill.name())
               : u"QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; padding: 0 16px; }"_s.arg(
                     dark ? u"#111827"_s : u"#FFFFFF"_s, _frame->textColor(), _frame->lineColor()));
    }
}

QCoro::Task<> ProjectFilesModal::show(QWidget* context, Project project) {
    const bool dark = AppTheme::isDark();
    // Named before the wait: g++ 12 can destroy a temporary of the awaited call twice.
    const ModalService::Builder build = [project, dark](QWidget*) -> QWidget* { return new ProjectFilesModal(project, dark); };
    co_await ModalService::show(context, build, kWidth);
}

// ---- instructions ---------------------------------------------------------------------------------------

ProjectInstructionsModal::ProjectInstructionsModal(Project project, bool isDark, QWidget* parent)
    : QWidget(parent), _project(std::move(project)) {
    // The save button starts with an empty label; refresh() at the end of the constructor gives it
    // its text and enabled state.
    setObjectName(u"ProjectInstructionsModal"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new ProjectDialogFrame(dashboardText(this, u"set_instructions"), QString(), isDark, this);
    outer->addWidget(frame);
    // "… follow in <b>title</b> workspace." with the title escaped.
    frame->subtitleLabel()->setTextFormat(Qt::RichText);
    frame->subtitleLabel()->setText(u"Set project-specific instructions that Vornix will follow in <b>%1</b> workspace."_s.arg(
        _project.title.toHtmlEscaped()));
    frame->subtitleLabel()->show();

    frame->content()->addWidget(label(dashboardText(this, u"instruction_details"), frame->textColor(), 13, frame, true));
    _field = new QPlainTextEdit(frame);
    _field->setObjectName(u"instructionsField"_s);
    _field->setPlaceholderText(
        u"e.g. Always write responses in bullet points, adopt a professional tone, focus on concise summaries..."_s);
    _field->setStyleSheet(frame->fieldStyle());
    _field->setMinimumHeight(160);
    _field->setPlainText(_project.instructions.value_or(QString()));
    frame->content()->addWidget(_field);
    // The label is left empty here because refresh() sets it from the busy state.
    _save = frame->primaryButton(QString());
    _save->setObjectName(u"saveInstructions"_s);
    frame->content()->addWidget(_save);
    connect(_field, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    // The click slot holds a QPointer and tests it before starting the save. kit::detach runs the
    // coroutine without the slot waiting on it.
    QPointer<ProjectInstructionsModal> self(this);
    connect(_save, &QAbstractButton::clicked, this, [self] {
        if (self) kit::detach(self->_saveInstructions());
    });
    refresh();
}

void ProjectInstructionsModal::refresh() {
    _save->setLabel(dashboardText(this, _busy ? u"please_wait" : u"save_instructions"));
    // Disabled while busy or while the field holds only whitespace. For example, "   " keeps the
    // button off even though it is not empty.
    _save->setDisabled(_busy || _field->toPlainText().trimmed().isEmpty());
}

QCoro::Task<> ProjectInstructionsModal::_saveInstructions() {
    const auto user = AuthService::getUser();
    // Repeats the button's own checks, so a call made while a save is running, or with no user,
    // does nothing.
    if (!user || _busy || _field->toPlainText().trimmed().isEmpty()) co_return;
    _busy = true;
    refresh();
    auto alive = kit::alive(this);
    try {
        // The values are copied into the coroutine frame before the await, so the request uses the
        // text as it was at the click. The text goes out as typed; only the emptiness check trims
        // it.
        const QString instructions = _field->toPlainText();
        const QString projectId = _project.id;
        const QString uid = user->uid;
        co_await ProjectService::updateProjectInstructions(instructions, projectId, uid);
        // If the dialog was destroyed during the await, the coroutine returns without touching any
        // member.
        if (!alive) co_return;
        _busy = false;
        ToastService::show(this, dashboardText(this, u"instructions_saved"), std::nullopt, ToastType::success);
        // On success the dialog closes, so only _busy is reset and the buttons are not refreshed.
        // The failure path below instead re-enables them through refresh().
        ModalService::close(this, true);
        co_return;
    } catch (...) {
        // Reads the exception being handled, so it must run inside the catch block.
        const kit::Error error = kit::Error::current();
        if (alive) ToastService::show(this, errorText(error), std::nullopt, ToastType::error);
    }
    if (!alive) co_return;
    _busy = false;
    refresh();
}

QCoro::Task<> ProjectInstructionsModal::show(QWidget* context, Project project) {
    const bool dark = AppTheme::isDark();
    const ModalService::Builder build = [project, dark](QWidget*) -> QWidget* {
        return new ProjectInstructionsModal(project, dark);
    };
    co_await ModalService::show(context, build, kWidth);
}

// ---- memory ---------------------------------------------------------------------------------------------

ProjectMemoryModal::ProjectMemoryModal(Project project, bool isDark, QWidget* parent)
    : QWidget(parent), _project(std::move(project)) {
    // The last saved memory text is kept in _stored. Cancel restores it, and a sent note is
    // appended to it.
    setObjectName(u"ProjectMemoryModal"_s);
    _stored = _project.memory.value_or(QString());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new ProjectDialogFrame(dashboardText(this, u"memory"), dashboardText(this, u"project_memory_subtitle"),
                                         isDark, this);
    outer->addWidget(frame);
    // Index 0 is viewing and index 1 is editing; refresh() picks one from _editing.
    _modes = new QStackedWidget(frame);
    frame->content()->addWidget(_modes);

    // Viewing: the memory in a box that scrolls past 220, the note field with its send control, edit.
    auto* viewing = new QWidget;
    auto* vc = new QVBoxLayout(viewing);
    vc->setContentsMargins(0, 0, 0, 0);
    vc->setSpacing(12);
    auto* box = new QScrollArea(viewing);
    box->setObjectName(u"memoryBox"_s);
    box->setWidgetResizable(true);
    box->setMaximumHeight(220);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyScrollBarLook(box->verticalScrollBar());
    box->setStyleSheet(u"#memoryBox { border: 1px solid %1; border-radius: 12px; background: %2; }"_s.arg(
        frame->lineColor(), isDark ? u"#0F172A"_s : u"#F8FAFC"_s));
    // Created without a parent; setWidget below moves it into the scroll box.
    _view = label(QString(), frame->textColor(), 13, nullptr);
    _view->setObjectName(u"memoryView"_s);
    _view->setWordWrap(true);
    _view->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    _view->setContentsMargins(12, 10, 12, 10);
    _view->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setWidget(_view);
    box->viewport()->setAutoFillBackground(false);
    vc->addWidget(box);
    auto* noteRow = new QHBoxLayout;
    noteRow->setSpacing(8);
    _note = new QLineEdit(viewing);
    _note->setObjectName(u"memoryNote"_s);
    _note->setPlaceholderText(u"Tell Vornix what to remember and what to forget"_s);
    _note->setStyleSheet(frame->fieldStyle());
    noteRow->addWidget(_note, 1);
    auto* send = new QToolButton(viewing);
    send->setObjectName(u"sendNote"_s);
    send->setToolTip(u"Send"_s);
    send->setCursor(Qt::PointingHandCursor);
    send->setFixedSize(38, 38);
    send->setIcon(QIcon(kit::SvgIcon::render(u":/svgs/chat/send.svg"_s, QSize(18, 18), QColor(Qt::white), devicePixelRatioF())));
    send->setStyleSheet(u"QToolButton { background: #327EFA; border: none; border-radius: 19px; } QToolButton:disabled { background: #98A2B3; }"_s);
    _send = send;
    noteRow->addWidget(send);
    vc->addLayout(noteRow);
    _edit = frame->secondaryButton(dashboardText(this, u"edit_memory"));
    _edit->setObjectName(u"editMemory"_s);
    vc->addWidget(_edit);
    _modes->addWidget(viewing);

    // Editing: the memory field with cancel and save.
    auto* editing = new QWidget;
    auto* ec = new QVBoxLayout(editing);
    ec->setContentsMargins(0, 0, 0, 0);
    ec->setSpacing(12);
    ec->addWidget(label(dashboardText(this, u"instruction_details"), frame->textColor(), 13, editing, true));
    _memory = new QPlainTextEdit(editing);
    _memory->setObjectName(u"memoryField"_s);
    _memory->setStyleSheet(frame->fieldStyle());
    _memory->setMinimumHeight(200);
    // The edit field starts with the stored memory, and the view reads from this field (see
    // refresh), so the two show the same text.
    _memory->setPlainText(_stored);
    ec->addWidget(_memory);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _cancel = frame->secondaryButton(dashboardText(this, u"cancel"));
    _saveButton = frame->primaryButton(dashboardText(this, u"save_memory"));
    _saveButton->setObjectName(u"saveMemory"_s);
    buttons->addWidget(_cancel, 1);
    buttons->addWidget(_saveButton, 1);
    ec->addLayout(buttons);
    _modes->addWidget(editing);

    QPointer<ProjectMemoryModal> self(this);
    // Edit and cancel run synchronously, so they can capture this directly. The save and send
    // slots start coroutines and go through the QPointer instead.
    connect(_edit, &QAbstractButton::clicked, this, [this] { startEditing(); });
    connect(_cancel, &QAbstractButton::clicked, this, [this] {
        // Back to viewing with what is stored: an unsaved edit (or the filled-in summary) is dropped.
        _memory->setPlainText(_stored);
        _editing = false;
        refresh();
    });
    connect(_saveButton, &QAbstractButton::clicked, this, [self] {
        if (self) kit::detach(self->_saveMemory());
    });
    connect(_send, &QAbstractButton::clicked, this, [self] {
        if (self) kit::detach(self->_sendNote());
    });
    connect(_note, &QLineEdit::returnPressed, this, [self] {
        if (self) kit::detach(self->_sendNote());
    });
    // Re-evaluates the send button on each keystroke, since it depends on the note being
    // non-blank.
    connect(_note, &QLineEdit::textChanged, this, [this] { refresh(); });
    refresh();
}

QString ProjectMemoryModal::displayedMemory() const {
    // The shown text comes from projectrules applied to the edit field's text, the author name and
    // the title, not from _stored directly.
    return projectrules::displayedMemory(_memory->toPlainText(), _project.authorName, _project.title);
}

void ProjectMemoryModal::startEditing() {
    // An empty memory is pre-filled with the displayed summary, so editing starts from that text.
    // Cancel puts _stored back.
    if (_memory->toPlainText().trimmed().isEmpty()) _memory->setPlainText(displayedMemory());
    _editing = true;
    refresh();
}

void ProjectMemoryModal::setBusy(bool busy) {
    _busy = busy;
    refresh();
}

void ProjectMemoryModal::refresh() {
    _modes->setCurrentIndex(_editing ? 1 : 0);
    // The view is refreshed only while viewing, so text typed in editing mode does not show in it
    // until that mode ends.
    if (!_editing) _view->setText(displayedMemory());
    // Send is enabled only when not busy and the note has non-blank text, so a request in flight
    // blocks a second note.
    _send->setEnabled(!_busy && !_note->text().trimmed().isEmpty());
    _saveButton->setLabel(dashboardText(this, _busy ? u"please_wait" : u"save_memory"));
    _saveButton->setDisabled(_busy);
}

QCoro::Task<> ProjectMemoryModal::_saveMemory() {
    const auto user = AuthService::getUser();
    // Unlike instructions, there is no emptiness check, so a blank field saves an empty memory.
    if (!user || _busy) co_return;
    setBusy(true);
    auto alive = kit::alive(this);
    // Trimmed before saving, and _stored takes that same trimmed value on success.
    const QString memory = _memory->toPlainText().trimmed();
    try {
        co_await ProjectService::updateProjectMemory(memory, _project.id, user->uid);
        if (!alive) co_return;
        _stored = memory;
        // On success the dialog returns to viewing, and the setBusy(false) below repaints the
        // view. On failure _editing stays true, so the user keeps the text they typed.
        _editing = false;
        ToastService::show(this, dashboardText(this, u"memory_updated"), std::nullopt, ToastType::success);
    } catch (...) {
        const kit::Error error = kit::Error::current();
        if (alive) ToastService::show(this, errorText(error), std::nullopt, ToastType::error);
    }
    if (alive) setBusy(false);
}

QCoro::Task<> ProjectMemoryModal::_sendNote() {
    const QString note = _note->text().trimmed();
    const auto user = AuthService::getUser();
    // Both the send button and Return in the note field land here; the _busy guard stops a second
    // request while one is running.
    if (note.isEmpty() || _busy || !user) co_return;
    // The note goes after what is stored; the summary shown for an empty memory is not stored with it.
    const QString next = projectrules::memoryWithNote(_stored, note);
    setBusy(true);
    auto alive = kit::alive(this);
    try {
        co_await ProjectService::updateProjectMemory(next, _project.id, user->uid);
        if (!alive) co_return;
        _stored = next;
        // Both _stored and the edit field take the new text, because the view is drawn from the
        // field. Without this line the appended note would not appear.
        _memory->setPlainText(next);
        _note->clear();
        ToastService::show(this, dashboardText(this, u"memory_updated"), std::nullopt, ToastType::success);
    } catch (...) {
        const kit::Error error = kit::Error::current();
        if (alive) ToastService::show(this, errorText(error), std::nullopt, ToastType::error);
    }
    // Busy is cleared on both success and failure, unless the dialog died during the await.
    if (alive) setBusy(false);
}

QCoro::Task<> ProjectMemoryModal::show(QWidget* context, Project project) {
    const bool dark = AppTheme::isDark();
    // As with the other two dialogs, the project is copied into the builder and the theme is fixed
    // at call time.
    const ModalService::Builder build = [project, dark](QWidget*) -> QWidget* { return new ProjectMemoryModal(project, dark); };
    co_await ModalService::show(context, build, kWidth);
}
