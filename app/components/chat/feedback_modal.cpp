/*
 * Builds the like or dislike feedback dialog, sends the mark through a replaceable sender, and
 * swaps the form for a success view that closes itself. The constructor lays out a form widget and
 * a hidden success widget in one column. The submit button runs submit(), which gathers a Request
 * from the fields and awaits sender(). On success, showSuccess() cross-fades to the badge and
 * starts a timer that closes the enclosing modal route. On failure, a snack bar shows the reason
 * and the form stays usable.
 */
#include "components/chat/feedback_modal.h"

#include "app/theme/menu_look.h"
#include "app/services/toast_service.h"
#include "components/chat/chat_session.h"
#include "components/chat/chat_texts.h"
#include "components/chat/feedback_parts.h"
#include "components/form/custom_button.h"
#include "kit/async/alive.h"
#include "kit/async/clock.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/overlay/modal_route.h"
#include "services/chat_service.h"
#include "services/modal_service.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FeedbackModal::Sender& FeedbackModal::sender() {
    // This is a function-local static, so assigning through the returned reference changes every
    // later submit in the process. A like calls toggleLike; a dislike calls toggleDislike and also
    // passes the tags.
    static Sender send = [](Request r) -> QCoro::Task<> {
        if (r.like) co_await ChatService::toggleLike(r.chatId, true, r.threadId, r.userId, r.comment, r.owner);
        else co_await ChatService::toggleDislike(r.chatId, true, r.threadId, r.userId, r.comment, r.tags, r.owner);
    };
    return send;
}

const QList<std::pair<QString, QString>>& FeedbackModal::issueTags() {
    // Each pair is a chatText key for the shown text and the value stored with a dislike; this
    // order becomes the combo box's order.
    static const QList<std::pair<QString, QString>> tags{
        {u"tag_inaccurate"_s, u"inaccurate"_s},   {u"tag_incomplete"_s, u"incomplete"_s},
        {u"tag_hard_to_understand"_s, u"hard_to_understand"_s}, {u"tag_offensive"_s, u"offensive"_s},
        {u"tag_too_slow"_s, u"too_slow"_s},       {u"tag_repetitive"_s, u"repetitive"_s},
        {u"tag_other"_s, u"other"_s},
    };
    return tags;
}

namespace {
// Muted labels get normal weight and the muted colour; the others are demi-bold in the text
// colour. Each label wraps its words and takes a rounded pixel size.
QLabel* label(const QString& text, double px, bool dark, bool muted, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(qRound(px));
    f.setWeight(muted ? QFont::Normal : QFont::DemiBold);
    l->setFont(f);
    l->setStyleSheet(u"color: %1;"_s.arg((muted ? feedback_parts::mutedColour(dark) : feedback_parts::textColour(dark)).name()));
    return l;
}
}  // namespace

