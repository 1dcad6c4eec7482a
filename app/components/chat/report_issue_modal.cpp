/*
 * Builds and runs the report-issue dialog. A form holds two choice groups (whether media was
 * generated, and a reason) and a text box shown only for "other"; after sending, a success view
 * replaces the form. Each toggle or edit calls refresh, which shows or hides the text box and
 * enables submit only while canSubmit holds. submit sends payload through the replaceable sender,
 * cross-fades to the success view and closes the route with true after kCloseMs. open wraps the
 * modal in a scroll area inside an overlay and returns that result.
 */
#include "components/chat/report_issue_modal.h"

#include "app/services/toast_service.h"
#include "app/theme/scroll_bar_look.h"
#include "components/chat/chat_texts.h"
#include "components/chat/feedback_parts.h"
#include "components/form/custom_button.h"
#include "kit/async/alive.h"
#include "kit/async/clock.h"
#include "kit/async/error.h"
#include "kit/overlay/modal_route.h"
#include "kit/widgets/layout_watch.h"
#include "services/function_service.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ReportIssueModal::Sender& ReportIssueModal::sender() {
    // The default sender calls the reportResponse backend function. sender() returns a reference
    // to this static, so it can be replaced, and submit copies it before each send.
    static Sender send = [](QVariantMap payload) -> QCoro::Task<> {
        co_await FunctionService::callFunction(u"reportResponse"_s, payload);
    };
    return send;
}

namespace {
// Makes a word-wrapping label with its size in pixels, rounded so that 12.5 becomes 13, and its
// colour set through a style sheet.
QLabel* text(const QString& t, double px, int weight, QColor colour, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(qRound(px));
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    l->setStyleSheet(u"color: %1;"_s.arg(colour.name()));
    return l;
}
}  // namespace

