/*
 * Confirms and performs the deletion of one project. The constructor lays out a ProjectDialogFrame
 * holding the project title in a red warning box, a Cancel button and a red Delete button. Delete
 * starts _deleteProject, which needs a signed-in user, sets the busy state and awaits
 * ProjectService::deleteProject with the project id and the user's uid. On success it shows a
 * success toast and closes the modal with true; on failure it shows an error toast and clears the
 * busy state. show builds the modal in the current theme and turns the modal's result into a bool.
 */
#include "app/components/projects/delete_project_modal.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/components/projects/project_dialog_frame.h"
#include "app/services/auth_service.h"
#include "app/services/modal_service.h"
#include "app/services/project_service.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeleteProjectModal::DeleteProjectModal(Project project, bool isDark, QWidget* parent)
    : QWidget(parent), _project(std::move(project)) {
    setObjectName(u"DeleteProjectModal"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new ProjectDialogFrame(dashboardText(this, u"delete_project"),
                                         dashboardText(this, u"delete_project_confirm"), isDark, this);
    outer->addWidget(frame);

    auto* box = new QWidget(frame);
    box->setObjectName(u"deleteProjectTitleBox"_s);
    box->setAttribute(Qt::WA_StyledBackground);
    // The id selector matches only the box itself, so the tint and border do not spread to the
    // icon and label inside it.
    box->setStyleSheet(isDark ? u"#deleteProjectTitleBox { background: rgba(239,68,68,0.14); border: 1px solid rgba(239,68,68,0.4); border-radius: 10px; }"_s
                              : u"#deleteProjectTitleBox { background: #FEF2F2; border: 1px solid #FECACA; border-radius: 10px; }"_s);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(new kit::SvgIcon(u":/svgs/icons/warning.svg"_s, QColor(0xEF4444), 18, box));
    auto* title = new QLabel(_project.title, box);
    title->setObjectName(u"deleteProjectTitle"_s);
    // Plain text keeps a title that contains markup characters from being rendered as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(u"color: #EF4444; font-size: 14px; font-weight: 600; background: transparent; border: none;"_s);
    row->addWidget(title, 1);
    frame->content()->addWidget(box);
    frame->content()->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    _cancel = frame->secondaryButton(dashboardText(this, u"cancel"));
    _delete = frame->primaryButton(dashboardText(this, u"delete_project"), true);
    _delete->setObjectName(u"deleteProjectConfirm"_s);
    buttons->addWidget(_cancel, 1);
    buttons->addWidget(_delete, 1);
    frame->content()->addLayout(buttons);
    connect(_cancel, &QAbstractButton::clicked, this, [this] { ModalService::close(this); });
    // The QPointer is tested before the task starts, so a click that arrives as the modal goes
    // away starts nothing; the task goes to kit::detach because a slot cannot co_await it.
    QPointer<DeleteProjectModal> self(this);
    connect(_delete, &QAbstractButton::clicked, this, [self] {
        if (self) kit::detach(self->_deleteProject());
    });
}

void DeleteProjectModal::setBusy(bool busy) {
    _busy = busy;
    _delete->setDisabled(busy);
    _delete->setLabel(dashboardText(this, busy ? u"please_wait" : u"delete_project"));
}

QCoro::Task<> DeleteProjectModal::_deleteProject() {
    const auto user = AuthService::getUser();
    // The _busy test drops a second click while a deletion is still pending; with no signed-in
    // user the click does nothing.
    if (!user || _busy) co_return;
    setBusy(true);
    auto alive = kit::alive(this);
    try {
        co_await ProjectService::deleteProject(_project.id, user->uid);
        // The modal can be closed and destroyed while the request is awaited, so nothing of it is
        // touched once alive reports it gone.
        if (!alive) co_return;
        setBusy(false);
        ToastService::show(this, dashboardText(this, u"project_deleted_success"), std::nullopt, ToastType::success);
        ModalService::close(this, true);
        co_return;
    } catch (...) {
        const kit::Error error = kit::Error::current();
        if (alive) {
            // Errors with the code "invalid-argument" get an "Exception: " prefix, so the text
            // "bad id" is shown as "Exception: bad id"; other errors show their text unchanged.
            const QString text = error.code == u"invalid-argument"_s ? u"Exception: "_s + error.text() : error.text();
            ToastService::show(this, text, std::nullopt, ToastType::error);
        }
    }
    // Reached only from the error path, because the success path returns inside the try.
    if (alive) setBusy(false);
}

QCoro::Task<bool> DeleteProjectModal::show(QWidget* context, Project project) {
    const bool dark = AppTheme::isDark();
    // Named before the wait: g++ 12 can destroy a temporary of the awaited call twice.
    const ModalService::Builder build = [project, dark](QWidget*) -> QWidget* { return new DeleteProjectModal(project, dark); };
    const QVariant result = co_await ModalService::show(context, build, kWidth);
    // The value passed to ModalService::close decides this answer: _deleteProject passes true
    // after a deletion, while Cancel passes none.
    co_return result.toBool();
}