FeedbackModal::FeedbackModal(bool like, QString chatId, QString threadId, QString owner, bool dark, QWidget* parent)
    : QWidget(parent), _like(like), _dark(dark), _chatId(std::move(chatId)), _threadId(std::move(threadId)),
      _owner(std::move(owner)) {
    setObjectName(u"feedbackModal"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 24);
    _form = new QWidget(this);
    auto* form = new QVBoxLayout(_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    form->addWidget(feedback_parts::titleRow(chatText(this, like ? u"give_positive_feedback" : u"give_negative_feedback"), dark, _form));
    if (!like) {
        form->addWidget(label(chatText(this, u"issue_type_to_report"), 13.5, dark, false, _form));
        _tags = new QComboBox(_form);
        _tags->setObjectName(u"issueTag"_s);
        _tags->setPlaceholderText(chatText(this, u"select_placeholder"));
        for (const auto& [key, value] : issueTags()) _tags->addItem(chatText(this, key), value);
        // No tag starts selected, so the placeholder shows; submitting without picking one sends
        // an empty tag list.
        _tags->setCurrentIndex(-1);
        _tags->setMinimumHeight(44);
        applyMenuLook(_tags);
        form->addWidget(_tags);
    }
    form->addWidget(label(chatText(this, u"please_provide_details"), 13.5, dark, false, _form));
    _comment = new QPlainTextEdit(_form);
    _comment->setObjectName(u"comment"_s);
    _comment->setPlaceholderText(chatText(this, like ? u"what_did_you_like" : u"what_did_you_find_unsatisfying"));
    _comment->setFixedHeight(110);
    feedback_parts::styleTextField(_comment);
    form->addWidget(_comment);
    form->addWidget(label(chatText(this, u"feedback_disclaimer"), 11.5, dark, true, _form));
    _submit = new CustomButton(chatText(this, u"submit_feedback"), _form);
    _submit->setObjectName(u"submitFeedback"_s);
    _submit->setRadius(12);
    _submit->setAction([this] { return submit(); });
    form->addWidget(_submit);
    outer->addWidget(_form);

    _success = new QWidget(this);
    auto* done = new QVBoxLayout(_success);
    done->setSpacing(14);
    auto* badge = new feedback_parts::SuccessBadge(like ? u":/svgs/chat/like_filled.svg"_s : u":/svgs/chat/dislike_filled.svg"_s,
                                                  QColor(0x327EFA), _success);
    badge->setObjectName(u"badge"_s);
    done->addWidget(badge, 0, Qt::AlignHCenter);
    auto* thanks = label(chatText(this, u"feedback_submitted_thank_you"), 15, dark, false, _success);
    thanks->setAlignment(Qt::AlignCenter);
    done->addWidget(thanks);
    _success->hide();
    outer->addWidget(_success);
}

// The builder captures the ids and flags by value, so the dialog can be built after open()
// returns. A message without an id or thread id gets empty strings.
void FeedbackModal::open(QWidget* context, const Chat& message, const QString& owner, bool like, bool dark) {
    const QString chatId = message.id.value_or(QString());
    const QString threadId = message.threadId.value_or(QString());
    // The show coroutine is detached, so open() returns at once rather than when the dialog
    // closes.
    kit::detach([](QWidget* context, ModalService::Builder builder) -> QCoro::Task<> {
        co_await ModalService::show(context, std::move(builder), 440);
    }(context, [=](QWidget*) -> QWidget* { return new FeedbackModal(like, chatId, threadId, owner, dark); }));
}

QCoro::Task<> FeedbackModal::submit() {
    Request r;
    r.like = _like;
    r.chatId = _chatId;
    r.threadId = _threadId;
    r.owner = _owner;
    r.userId = signedInUid();
    r.comment = _comment->toPlainText().trimmed();
    if (!_like) {
        r.tags = QStringList();
        // Every dislike sends a list: empty when no tag is picked, otherwise the chosen tag's
        // stored value.
        if (_tags && _tags->currentIndex() >= 0) r.tags = QStringList{_tags->currentData().toString()};
    }
    // The dialog may close while the request runs. The guard tells whether it still exists after
    // the await, so the toast and the success view are skipped once it is gone.
    auto guard = kit::alive(this);
    try {
        co_await sender()(r);
    } catch (...) {
        const QString reason = kit::Error::current().text();
        if (guard) ToastService::showSnackBar(this, u"Failed to submit feedback: "_s + reason, QColor(0xDD3333), 4000);
        co_return;
    }
    if (guard) showSuccess();
}

void FeedbackModal::showSuccess() {
    _submitted = true;
    feedback_parts::crossFade(_form, _success);
    // The badge is found by the object name the constructor gave it.
    if (auto* badge = static_cast<feedback_parts::SuccessBadge*>(_success->findChild<QWidget*>(u"badge"_s))) badge->start();
    QPointer self(this);
    // If the dialog was closed and deleted within kCloseMs, the QPointer becomes null and the
    // timer does nothing.
    kit::clock().startTimer(kCloseMs, [self] {
        if (!self) return;
        if (auto* route = kit::ModalRoute::of(self)) route->close();
    });
}
