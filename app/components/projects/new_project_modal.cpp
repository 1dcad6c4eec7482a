/*
 * Creates a project or edits one in a modal form: a title line, a goals box, a memory row that
 * unfolds two mode cards, and a submit button, all inside a ProjectDialogFrame. The constructor
 * fills the fields from the given project, if there is one, and only then calls refreshMemory and
 * refreshButton, once every widget they touch exists. Typing in the title re-runs refreshButton,
 * and choosing a card sets _memoryMode and restyles the cards. _submit sends the trimmed title,
 * the goals and the memory mode to ProjectService with _busy set around the request, then shows a
 * toast and closes with true. A veil over the form and a top margin, both driven by _entry, give
 * the opening fade and rise.
 */
#include "app/components/projects/new_project_modal.h"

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

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A row or card that reports a click.
class Tappable : public QWidget {
public:
    explicit Tappable(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Qt delivers the release to the widget that took the press, so testing the point against
        // rect() lets a press that is dragged out before release cancel the tap.
        if (rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

QLabel* fieldLabel(const QString& text, ProjectDialogFrame* frame) {
    auto* l = new QLabel(text, frame);
    QFont f = l->font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    // The colour comes from the frame, so the label follows the frame's light or dark look.
    l->setStyleSheet(u"color: %1;"_s.arg(frame->textColor()));
    return l;
}

// The account's display name, else the part of its e-mail before the first "@", else "User".
QString authorNameOf(const plugins::auth::User& user) {
    if (!user.displayName.isEmpty()) return user.displayName;
    // For example, an empty display name with the e-mail "ana@host" gives "ana"; an e-mail of
    // "@host", or an empty one, gives an empty section and so "User".
    const QString local = user.email.section(u'@', 0, 0);
    return local.isEmpty() ? u"User"_s : local;
}

}  // namespace

NewProjectModal::NewProjectModal(std::optional<Project> project, bool isDark, QWidget* parent)
    : QWidget(parent), _project(std::move(project)) {
    setObjectName(u"NewProjectModal"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // One dialog serves both cases: with a project the heading key is "edit_project", and without
    // one it is "create_a_new_project".
    _frame = new ProjectDialogFrame(dashboardText(this, _project ? u"edit_project" : u"create_a_new_project"),
                                    dashboardText(this, u"projects_modal_subtitle"), isDark, this);
    outer->addWidget(_frame);
    auto* c = _frame->content();

    c->addWidget(fieldLabel(dashboardText(this, u"project_name"), _frame));
    _title = new QLineEdit(_frame);
    _title->setObjectName(u"projectTitleField"_s);
    _title->setPlaceholderText(dashboardText(this, u"project_name_placeholder"));
    _title->setStyleSheet(_frame->fieldStyle());
    c->addWidget(_title);

    c->addWidget(fieldLabel(dashboardText(this, u"project_goals"), _frame));
    _goals = new QPlainTextEdit(_frame);
    _goals->setObjectName(u"projectGoalsField"_s);
    _goals->setPlaceholderText(dashboardText(this, u"project_goals_placeholder"));
    _goals->setStyleSheet(_frame->fieldStyle());
    _goals->setFixedHeight(96);
    _goals->setTabChangesFocus(true);  // a form field: Tab goes on to the next control
    c->addWidget(_goals);

    // The memory row unfolds the two modes.
    _memoryRow = new Tappable([this] {
        // This toggle reads _options, which is only created further down; it can run only on a
        // click, after the constructor has assigned it.
        _optionsShown = !_optionsShown;
        _options->setVisible(_optionsShown);
    }, _frame);
    _memoryRow->setObjectName(u"projectMemoryRow"_s);
    auto* mr = new QHBoxLayout(_memoryRow);
    mr->setContentsMargins(0, 4, 0, 4);
    _memoryLabel = new QLabel(_memoryRow);
    _memoryLabel->setStyleSheet(u"color: %1; font-size: 13px;"_s.arg(_frame->mutedColor()));
    mr->addWidget(new kit::SvgIcon(u":/svgs/dashboard/settings.svg"_s, QColor(_frame->mutedColor()), 16, _memoryRow));
    mr->addWidget(_memoryLabel, 1);
    mr->addWidget(new kit::SvgIcon(u":/svgs/chat/chevron_down.svg"_s, QColor(_frame->mutedColor()), 16, _memoryRow));
    c->addWidget(_memoryRow);

    _options = new QWidget(_frame);
    auto* ol = new QVBoxLayout(_options);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->setSpacing(8);
    // Each entry pairs a mode value with the text keys of its card's name and description.
    const std::pair<QString, std::pair<const char16_t*, const char16_t*>> modes[] = {
        {u"default"_s, {u"default_memory", u"default_memory_desc"}},
        {u"project_only"_s, {u"project_only_memory", u"project_only_memory_desc"}}};
    for (const auto& [mode, keys] : modes) {
        auto* card = new Tappable([this, mode] { setMemoryMode(mode); }, _options);
        // The object name gives each card its own id selector, which refreshMemory uses so that a
        // card's border and background style only that card.
        card->setObjectName(u"memoryOption_"_s + mode);
        // refreshMemory compares this property with _memoryMode to find the chosen card.
        card->setProperty("mode", mode);
        auto* cl = new QVBoxLayout(card);
        cl->setContentsMargins(12, 10, 12, 10);
        auto* name = new QLabel(dashboardText(this, keys.first), card);
        name->setStyleSheet(u"color: %1; font-size: 14px; font-weight: 600; background: transparent;"_s.arg(_frame->textColor()));
        auto* desc = new QLabel(dashboardText(this, keys.second), card);
        desc->setWordWrap(true);
        desc->setStyleSheet(u"color: %1; font-size: 12px; background: transparent;"_s.arg(_frame->mutedColor()));
        cl->addWidget(name);
        cl->addWidget(desc);
        ol->addWidget(card);
        _optionCards.append(card);
    }
    // Folded at first, which matches the initial false of _optionsShown.
    _options->setVisible(false);
    c->addWidget(_options);

    c->addSpacing(6);
    // Starts without a label; refreshButton, called below, sets it.
    _submitButton = _frame->primaryButton(QString());
    _submitButton->setObjectName(u"projectSubmit"_s);
    c->addWidget(_submitButton);
    QPointer<NewProjectModal> self(this);
    connect(_submitButton, &QAbstractButton::clicked, this, [self] {
        if (self) kit::detach(self->_submit());
    });
    connect(_title, &QLineEdit::textChanged, this, [this] { refreshButton(); });
    // Return in the title field submits as well; _submit itself rejects an empty title or a
    // pending request.
    connect(_title, &QLineEdit::returnPressed, this, [self] {
        if (self) kit::detach(self->_submit());
    });

    if (_project) {
        _title->setText(_project->title);
        // A project whose goals are empty shows its description in the goals field instead.
        _goals->setPlainText(_project->goals.isEmpty() ? _project->description : _project->goals);
    }
    // A new project starts in the "default" mode, which refreshMemory matches against the cards'
    // "mode" property.
    _memoryMode = _project ? _project->memoryMode : u"default"_s;
    refreshMemory();
    refreshButton();

    // Fades in while rising by 4 % of its height: a veil of the dialog's colour thins away (an opacity
    // effect would nest with the buttons' shadows, which the toolkit cannot paint).
    _veil = new QWidget(this);
    // Clicks pass through the veil, so the form can be used while it fades.
    _veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    _veil->setObjectName(u"editorVeil"_s);
    _entry.setDuration(kEntryMs);
    _entry.setCurve(QEasingCurve::OutCubic);
    connect(&_entry, &kit::Animation::valueChanged, this, [this] { applyEntry(); });
    connect(&_entry, &kit::Animation::finished, this, [this] {
        // When the animation ends the veil is removed and the top margin reset to zero, so no
        // shift from the last frame is left behind.
        if (_veil) _veil->deleteLater();
        layout()->setContentsMargins(0, 0, 0, 0);
    });
    // Applied once before the start, so the very first paint already shows the full veil and the
    // full shift.
    applyEntry();
    _entry.forward();
}

void NewProjectModal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the veil over the whole modal when its size changes during the entry.
    if (_veil) _veil->setGeometry(rect());
}

void NewProjectModal::applyEntry() {
    // t is the eased progress, from 0 at the start to 1 at the end.
    const double t = _entry.curved();
    if (_veil) {
        QColor c = _frame->isDark() ? QColor(0x131720) : QColor(Qt::white);
        c.setAlphaF(1.0 - t);
        _veil->setStyleSheet(u"#editorVeil { background: %1; }"_s.arg(c.name(QColor::HexArgb)));
        _veil->setGeometry(rect());
        // Raised on every frame so it stays above any child raised since.
        _veil->raise();
    }
    // The shift falls from 4 % of the height to zero: at a height of 500 it is 20 px at t = 0, 10
    // px at t = 0.5 and 0 at t = 1.
    const int shift = int(0.04 * height() * (1.0 - t));
    layout()->setContentsMargins(0, shift, 0, 0);
}

void NewProjectModal::setMemoryMode(const QString& mode) {
    _memoryMode = mode;
    refreshMemory();
}

void NewProjectModal::refreshMemory() {
    // Any mode other than "project_only" shows the default text.
    _memoryLabel->setText(dashboardText(this, _memoryMode == u"project_only"_s ? u"using_project_only_memory"
                                                                              : u"using_default_memory"));
    for (QWidget* card : std::as_const(_optionCards)) {
        const bool chosen = card->property("mode").toString() == _memoryMode;
        card->setProperty("chosen", chosen);
        // The chosen card gets a 2 px blue border and a tinted background; the others get a 1 px
        // border in the frame's line colour over a transparent background.
        card->setStyleSheet(u"#%1 { border: %2px solid %3; border-radius: 12px; background: %4; }"_s.arg(
            card->objectName(), chosen ? u"2"_s : u"1"_s, chosen ? u"#327EFA"_s : _frame->lineColor(),
            chosen ? (_frame->isDark() ? u"#1E293B"_s : u"#F5F9FF"_s) : u"transparent"_s));
    }
}

void NewProjectModal::refreshButton() {
    if (_busy) _submitButton->setLabel(dashboardText(this, u"please_wait"));
    else _submitButton->setLabel(dashboardText(this, _project ? u"edit_project" : u"create_project"));
    // A title of only spaces trims to empty and keeps the button disabled, as does a pending
    // request.
    _submitButton->setDisabled(_busy || _title->text().trimmed().isEmpty());
}

void NewProjectModal::setBusy(bool busy) {
    _busy = busy;
    refreshButton();
}

QCoro::Task<> NewProjectModal::_submit() {
    const auto user = AuthService::getUser();
    const QString title = _title->text().trimmed();
    // These are the same checks the button uses: no user, a blank title or a request already in
    // flight each make this a no-op, which also covers Return pressed while busy.
    if (!user || title.isEmpty() || _busy) co_return;
    setBusy(true);
    auto alive = kit::alive(this);
    // The goals are read before the first wait, while the widget still exists.
    const QString goals = _goals->toPlainText().trimmed();
    try {
        if (_project) {
            // The trimmed goals text fills two argument positions of the request.
            co_await ProjectService::updateProject(goals, goals, _memoryMode, _project->id, title, user->uid);
            // The modal may be destroyed during the request; after that nothing of it is touched.
            if (!alive) co_return;
            ToastService::show(this, dashboardText(this, u"project_updated_success"), std::nullopt, ToastType::success);
        } else {
            // The author name is only needed when creating; see authorNameOf for its fallbacks.
            const QString author = authorNameOf(*user);
            co_await ProjectService::createProject(author, goals, goals, _memoryMode, title, user->uid);
            if (!alive) co_return;
            ToastService::show(this, dashboardText(this, u"project_created_success"), std::nullopt, ToastType::success);
        }
        // Busy is cleared before ModalService::close, so the button is back to its normal label
        // and state.
        setBusy(false);
        ModalService::close(this, true);
        co_return;
    } catch (...) {
        const kit::Error error = kit::Error::current();
        if (alive) {
            // Validation failures read as the exception they are, as the editor has always shown them.
            const QString text = error.code == u"invalid-argument"_s ? u"Exception: "_s + error.text() : error.text();
            ToastService::show(this, text, std::nullopt, ToastType::error);
        }
    }
    // Reached only after an error, because both success paths return inside the try.
    if (alive) setBusy(false);
}

QCoro::Task<> NewProjectModal::show(QWidget* context, std::optional<Project> project) {
    const bool dark = AppTheme::isDark();
    // Named before the wait: g++ 12 can destroy a temporary of the awaited call twice.
    const ModalService::Builder build = [project, dark](QWidget*) -> QWidget* { return new NewProjectModal(project, dark); };
    // Unlike DeleteProjectModal::show, this drops the modal's result, so callers only learn that
    // the editor has closed.
    co_await ModalService::show(context, build, kWidth);
}