ReportIssueModal::ReportIssueModal(std::optional<QString> authorId, QString chatId, QString threadId, bool dark,
                                   QWidget* parent)
    : QWidget(parent), _authorId(std::move(authorId)), _chatId(std::move(chatId)), _threadId(std::move(threadId)),
      _dark(dark) {
    setObjectName(u"reportIssueModal"_s);
    const QColor strong = feedback_parts::textColour(dark), muted = feedback_parts::mutedColour(dark);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    _form = new QWidget(this);
    auto* form = new QVBoxLayout(_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    form->addWidget(feedback_parts::titleRow(chatText(this, u"report_issue"), dark, _form));
    form->addWidget(text(chatText(this, u"report_issue_disclaimer1"), 12.5, QFont::Normal, muted, _form));
    form->addWidget(text(chatText(this, u"report_issue_disclaimer2"), 12.5, QFont::Normal, muted, _form));
    form->addWidget(text(chatText(this, u"does_this_request_relate_mock"), 14, QFont::DemiBold, strong, _form));
    auto* mediaRow = new QHBoxLayout;
    auto* media = new QButtonGroup(this);
    for (const auto& [key, value] : {std::pair{u"yes_option"_s, u"yes"_s}, std::pair{u"no_option"_s, u"no"_s}}) {
        auto* card = new feedback_parts::ChoiceCard(chatText(this, key).toHtmlEscaped(), dark, _form);
        // Each card's object name is its value, which choice() looks up; the exclusive button
        // group keeps at most one card checked.
        card->setObjectName(value);
        media->addButton(card);
        // toggled also fires for the card being turned off. Only the card turned on sets _media,
        // but both calls refresh.
        connect(card, &QAbstractButton::toggled, this, [this, value](bool on) {
            if (on) _media = value;
            refresh();
        });
        mediaRow->addWidget(card);
    }
    form->addLayout(mediaRow);
    form->addWidget(text(chatText(this, u"select_the_reason_you_wish"), 14, QFont::DemiBold, strong, _form));
    auto* reasons = new QButtonGroup(this);
    const std::pair<QString, QString> reasonKeys[] = {{u"copyright"_s, u"reason_copyright"_s},
                                                      {u"court_order"_s, u"reason_court_order"_s},
                                                      {u"other"_s, u"reason_other"_s}};
    for (const auto& [value, key] : reasonKeys) {
        // The translated title and description are escaped separately, and only the title plus its
        // colon is wrapped in bold.
        const QString rich = u"<b>"_s + QString(chatText(this, QString(key + u"_title"_s)) + u": "_s).toHtmlEscaped() + u"</b>"_s +
                             chatText(this, QString(key + u"_desc"_s)).toHtmlEscaped();
        auto* card = new feedback_parts::ChoiceCard(rich, dark, _form);
        card->setObjectName(value);
        reasons->addButton(card);
        connect(card, &QAbstractButton::toggled, this, [this, value](bool on) {
            if (on) _reason = value;
            refresh();
        });
        form->addWidget(card);
    }
    // The text box stays hidden until the "other" reason is chosen, and its edits re-check whether
    // submit is allowed.
    _other = new QPlainTextEdit(_form);
    _other->setObjectName(u"otherText"_s);
    _other->setFixedHeight(90);
    feedback_parts::styleTextField(_other);
    _other->hide();
    connect(_other, &QPlainTextEdit::textChanged, this, &ReportIssueModal::refresh);
    form->addWidget(_other);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _submit = new CustomButton(chatText(this, u"report_issue"), _form);
    _submit->setObjectName(u"submitReport"_s);
    // The button runs submit as its coroutine action.
    _submit->setAction([this] { return submit(); });
    auto* cancel = new CustomButton(chatText(this, u"cancel"), _form);
    cancel->setObjectName(u"cancel"_s);
    cancel->setBackgroundColor(dark ? QColor(0x1E293B) : QColor(0xF1F5F9));
    cancel->setLabelColor(strong);
    cancel->setShadow(false);
    cancel->setAction([this]() -> QCoro::Task<> {
        // Closes with no value, so open reports false.
        if (auto* route = kit::ModalRoute::of(this)) route->close();
        co_return;
    });
    _cancel = cancel;
    buttons->addWidget(_submit, 1);
    buttons->addWidget(cancel, 1);
    form->addLayout(buttons);
    outer->addWidget(_form);

    _success = new QWidget(this);
    auto* done = new QVBoxLayout(_success);
    done->setSpacing(14);
    auto* badge = new feedback_parts::SuccessBadge(u":/svgs/icons/check.svg"_s, QColor(0x22C55E), _success);
    badge->setObjectName(u"badge"_s);
    done->addWidget(badge, 0, Qt::AlignHCenter);
    auto* sent = text(chatText(this, u"report_sent"), 15, QFont::DemiBold, strong, _success);
    sent->setAlignment(Qt::AlignCenter);
    done->addWidget(sent);
    _success->hide();
    outer->addWidget(_success);
    // Sets the starting state: the text box hidden and submit disabled, since nothing is chosen
    // yet.
    refresh();
}

QAbstractButton* ReportIssueModal::choice(const QString& value) const {
    // Finds a choice card by its value, for example "court_order", and gives null for an unknown
    // value.
    return _form->findChild<QAbstractButton*>(value);
}

bool ReportIssueModal::canSubmit() const {
    if (_media.isEmpty() || _reason.isEmpty()) return false;
    // "other" needs non-blank text: "  " gives false, "x" gives true.
    return _reason != u"other"_s || !_other->toPlainText().trimmed().isEmpty();
}

QVariantMap ReportIssueModal::payload() const {
    QVariantMap p{{u"threadId"_s, _threadId},
                  {u"chatId"_s, _chatId},
                  {u"mediaGenerated"_s, _media},
                  {u"reason"_s, _reason},
                  {u"other"_s, _reason == u"other"_s ? _other->toPlainText().trimmed() : QString()}};
    // authorId is added only when it is known; otherwise the key is absent.
    if (_authorId) p.insert(u"authorId"_s, *_authorId);
    return p;
}

void ReportIssueModal::refresh() {
    _other->setVisible(_reason == u"other"_s);
    _submit->setDisabled(!canSubmit());
}

QCoro::Task<> ReportIssueModal::submit() {
    // Returns early if the form is incomplete, for example when submit is called directly.
    if (!canSubmit()) co_return;
    // The dialog can be closed while the request runs, and the guard tells whether the modal still
    // exists after the await.
    auto guard = kit::alive(this);
    try {
        const QVariantMap report = payload();
        // The sender is copied, so replacing it during the await does not change this call.
        const auto send = sender();
        co_await send(report);
    } catch (...) {
        // On failure the form stays as it is, so the user can send again. The snack bar is shown
        // only while the modal is still alive.
        const QString reason = kit::Error::current().text();
        if (guard) ToastService::showSnackBar(this, u"Error reporting issue: "_s + reason, QColor(0xDD3333), 4000);
        co_return;
    }
    if (!guard) co_return;
    _submitted = true;
    // Swaps the form for the success view and starts the badge's animation.
    feedback_parts::crossFade(_form, _success);
    if (auto* badge = static_cast<feedback_parts::SuccessBadge*>(_success->findChild<QWidget*>(u"badge"_s))) badge->start();
    QPointer self(this);
    // After kCloseMs the route closes with true, the value open returns. The QPointer skips the
    // close if the modal is gone by then.
    kit::clock().startTimer(kCloseMs, [self] {
        if (!self) return;
        if (auto* route = kit::ModalRoute::of(self)) route->close(true);
    });
}

QCoro::Task<bool> ReportIssueModal::open(QWidget* context, const Chat& message, bool dark) {
    // Prefers the overlay holding the context, falls back to the root overlay, and returns false
    // when there is neither.
    kit::Overlay* overlay = context ? kit::Overlay::of(context) : nullptr;
    if (!overlay) overlay = kit::Overlay::root();
    if (!overlay) co_return false;
    kit::ModalOptions options;
    options.opener = context;
    options.kind = kit::ModalOptions::Kind::Dialog;
    options.background = dark ? QColor(0x161B22) : QColor(Qt::white);
    options.insets = QMargins(20, 24, 20, 24);
    options.maxWidth = 560;
    options.maxHeightFactor = 0.95;
    auto* content = new ReportIssueModal(message.authorId, message.id.value_or(QString()),
                                         message.threadId.value_or(QString()), dark);
    // Scrolls on a short window; otherwise as tall as the view shown (the form, then the short success
    // view): the dialog measures again whenever it changes.
    class FitScroll : public QScrollArea {
    public:
        bool hasHeightForWidth() const override { return true; }
        // The scroll area reports the content's height for the width plus 2 pixels, so the dialog
        // fits the form, or the success view once that is shown.
        int heightForWidth(int w) const override { return widget()->heightForWidth(w) + 2; }
    };
    auto* scroll = new FitScroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // Any layout change in the content, such as the text box appearing or the cross-fade, makes
    // the dialog measure the scroll area again.
    kit::onLayoutRequest(content, [scroll] { kit::measureAgain(scroll); });
    // The scroll area and its viewport are transparent so the dialog's background shows through.
    scroll->setStyleSheet(u"QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    applyScrollBarLook(scroll->verticalScrollBar());
    kit::ModalRoute* route = kit::ModalRoute::open(overlay, options, scroll);
    const QVariant result = co_await route->result();
    // True only when the route was closed with true, as after a successful report.
    co_return result.toBool();
}
