/*
 * Runs the conversation page: the page widget owns a ThreadDetailsState, which builds the app bar,
 * the message list, the composer and the read-only banner, and drives all of them. On start the
 * state waits for or performs a guest sign-in, fixes the owner, subscribes to the newest messages
 * and watches the thread document. Each snapshot updates _docs and per-message revisions, and the
 * list pulls item counts, keys, revisions and widgets through a delegate. A send goes through a
 * queue into beginSend and the detached sendRoad (sign-in, consent, uploads, stream). Chunks feed
 * a LiveAnswer that a 15 ms timer types out, until the stored answer takes the live row's place. A
 * send generation number makes callbacks from any earlier send return early.
 */
#include "pages/chat/thread_details.h"

#include "app/providers/providers.h"
#include "app/services/toast_service.h"
#include "app/theme/app_theme.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/chat_session.h"
#include "components/chat/chat_texts.h"
#include "components/chat/custom_chat_box.h"
#include "components/chat/read_only_banner.h"
#include "components/chat/vorn_app_bar.h"
#include "components/chat/vorn_thinking_loader.h"
#include "kit/async/alive.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/progress_ring.h"
#include "kit/widgets/svg_icon.h"
#include "kit/widgets/text_controller.h"
#include "pages/chat/chat_message_list.h"
#include "pages/chat/consent_dialog.h"
#include "pages/chat/conversation_gateway.h"
#include "pages/chat/send_rules.h"
#include "pages/chat/thread_details_state.h"
#include "utils/app_links.h"
#include "utils/chat_payload.h"
#include "utils/message_author.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Debug-level category for this page; the send path logs chunk lengths here, never their text.
Q_LOGGING_CATEGORY(lcThread, "vornix.thread")

namespace {

// List keys for the live answer row and the load-more spinner, returned by itemKey beside message
// ids.
constexpr const char* kLiveKey = "\x01live";
constexpr const char* kMoreKey = "\x01more";

// Error used when no gateway is installed. Its text reaches the user through failSend's toast, the
// regenerate toast or the error label.
kit::Error notConnected() { return kit::Error{u"unavailable"_s, u"not connected"_s}; }

// Holds one child centred, as wide as it may be up to the thread's maximum width, full height.
class CentredColumn : public QWidget {
public:
    using QWidget::QWidget;
    // Places the child at once, so it has a geometry before the first resize event arrives.
    void setChild(QWidget* child) {
        _child = child;
        place();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place() {
        if (!_child) return;
        // Example, taking kMaxWidth as the 860 named where the column is built: a 1200-wide column
        // gives the child x = 170 and width 860, and a 500-wide column gives x = 0 and width 500.
        const int w = qMin(width(), int(ThreadDetails::kMaxWidth));
        _child->setGeometry((width() - w) / 2, 0, w, height());
    }
    QWidget* _child = nullptr;
};

// A message that is not shown yet (its createdAt has not been filled).
class HiddenItem : public QWidget {
public:
    using QWidget::QWidget;
    // Zero height for any width: an unfilled message keeps its slot and key in the list but takes
    // no room until it is rebuilt.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return 0; }
};

// The spinner above the oldest loaded message while more may come.
class MoreItem : public QWidget {
public:
    explicit MoreItem(QWidget* parent) : QWidget(parent) {
        auto* ring = new kit::ProgressRing(24, 2, QColor(0x327EFA), this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 16, 0, 16);
        layout->addWidget(ring, 0, Qt::AlignCenter);
    }
    bool hasHeightForWidth() const override { return true; }
    // A fixed 56, which is the 24-pixel ring plus the 16 above and the 16 below set by the layout
    // margins.
    int heightForWidth(int) const override { return 56; }
};

// An item holding one child at its height for the width (the thinking loader).
class LoaderItem : public QWidget {
public:
    LoaderItem(VornThinkingLoader* loader, QWidget* parent) : QWidget(parent), _loader(loader) {
        loader->setParent(this);
        auto* layout = new QVBoxLayout(this);
        // The loader keeps its own room above and below.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(loader, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    bool hasHeightForWidth() const override { return true; }
    // Follows the loader's own size hint, which is exact because the layout adds no margins.
    int heightForWidth(int) const override { return _loader->sizeHint().height(); }

private:
    VornThinkingLoader* _loader;
};

void logThread(const QString& line) { qCDebug(lcThread).noquote() << line; }

// Rules from loaderSubtextKey that start with "key:" are looked up as localized texts after the
// four-character prefix. Any other rule is progress text and is shown as it came.
QString loaderText(const QWidget* context, const QString& rule) {
    return rule.startsWith(u"key:"_s) ? chatText(context, QStringView(rule).mid(4)) : rule;
}

// A key absent from the document gives an empty string, so the id comparisons below simply fail to
// match.
QString text(const QVariantMap& doc, const char* key) { return doc.value(QLatin1String(key)).toString(); }

}  // namespace

// --- The page ----------------------------------------------------------------------------------

ThreadDetails::ThreadDetails(ThreadRouteArgs args, QWidget* parent)
    : QWidget(parent), _state(std::make_unique<ThreadDetailsState>(this, std::move(args))) {
    // The widgets must exist before start(), because start fills the composer and subscribes to
    // the list that buildPage creates.
    setObjectName(u"ThreadDetails"_s);
    _state->buildPage();
    _state->start();
}

ThreadDetails::~ThreadDetails() = default;

void ThreadDetails::setTargetChatId(const QString& targetChatId) { _state->setTargetChatId(targetChatId); }

ChatMessageList* ThreadDetails::list() const { return _state->list(); }
CustomChatBox* ThreadDetails::composer() const { return _state->composer(); }

void ThreadDetails::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only palette changes matter here: themeChanged re-themes the composer and forces every
    // bubble to rebuild in the new colours.
    if (event->type() == QEvent::PaletteChange) _state->themeChanged();
}

// --- State: opening ----------------------------------------------------------------------------

ThreadDetailsState::ThreadDetailsState(ThreadDetails* page, ThreadRouteArgs args)
    : QObject(page), _page(page), _args(std::move(args)), _controller(new kit::TextController({}, this)),
      _intent(new IntentNotifier(std::nullopt)), _limit(ThreadDetails::kPageSize) {
    // Created without a parent in the initializer list and parented here, so the state deletes it.
    _intent->setParent(this);
    _isGroup = _args.isGroup;
    // An empty string means there is no target, which checkTarget and setTargetChatId both treat
    // as "nothing to find".
    _targetChatId = _args.targetChatId.value_or(QString());
}

ThreadDetailsState::~ThreadDetailsState() {
    // Timers and subscriptions end with the page; a stream still running has no page to reach.
    _stream.cancel();
    _messages.cancel();
}

QString ThreadDetailsState::uid() const { return signedInUid(); }

QString ThreadDetailsState::memberName(const QString& memberUid) const {
    const QString name = _memberNames.value(memberUid);
    return name.isEmpty() ? chatText(_page, u"member") : name;
}

bool ThreadDetailsState::isViewerOwner() const {
    // With no authorId in the route, or an empty one, the viewer counts as the owner. Otherwise
    // only an exact match with the signed-in uid does, and an empty uid never matches a non-empty
    // author.
    return !_args.authorId || _args.authorId->isEmpty() || *_args.authorId == uid();
}

bool ThreadDetailsState::linkUnusable() const {
    // A conversation that cannot be read as addressed (a malformed id, another user's private thread,
    // none at all) is a link that does not resolve.
    static const QStringList kUnresolvable{u"invalid-argument"_s, u"permission-denied"_s, u"not-found"_s};
    // The link is unusable when the thread is missing, or when the error carries one of these
    // three codes. Other errors, such as the "unavailable" from notConnected, keep the composer or
    // banner logic of applyWriter.
    return _missing || (_error && kUnresolvable.contains(_error->code));
}

void ThreadDetailsState::applyWriter() {
    // Nothing can be written to a conversation the link does not reach: neither composer nor banner.
    const bool unusable = linkUnusable();
    // Three outcomes: a writer gets the composer only, an unusable link gets neither, and a reader
    // of a usable link gets the read-only banner.
    const bool writes = canWrite() && !unusable;
    if (_composerHolder) _composerHolder->setVisible(writes);
    if (_banner) _banner->setVisible(!writes && !unusable);
}

std::optional<QString> ThreadDetailsState::projectId() const {
    // An id read from the thread document wins when it is non-empty. An empty stored id, or none
    // at all, falls back to the route's id, which may itself be absent.
    if (_loadedProjectId && !_loadedProjectId->isEmpty()) return _loadedProjectId;
    return _args.projectId;
}

bool ThreadDetailsState::isDark() const { return AppTheme::isDark(); }

void ThreadDetailsState::buildPage() {
    auto* page = _page.data();
    page->setAutoFillBackground(true);
    _column = new QVBoxLayout(page);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The first refreshBody call builds the app bar and the body. Later calls only refresh the
    // bar's fields.
    refreshBody();
}

void ThreadDetailsState::refreshBody() {
    auto* page = _page.data();
    if (!page) return;
    const bool dark = isDark();
    // App bar.
    VornAppBar::Fields bar;
    bar.isThreadView = true;
    bar.threadId = _args.threadId;
    bar.authorId = _owner;
    // An empty title, either before the thread loads or one stored empty, shows the generic
    // conversation text.
    bar.title = _title.isEmpty() ? chatText(page, u"conversation_txt") : _title;
    bar.isOwner = isViewerOwner();
    bar.isGroup = _isGroup;
    bar.projectId = projectId();
    bar.projectTitle = _projectTitle;
    if (!_appBar) {
        _appBar = new VornAppBar(bar, page);
        _column->addWidget(_appBar);
    } else {
        static_cast<VornAppBar*>(_appBar)->setFields(bar);
    }
    // Everything below is built once; later calls stop here after updating the app bar.
    if (_body) return;

    // The thread column: centred at the top, at most 860 wide.
    auto* centre = new CentredColumn(page);
    auto* thread = new QWidget(centre);
    centre->setChild(thread);
    auto* threadColumn = new QVBoxLayout(thread);
    threadColumn->setContentsMargins(0, 0, 0, 0);
    threadColumn->setSpacing(0);

    // The stack's order matters: refreshList selects the empty view by index 1, and the list and
    // the error label by widget.
    _body = new QStackedWidget(thread);
    _list = new ChatMessageList(_body);
    _body->addWidget(_list);
    // The empty thread: a chat mark and the start-typing hint.
    auto* empty = new QWidget(_body);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setAlignment(Qt::AlignCenter);
    auto* mark = new QLabel(empty);
    QColor faint(0x2196F3);
    faint.setAlphaF(0.3);
    mark->setPixmap(kit::SvgIcon::render(u":/svgs/chat/chat.svg"_s, QSize(48, 48), faint, page->devicePixelRatioF()));
    mark->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(mark);
    emptyColumn->addSpacing(12);
    _empty = new QLabel(chatText(page, u"start_typing"), empty);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    emptyColumn->addWidget(_empty);
    _body->addWidget(empty);
    _errorLabel = new QLabel(_body);
    _errorLabel->setObjectName(u"threadError"_s);
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    _body->addWidget(_errorLabel);
    threadColumn->addWidget(_body, 1);

    {
        // Both are built; membership (which can change while the page is open) decides which shows.
        QPointer<ThreadDetailsState> self(this);
        // The callback holds a QPointer, so a composer that fires after the state is gone does
        // nothing.
        _composer = new CustomChatBox(
            _controller, _isSending, dark, _intent,
            [self](const QString& text, const std::optional<QString>& intent, const QStringList& files) {
                if (!self) return;
                // The composer's text (already trimmed) goes back into the controller for the road.
                self->_controller->setText(text);
                // The intent is kept for the loader's line while the answer has no text yet.
                self->_selectedIntent = intent;
                QList<SendItem> items;
                // Files from the composer are marked true, which lets sendRoad upload local paths.
                // Route files are marked false and may only be web addresses.
                for (const QString& f : files) items.append({f, true});
                self->handleSendMessage(items, intent, true);
            },
            false, thread);
        auto* holder = new QWidget(thread);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(16, 0, 16, 12);
        holderLayout->addWidget(_composer);
        threadColumn->addWidget(holder);
        _composerHolder = holder;
        auto* banner = new ReadOnlyBanner({chatText(page, u"read_only_view"), chatText(page, u"viewing_shared_thread"),
                                           chatText(page, u"my_dashboard")},
                                          thread);
        QObject::connect(banner, &ReadOnlyBanner::replaceLocation, page, [page](const QString& location) {
            if (kit::Router* r = kit::Router::of(page)) r->go(location);
        });
        _banner = banner;
        threadColumn->addWidget(banner);
    }
    // Runs now, so the composer or banner is hidden or shown to match membership and errors before
    // any data arrives.
    applyWriter();
    _column->addWidget(centre, 1);

    // The list asks the state for everything through these callbacks. Its indices include the live
    // row at 0 and the spinner at the end, and the item methods map them back onto _docs.
    ChatMessageList::Delegate d;
    d.count = [this] { return itemCount(); };
    d.key = [this](int i) { return itemKey(i); };
    d.revision = [this](int i) { return itemRevision(i); };
    d.create = [this](int i, QWidget* parent) { return createItem(i, parent); };
    d.update = [this](int i, QWidget* w) { return updateItem(i, w); };
    _list->setDelegate(d);
    connect(_list, &ChatMessageList::scrolled, this, &ThreadDetailsState::onScrolled);
    refreshList();
}

void ThreadDetailsState::themeChanged() {
    if (_composer) _composer->setDark(isDark());
    // Every stored message gets a fresh revision and the live row's counter moves, so the list
    // rebuilds each item in the new colours instead of reusing old ones.
    for (auto it = _revisions.begin(); it != _revisions.end(); ++it) it.value() = _nextRevision++;
    ++_liveRevision;
    refreshList();
}

void ThreadDetailsState::start() {
    // An id that is not one plain document id (a "/" would address another place in the store) is a link
    // this page cannot use: it says so and reads, writes and sends nothing.
    const bool foreignOwner = _args.authorId && !_args.authorId->isEmpty();
    // Both the thread id and a named author must pass isUsableDocumentId. A failing one becomes an
    // "invalid-argument" error, which linkUnusable maps to the "not valid" text.
    if (!isUsableDocumentId(_args.threadId) || (foreignOwner && !isUsableDocumentId(*_args.authorId))) {
        onMessagesError(kit::Error{u"invalid-argument"_s, u"not a conversation id"_s});
        return;
    }
    // A link's prompt and pictures wait in the composer; sending them is the user's own choice.
    if (_composer) {
        // The route's draft fills the composer only while the user has not typed anything. Its
        // pictures are added through the same web-address filter as other route items.
        if (_args.draftPrompt && !_args.draftPrompt->isEmpty() && _controller->text().isEmpty())
            _controller->setText(*_args.draftPrompt);
        addLinkAttachments(routeAttachmentItems(_args.draftMediaUrl.value_or(QString())));
    }
    // Without a signed-in user the page signs in as a guest first, as the home page does.
    auto job = [](ThreadDetailsState* self) -> QCoro::Task<> {
        // The job takes the state as a parameter, so the pointer sits in the coroutine frame. The
        // alive guard turns false if the state is destroyed while the job waits.
        auto guard = kit::alive(self);
        // The sign-in state may still be on its way: it is waited for (briefly) before the page
        // decides that nobody is signed in.
        const std::chrono::milliseconds step(10);
        // At most 300 waits of 10 ms, about 3 seconds, for the auth state to stop loading before
        // the page decides nobody is signed in.
        for (int i = 0; i < 300 && authStateProvider().value().isLoading(); ++i) {
            co_await QCoro::sleepFor(step);
            if (!guard) co_return;
        }
        if (self->uid().isEmpty()) {
            if (ConversationGateway* g = conversationGateway()) {
                try {
                    // A failed guest sign-in is only logged. The page goes on, and with an empty
                    // uid _owner stays empty unless the route named an author, so subscribe then
                    // reads nothing.
                    co_await g->signInAnonymously();
                } catch (...) {
                    qCDebug(lcThread).noquote() << "Guest sign-in failed: " << kit::Error::current().text();
                }
            }
            if (!guard) co_return;
            // The sign-in state reaches the provider on a later turn.
            for (int i = 0; i < 50 && self->uid().isEmpty(); ++i) {
                // Up to 50 more waits of 10 ms, about half a second, for the new guest's uid to
                // appear.
                co_await QCoro::sleepFor(step);
                if (!guard) co_return;
            }
        }
        // The owner is the route's author when it names one, else the viewer. Message and thread
        // paths are built under this owner.
        self->_owner = self->_args.authorId && !self->_args.authorId->isEmpty() ? *self->_args.authorId : self->uid();
        self->subscribe();
        // The title is loaded before the first message is sent, so a missing or refused thread
        // (linkUnusable) stops that send.
        co_await self->loadThreadTitle();
        if (!guard || self->linkUnusable()) co_return;
        // The first message of a conversation started elsewhere, sent once: its text, or only its
        // attachments when it was started without text.
        const bool hasPrompt = self->_args.initialPrompt && !self->_args.initialPrompt->isEmpty();
        // Route attachments are marked as not from the composer, so sendRoad skips any local path
        // among them.
        QList<SendItem> items;
        for (const QString& item : routeAttachmentItems(self->_args.mediaUrl.value_or(QString())))
            items.append({item, false});
        // The route's first message is sent even without text when it carries attachments. Its
        // text goes into the controller, which handleSendMessage reads.
        if (hasPrompt || !items.isEmpty()) {
            if (hasPrompt) self->_controller->setText(*self->_args.initialPrompt);
            self->handleSendMessage(items, self->_args.intent, false);
        }
    };
    kit::detach(job(this));
}

QCoro::Task<> ThreadDetailsState::loadThreadTitle() {
    ConversationGateway* g = conversationGateway();
    // With no owner (nobody signed in and no author in the route) or no gateway, there is neither
    // a title nor a live watch.
    if (_owner.isEmpty() || !g) co_return;
    auto guard = kit::alive(this);
    try {
        const std::optional<QVariantMap> doc = co_await g->readThread(_owner, _args.threadId);
        if (!guard) co_return;
        if (doc) applyThread(*doc);
        else setMissing(true);
    } catch (...) {
        qCDebug(lcThread).noquote() << "Error loading thread title: " << kit::Error::current().text();
    }
    g = conversationGateway();   // the gateway may have gone while we waited
    // The live watch starts only after the first read, so applyThread may run twice with the same
    // document; its equality check then skips the rebuild.
    if (!guard || !g) co_return;
    // A rename made while the page is open (its own menu, the side bar, a group member) shows at once.
    _threadDoc = g->watchThread(_owner, _args.threadId)
                     .listen(
                         [this](const std::optional<QVariantMap>& doc) {
                             if (doc) applyThread(*doc);
                             else setMissing(true);
                         },
                         [this](const kit::Error& e) {
                             qCDebug(lcThread).noquote() << "Thread document stream: " + e.text();
                             // Refused: no longer a member (left, or taken out by the owner).
                             if (_isMember) {
                                 // A refused watch turns membership off once, which hides the
                                 // composer through applyWriter. Further errors change nothing.
                                 _isMember = false;
                                 applyWriter();
                                 Q_EMIT changed();
                             }
                         });
}

void ThreadDetailsState::setMissing(bool missing) {
    // Only a conversation never seen here counts as missing: one deleted while open keeps its page.
    if (missing && _seen) return;
    // Once a thread document has been seen, later "missing" reports are ignored. A repeat of the
    // current value returns here, so nothing is rebuilt.
    if (missing == _missing) return;
    _missing = missing;
    applyWriter();
    refreshList();
    Q_EMIT changed();
}

void ThreadDetailsState::applyThread(const QVariantMap& doc) {
    _seen = true;
    setMissing(false);
    // Membership means the viewer's uid appears in the members array. An empty uid matches only an
    // empty-string entry.
    const bool member = doc.value(u"members"_s).toList().contains(QVariant(uid()));
    if (member != _isMember) {
        _isMember = member;
        applyWriter();
        Q_EMIT changed();
    }
    QHash<QString, QString> names;
    for (const QVariant& entry : doc.value(u"memberDetails"_s).toList()) {
        const QVariantMap m = entry.toMap();
        const QString name = m.value(u"name"_s).toString().trimmed();
        // Only names that are non-empty after trimming are kept. For other uids, memberName falls
        // back to the generic member text.
        if (!name.isEmpty()) names.insert(m.value(u"uid"_s).toString(), name);
    }
    if (names != _memberNames) {
        _memberNames = names;
        // Names only appear on bubbles, so a change reloads the list. With no messages loaded
        // there is nothing to redraw.
        if (_list && !_docs.isEmpty()) _list->reload();   // the names above members' messages
    }
    const QVariant titleValue = doc.value(u"title"_s);
    // Only a null or absent title gives the default conversation text. A stored empty string stays
    // empty, and refreshBody then shows conversation_txt.
    const QString title = titleValue.isNull() ? chatText(_page, u"vornix_conversation") : titleValue.toString();
    // The document can only turn the group flag on: a stored false keeps the route's value.
    const bool group = doc.value(u"isGroup"_s).toBool() ? true : _args.isGroup;
    const QVariant project = doc.value(u"projectId"_s);
    const std::optional<QString> projectId = project.isNull() ? _args.projectId : std::optional<QString>(project.toString());
    const QVariant projectTitleValue = doc.value(u"projectTitle"_s);
    const std::optional<QString> projectTitle =
        projectTitleValue.isNull() ? std::nullopt : std::optional<QString>(projectTitleValue.toString());
    // When nothing shown in the app bar has changed since the last applied document, the bar is
    // not rebuilt and no change is emitted.
    if (_titleLoaded && title == _title && group == _isGroup && projectId == _loadedProjectId &&
        projectTitle == _projectTitle)
        return;
    _titleLoaded = true;
    _title = title;
    _isGroup = group;
    _loadedProjectId = projectId;
    _projectTitle = projectTitle;
    refreshBody();
    Q_EMIT changed();
}

// --- State: the live message query --------------------------------------------------------------

void ThreadDetailsState::subscribe() {
    // The previous listener is cancelled first, so raising _limit replaces the query instead of
    // adding a second one.
    _messages.cancel();
    ConversationGateway* g = conversationGateway();
    if (!g) {
        onMessagesError(notConnected());
        return;
    }
    if (_owner.isEmpty()) return;
    _messages = g->watchMessages(_owner, _args.threadId, _limit)
                    .listen([this](const QList<QVariantMap>& docs) { onMessages(docs); },
                            [this](const kit::Error& e) { onMessagesError(e); });
}

void ThreadDetailsState::onMessages(const QList<QVariantMap>& docs) {
    if (_error) {
        _error.reset();
        applyWriter();
    }
    for (const QVariantMap& doc : docs) {
        const QString id = text(doc, "id");
        // Revisions move only for new or changed documents, so the list rebuilds just those items.
        // The search is linear per document, so the work grows with the square of the page size.
        auto old = std::find_if(_docs.cbegin(), _docs.cend(), [&](const QVariantMap& d) { return text(d, "id") == id; });
        if (old == _docs.cend() || *old != doc) _revisions[id] = _nextRevision++;
    }
    _docs = docs;
    // A full page is taken to mean there may be older messages. Example: with a limit of 20 and 20
    // documents, the spinner shows; with 19, it does not.
    _hasMore = docs.size() >= _limit;
    // The stored answer takes the live one's place in this same change: the list never shows both.
    if (_isSending && storedAnswerArrived()) resetLive();
    // Runs after _docs and _hasMore are updated, so a target on the new page is found, or another
    // page is asked for.
    checkTarget();
    refreshList();
    Q_EMIT changed();
}

void ThreadDetailsState::onMessagesError(const kit::Error& error) {
    _error = error;
    applyWriter();
    refreshList();
    Q_EMIT changed();
}

void ThreadDetailsState::loadMore() {
    // Only one page request at a time. The timer keeps the spinner on screen for kPagingDelayMs
    // before the larger query replaces the current one.
    if (!_hasMore || _isLoadingMore) return;
    _isLoadingMore = true;
    _pagingTimer.start(ThreadDetails::kPagingDelayMs, [this] {
        _limit += ThreadDetails::kPageSize;
        _isLoadingMore = false;
        subscribe();
    });
}

void ThreadDetailsState::onScrolled(double offset, double maxExtent) {
    // Within 100 of the end of the scroll range, where the spinner sits after the oldest message,
    // the next page is loaded. A range of 0 (everything fits) loads nothing.
    if (maxExtent > 0 && offset >= maxExtent - 100) loadMore();
}

void ThreadDetailsState::setTargetChatId(const QString& targetChatId) {
    if (targetChatId.isEmpty()) return;
    _targetChatId = targetChatId;
    _targetReached = false;
    checkTarget();
    refreshList();
}

void ThreadDetailsState::checkTarget() {
    if (_targetChatId.isEmpty() || _targetReached) return;
    qsizetype index = -1;
    // The loop does not break, so the last match wins.
    for (qsizetype i = 0; i < _docs.size(); ++i)
        if (text(_docs[i], "id") == _targetChatId) index = i;
    // When the target is absent, the next page is asked for on a later turn. onMessages then calls
    // checkTarget again, so paging goes on until the target loads or _hasMore turns false.
    if (index < 0) {
        // Not loaded yet: the next page may hold it.
        if (_hasMore && !_isLoadingMore) QTimer::singleShot(0, this, [this] { loadMore(); });
        return;
    }
    _targetReached = true;
    const QString key = _targetChatId;
    // Runs on the next turn, after refreshList has rebuilt the list. Example: index 5 jumps to
    // 900, bounded to the list's range.
    QTimer::singleShot(0, this, [this, index] {
        // A first jump by an estimate; the retries below centre the bubble once it is built.
        if (_list) _list->jumpTo(qBound(0.0, index * 180.0, _list->maxExtent()));
    });
    // Clearing the vector destroys the timers of any earlier target, so only the latest one keeps
    // retrying.
    _targetTimers.clear();
    // Six retries over three seconds, because a bubble's real position is known only once it is
    // built. Each retry does nothing while the key is not in the list.
    for (int ms : {100, 300, 600, 1200, 2000, 3000}) {
        auto timer = std::make_unique<kit::Timer>();
        timer->start(ms, [this, key] {
            if (_list && _list->indexOfKey(key) >= 0) {
                if (!_list->shownWidget(key)) _list->ensureVisible(key, 0.5, 0);
                if (_list->shownWidget(key)) _list->ensureVisible(key, 0.5, 150);
            }
        });
        _targetTimers.push_back(std::move(timer));
    }
}

// --- State: the list's items ------------------------------------------------------------------

bool ThreadDetailsState::liveDone() const {
    // The live answer is done once the stream has ended and either every character is typed or no
    // text ever arrived.
    return _isStreamComplete && (_live.caughtUp() || _live.raw().isEmpty());
}

bool ThreadDetailsState::liveShown() const { return _isSending && !liveDone(); }

bool ThreadDetailsState::storedAnswerArrived() const {
    // Newest first: an answer that came after the send sits above the user's new message.
    const QString me = uid();
    if (me.isEmpty()) return false;
    // Example, newest first: [answer A, my message M, then ids from before the send]. A sets
    // answerAbove, and M then returns true. An answer with no message of mine below it, or my
    // message alone, returns false.
    bool answerAbove = false;
    for (const QVariantMap& doc : _docs) {
        const QString id = text(doc, "id");
        // Ids recorded at beginSend mark where this send's messages end; nothing older can count.
        if (_idsAtSend.contains(id)) break;  // older than this send
        if (doc.value(u"createdAt"_s).isNull()) continue;  // not shown yet
        const MessageAuthor author = messageAuthorOf(doc);
        if (author.isAssistant) answerAbove = true;
        else if (answerAbove && author.uid == me) return true;
    }
    return false;
}

int ThreadDetailsState::itemCount() const {
    // The count is docs, plus the spinner when more may load and at least one doc exists, plus the
    // live row while shown. Example: 20 docs with more and a live answer gives 22.
    return int(_docs.size()) + (_hasMore && !_docs.isEmpty() ? 1 : 0) + (liveShown() ? 1 : 0);
}

QString ThreadDetailsState::itemKey(int i) const {
    if (liveShown()) {
        // While shown, the live row is always index 0, and every later index shifts down by one
        // before it is mapped onto _docs.
        if (i == 0) return QString::fromLatin1(kLiveKey);
        --i;
    }
    if (i < _docs.size()) return text(_docs[i], "id");
    return QString::fromLatin1(kMoreKey);
}

quint64 ThreadDetailsState::itemRevision(int i) const {
    if (liveShown()) {
        if (i == 0) return _liveRevision;
        --i;
    }
    // An id with no recorded revision, and the spinner, both give 0.
    if (i < _docs.size()) return _revisions.value(text(_docs[i], "id"));
    return 0;
}

QWidget* ThreadDetailsState::createItem(int i, QWidget* parent) {
    if (liveShown()) {
        if (i == 0) return buildLiveItem(parent);
        --i;
    }
    if (i < _docs.size()) return buildMessageItem(i, parent);
    return new MoreItem(parent);
}

bool ThreadDetailsState::updateItem(int i, QWidget* widget) {
    auto* bubble = qobject_cast<ChatBubble*>(widget);
    if (!bubble) return false;
    if (liveShown() && i == 0) {
        // With no text and no marker yet the row is the loader, not a bubble, so it is not updated
        // in place.
        if (!_live.markers().imageGenerating && !_live.markers().videoGenerating && _live.raw().isEmpty()) return false;
        // A throwaway bubble is built only to compute the input. Its input is copied onto the
        // shown bubble and the spare is deleted.
        QWidget* fresh = buildLiveItem(nullptr);
        auto* freshBubble = qobject_cast<ChatBubble*>(fresh);
        if (!freshBubble) {
            delete fresh;
            return false;
        }
        bubble->setInput(freshBubble->input());
        delete fresh;
        return true;
    }
    if (liveShown()) --i;
    // A stored message that changed (a like, a merge finished) is handed to its bubble, which keeps
    // what still fits: a playing video, the cards of an unchanged text.
    if (i < 0 || i >= _docs.size() || _docs[i].value(u"createdAt"_s).isNull()) return false;
    // Generating messages are refused, because buildMessageItem may show them as a loader rather
    // than a bubble.
    const QString status = _docs[i].value(u"status"_s).isNull() ? u"completed"_s : text(_docs[i], "status");
    if (status == u"generating"_s) return false;
    std::optional<ChatBubble::Input> in = messageInput(i);
    // Refused when the input cannot be built, has no id, or belongs to another message or author
    // side. The shown bubble is then not updated in place.
    if (!in || !in->message.id || in->message.id != bubble->input().message.id || in->isUser != bubble->input().isUser)
        return false;
    bubble->setInput(std::move(*in));
    return true;
}

QWidget* ThreadDetailsState::buildLiveItem(QWidget* parent) {
    const bool dark = isDark();
    const LiveMarkers& m = _live.markers();
    if (_live.raw().isEmpty()) {
        // While no text has come, the loader shows the progress line, else a key from the selected
        // intent. The prompt is empty here, so prompt words never choose.
        const QString rule = loaderSubtextKey(_selectedIntent, QString(), m.progress);
        return new LoaderItem(new VornThinkingLoader(loaderText(_page, rule), dark), parent);
    }
    ChatBubble::Input in;
    in.isUser = false;
    in.text = _live.bubbleText();
    in.isImage = m.imageGenerating;
    in.isVideo = m.videoGenerating;
    // Plain text is "streaming". A picture or video is "completed" once any media address has
    // arrived, and "generating" before that.
    if (!m.imageGenerating && !m.videoGenerating) in.status = u"streaming"_s;
    else if (m.hasMedia()) in.status = u"completed"_s;
    else in.status = u"generating"_s;
    // A picture's address wins; otherwise the merged video address, else the first video address.
    in.mediaUrl = !m.imageUrl.isEmpty() ? m.imageUrl : m.generatedVideo();
    in.isDark = dark;
    Chat record;
    // The live record carries the fixed id "streaming" and the current time, and exists only in
    // this bubble.
    record.id = u"streaming"_s;
    record.threadId = _args.threadId;
    record.text = in.text;
    record.sender = u"Vornix"_s;
    record.createdAt = QDateTime::currentDateTimeUtc();
    if (!m.imageUrl.isEmpty()) record.generatedImage = m.imageUrl;
    if (!m.generatedVideo().isEmpty()) record.generatedVideo = m.generatedVideo();
    if (!m.videoScenes.isEmpty()) record.videoScenes = m.videoScenes;
    if (!m.mergedVideoUrl.isEmpty()) {
        record.mergedVideoUrl = m.mergedVideoUrl;
        record.hasMergedVideo = true;
    }
    // Merging shows only until the merged address arrives.
    record.isMerging = m.videoMerging && m.mergedVideoUrl.isEmpty();
    in.message = record;
    return new ChatBubble(in, parent);
}

QWidget* ThreadDetailsState::buildMessageItem(int docIndex, QWidget* parent) {
    const QVariantMap& doc = _docs[docIndex];
    // No createdAt yet: the row keeps its place with zero height until a later snapshot fills it.
    if (doc.value(u"createdAt"_s).isNull()) return new HiddenItem(parent);
    const QString status = doc.value(u"status"_s).isNull() ? u"completed"_s : text(doc, "status");
    const bool isImage = doc.value(u"isImage"_s).toBool();
    const bool isVideo = doc.value(u"isVideo"_s).toBool();
    // An assistant picture or video still generating shows the loader, with its line chosen from
    // words in the message text.
    if (messageAuthorOf(doc).isAssistant && status == u"generating"_s && (isImage || isVideo)) {
        const QString rule = loaderSubtextKey(std::nullopt, text(doc, "text"), QString());
        return new LoaderItem(new VornThinkingLoader(loaderText(_page, rule), isDark()), parent);
    }
    std::optional<ChatBubble::Input> in = messageInput(docIndex);
    if (!in) return new HiddenItem(parent);
    return new ChatBubble(std::move(*in), parent);
}

std::optional<ChatBubble::Input> ThreadDetailsState::messageInput(int docIndex) {
    const QVariantMap& doc = _docs[docIndex];
    const QString me = uid();
    // Whose it is comes from the store's `authorId` and role, which the rules tie to the writer.
    const MessageAuthor author = messageAuthorOf(doc);
    // "Mine" needs a signed-in viewer; with an empty uid no message counts as the viewer's own.
    const bool mine = !author.isAssistant && !me.isEmpty() && author.uid == me;
    ChatBubble::Input in;
    in.isUser = !author.isAssistant;
    // The assistant's answers and the viewer's messages are laid out as own bubbles. Other
    // members' messages are not, and they carry the member's name.
    in.isOwn = mine || author.isAssistant;
    if (in.isUser && !mine) in.authorName = memberName(author.uid);
    in.text = text(doc, "text");
    in.isImage = doc.value(u"isImage"_s).toBool();
    in.isVideo = doc.value(u"isVideo"_s).toBool();
    in.status = doc.value(u"status"_s).isNull() ? u"completed"_s : text(doc, "status");
    // The first non-empty field among generatedVideo, generatedImage and mediaUrl becomes the
    // bubble's media.
    for (const char* key : {"generatedVideo", "generatedImage", "mediaUrl"}) {
        if (in.mediaUrl.isEmpty()) in.mediaUrl = text(doc, key);
    }
    in.isDark = isDark();
    const QString id = text(doc, "id");
    in.highlighted = !_targetChatId.isEmpty() && id == _targetChatId;
    try {
        // A document that Chat::fromJson rejects is logged by id and becomes a hidden row, so the
        // rest of the list still shows.
        in.message = Chat::fromJson(doc);
    } catch (...) {
        qCDebug(lcThread).noquote() << "Unreadable message " << id << ": " << kit::Error::current().text();
        return std::nullopt;
    }
    // A message without its own thread id takes this page's id.
    if (!in.message.threadId || in.message.threadId->isEmpty()) in.message.threadId = _args.threadId;
    in.owner = _owner;
    in.canGiveFeedback = canWrite();
    // Only the assistant's answers are regenerated, by the thread's owner.
    if (isViewerOwner() && author.isAssistant) {
        // The callbacks hold a QPointer, so a bubble that outlives the state does nothing when
        // pressed.
        QPointer<ThreadDetailsState> self(this);
        in.onRegenerate = [self, id] {
            if (self) self->regenerate(id);
        };
    }
    QPointer<ThreadDetailsState> self(this);
    in.onReusePrompt = [self, id] {
        if (self) self->reusePrompt(id);
    };
    return in;
}

void ThreadDetailsState::refreshList() {
    if (!_body) return;
    if (_error || _missing) {
        // A link that does not resolve gets the plain "not valid" text, never the store's message, which
        // names users and store paths.
        _errorLabel->setText(linkUnusable() ? chatText(_page, u"link_not_valid") : u"Error: "_s + _error->text());
        // An error or a missing thread takes the place of the list. The store's own text is shown
        // only for errors that leave the link usable.
        _body->setCurrentWidget(_errorLabel);
        return;
    }
    // The empty view shows only when nothing is being sent; a first send shows the list holding
    // just the live row.
    if (_docs.isEmpty() && !_isSending) {
        _body->setCurrentIndex(1);
        return;
    }
    _body->setCurrentWidget(_list);
    _list->reload();
}

// --- State: the road of one message -------------------------------------------------------------

void ThreadDetailsState::handleSendMessage(QList<SendItem> files, std::optional<QString> intent, bool fromComposer) {
    // The text is read from the controller, which the composer callback and start() both fill
    // before they call.
    const QString raw = _controller->text();
    files.removeIf([](const SendItem& s) { return s.item.trimmed().isEmpty(); });
    // Blank items are dropped first. Without text and without items, nothing is sent and the
    // controller keeps its text.
    if (raw.trimmed().isEmpty() && files.isEmpty()) return;
    _controller->clear();
    // Each answer follows its question: a message sent while an answer is still on its way waits for
    // that answer to end, then goes (the backend would otherwise store the answers out of order).
    if (_isSending) {
        // The text and files are saved as they were, so clearing the controller above loses
        // nothing.
        _queued.append({raw, std::move(files), std::move(intent), fromComposer});
        return;
    }
    beginSend(raw, std::move(files), std::move(intent), fromComposer);
}

void ThreadDetailsState::sendQueued() {
    // _flushScheduled stops several calls in one turn from scheduling more than one flush.
    if (_isSending || _queued.isEmpty() || _flushScheduled) return;
    // After the turn that ended the last answer, so that its ending is complete first.
    _flushScheduled = true;
    // The check is repeated inside because a send may have begun between scheduling and running.
    QTimer::singleShot(0, this, [this] {
        _flushScheduled = false;
        if (_isSending || _queued.isEmpty()) return;
        // Queued sends go one at a time, in order. The next waits until this one's resetLive or
        // safety timeout calls sendQueued again.
        PendingSend next = _queued.takeFirst();
        beginSend(next.text, std::move(next.files), std::move(next.intent), next.fromComposer);
    });
}

void ThreadDetailsState::beginSend(const QString& raw, QList<SendItem> files, std::optional<QString> intent,
                                   bool fromComposer) {
    // Cancelling the old stream and raising the generation make every late callback of an earlier
    // send return early.
    _stream.cancel();
    const quint64 generation = ++_sendGeneration;
    _isSending = true;
    _isStreamComplete = false;
    _resetScheduled = false;
    _clearTimer.stop();
    _live.reset();
    ++_liveRevision;
    _idsAtSend.clear();
    // Every id present now belongs to a message older than this send; storedAnswerArrived stops at
    // the first of them.
    for (const QVariantMap& doc : std::as_const(_docs)) _idsAtSend.insert(doc.value(u"id"_s).toString());
    _lastPrompt = raw;
    _lastFromComposer = fromComposer;
    _lastFiles = files;
    if (_composer) _composer->setSending(true);
    // If no end arrives within kSafetyTimeoutMs, the send is abandoned: the composer unlocks and
    // the queue moves on. No toast shows and no draft is restored.
    _safetyTimer.start(ThreadDetails::kSafetyTimeoutMs, [this] {
        if (!_isSending) return;
        qCDebug(lcThread).noquote() << "Safety timeout triggered: resetting _isSending to false.";
        _isSending = false;
        _isStreamComplete = false;
        _stream.cancel();
        _typingTimer.stop();
        if (_composer) _composer->setSending(false);
        refreshList();
        Q_EMIT changed();
        sendQueued();
    });
    // tick re-arms the typing timer itself, so the timer is started here only when it is idle.
    if (!_typingTimer.isActive()) _typingTimer.start(LiveAnswer::kTickMs, [this] { tick(); });
    refreshList();
    Q_EMIT changed();
    // The road runs detached. After each await it checks that the state is alive and that no newer
    // send has begun.
    kit::detach(sendRoad(std::move(files), std::move(intent), fromComposer, generation));
}

void ThreadDetailsState::listenTo(const kit::Stream<ChatStreamEvent>& stream, quint64 generation) {
    _stream = stream.listen([this, generation](const ChatStreamEvent& e) { onStreamEvent(e, generation); },
                            [this, generation](const kit::Error& e) { onStreamError(e, generation); },
                            [this, generation] { onStreamDone(generation); });
}

void ThreadDetailsState::failSend(bool fromComposer, const QString& error, quint64 generation) {
    // A failure from an earlier send is ignored, so it cannot end or toast over the current one.
    if (generation != _sendGeneration) return;
    resetLive();
    ToastService::show(_page, chatText(_page, u"failed_to_send_message", error), std::nullopt, ToastType::error);
    restoreDraft(fromComposer, _lastPrompt);
}

void ThreadDetailsState::restoreDraft(bool fromComposer, const QString& text) {
    // A send from the composer is handed back to the composer itself, which restores its own last
    // send.
    if (fromComposer && _composer) {
        _composer->restoreLastSend();
        return;
    }
    // The first message of a conversation started elsewhere: its text and its attachments (already
    // uploaded, by address) wait in the composer.
    if (_controller->text().trimmed().isEmpty()) _controller->setText(text);
    // The text comes back only into an empty composer, so nothing typed since is overwritten.
    QStringList items;
    for (const SendItem& s : std::as_const(_lastFiles)) items.append(s.item);
    addLinkAttachments(items);
}

void ThreadDetailsState::addLinkAttachments(const QStringList& items) {
    if (!_composer) return;
    for (const QString& item : items) {
        bool present = false;
        // Addresses already attached are skipped, and only web addresses are added. The name is
        // the address path's last segment, or "image" when that is empty.
        for (const CustomChatBox::Attachment& a : _composer->attachments()) present = present || a.url == item;
        if (present || !(item.startsWith(u"http://"_s) || item.startsWith(u"https://"_s))) continue;
        QString name = QUrl(item).fileName();
        if (name.isEmpty()) name = u"image"_s;
        _composer->addAttachment(item, name);
    }
}

QCoro::Task<> ThreadDetailsState::sendRoad(QList<SendItem> files, std::optional<QString> intent, bool fromComposer,
                                           quint64 generation) {
    auto guard = kit::alive(this);
    const QString typed = _lastPrompt.trimmed();
// True only while the state is alive and this send is still the latest.
#define STILL_THIS_SEND (guard && generation == _sendGeneration)
    ConversationGateway* g = conversationGateway();
    // Without a gateway the send fails at once with the "not connected" text.
    if (!g) {
        failSend(fromComposer, notConnected().text(), generation);
        co_return;
    }
    // Nobody signed in: sign in as a guest first rather than wait for the safety timer.
    if (uid().isEmpty()) {
        try {
            co_await g->signInAnonymously();
            const std::chrono::milliseconds step(10);
            // Up to 100 waits of 10 ms for the guest's uid, ending early if the state goes away.
            for (int i = 0; i < 100 && guard && uid().isEmpty(); ++i) co_await QCoro::sleepFor(step);
        } catch (...) {
            failSend(fromComposer, kit::Error::current().text(), generation);
            co_return;
        }
        if (!STILL_THIS_SEND) co_return;
        if (uid().isEmpty()) {
            failSend(fromComposer, QString::fromLatin1("not signed in"), generation);
            co_return;
        }
        // A page opened with no owner subscribes now that a uid exists, so the answer's messages
        // can show.
        if (_owner.isEmpty()) {
            _owner = uid();
            subscribe();
        }
    }
    const QString me = uid();

    // Consent.
    bool needConsent = true;
    // A cached profile answers without a read. A profile without allowConsent counts as no
    // consent.
    const auto& profile = userDocStreamProvider().value().valueOrNull();
    if (profile && *profile) {
        needConsent = !(*profile)->allowConsent.value_or(false);
    } else {
        try {
            const std::optional<QVariantMap> doc = co_await g->readUserDoc(me);
            // Only a stored boolean true counts. A missing or empty document, a non-boolean value,
            // or a failed read all ask for consent.
            needConsent = !doc || doc->isEmpty() || !(doc->value(QString::fromLatin1("allowConsent")).typeId() == QMetaType::Bool &&
                                                       doc->value(QString::fromLatin1("allowConsent")).toBool());
        } catch (...) {
            logThread(QString::fromLatin1("Error fetching user doc for consent check: ") + kit::Error::current().text());
            needConsent = true;
        }
        if (!STILL_THIS_SEND) co_return;
    }
    if (needConsent) {
        if (!STILL_THIS_SEND) co_return;
        const bool dark = isDark();
        // The dialog is awaited, so the generation is checked again once it closes.
        const bool accepted = co_await showConsentDialog(_page, dark);
        if (!STILL_THIS_SEND) co_return;
        if (!accepted) {
            // Declined: nothing is sent, and nothing typed is lost.
            resetLive();
            restoreDraft(fromComposer, _lastPrompt);
            co_return;
        }
        try {
            QVariantMap consent;  // built before the await (brace lists do not cross an await with this compiler)
            consent.insert(QString::fromLatin1("allowConsent"), true);
            // A failed consent write is only logged and the send goes on; the next send finds no
            // stored consent and asks again.
            co_await g->updateUserDoc(me, consent);
        } catch (...) {
            logThread(QString::fromLatin1("Error updating consent in Firestore: ") + kit::Error::current().text());
        }
        if (!STILL_THIS_SEND) co_return;
    }

    // The prefix goes on the trimmed text.
    const QString prefixed = withToolPrefix(typed, intent);
    QList<ChatFile> attachments;
    try {
        for (const SendItem& s : files) {
            const QString item = s.item.trimmed();
            QString url;
            // Web addresses are sent as they are. Local paths are uploaded only when they came
            // from the composer, and other local paths are skipped and logged.
            if (item.startsWith(QString::fromLatin1("http://")) || item.startsWith(QString::fromLatin1("https://"))) {
                url = item;
            } else if (s.fromComposer) {
                const QString storagePath =
                    threadUploadPath(me, _args.threadId, QDateTime::currentMSecsSinceEpoch(), item);
                // The upload path holds the current milliseconds and the file's name under the
                // viewer's thread folder.
                url = co_await g->uploadFile(item, storagePath);
                if (!STILL_THIS_SEND) co_return;
            } else {
                logThread(QString::fromLatin1("Skipped a local file that did not come from the composer"));
                continue;
            }
            // An upload that returns an empty address drops that file from the message instead of
            // failing the send.
            if (url.isEmpty()) continue;
            attachments.append(describeAttachment(item, url));
        }
        // Scrolls to the newest end, offset 0, before the answer arrives.
        if (_list) _list->animateTo(0, 300, QEasingCurve::OutCubic);
        // A send with attachments and no text carries the sent_attachment text as its message.
        const QString message = prefixed.isEmpty() ? chatText(_page, QString::fromLatin1("sent_attachment")) : prefixed;
        kit::Stream<ChatStreamEvent> stream =
            g->sendMessageStream(chatWithAIPayload(message, _args.threadId, _owner, projectId(), attachments, intent));
        // A throw from the gateway while it starts the stream ends in failSend, like a failed
        // upload.
        listenTo(stream, generation);
    } catch (...) {
        failSend(fromComposer, kit::Error::current().text(), generation);
    }
}
#undef STILL_THIS_SEND

void ThreadDetailsState::onStreamEvent(const ChatStreamEvent& event, quint64 generation) {
    // Events from an earlier send's stream are dropped.
    if (generation != _sendGeneration) return;
    if (event.kind == ChatStreamEvent::Kind::Result) {
        qCDebug(lcThread).noquote() << "Received stream Result!";
        endAnswer(generation);
        return;
    }
    const QString chunk = event.value.isNull() ? QString() : event.value.toString();
    // Lengths only: answers are the user's conversation and stay out of logs.
    qCDebug(lcThread).noquote() << "Received a chunk of" << chunk.size() << "characters";
    // The backend's COMPLETED_STREAMING chunk ends the answer like a Result and is never shown.
    if (chunk == u"COMPLETED_STREAMING"_s) {
        qCDebug(lcThread).noquote() << "Streaming complete signal received!";
        endAnswer(generation);
        return;
    }
    const bool wasEmpty = _live.raw().isEmpty();
    _live.appendChunk(chunk);
    qCDebug(lcThread).noquote() << "Updated _streamingText length: " << _live.raw().size();
    // Only the first chunk that brings text rebuilds the list, swapping the loader for the bubble.
    // Later chunks are revealed by tick.
    if (wasEmpty != _live.raw().isEmpty()) {
        ++_liveRevision;  // the loader gives way to the live bubble
        refreshList();
    }
    Q_EMIT changed();
}

void ThreadDetailsState::endAnswer(quint64 generation) {
    // Result, the completion chunk and the stream's done signal can all arrive for one send; the
    // generation check plus cancelling the stream handle the repeats.
    if (generation != _sendGeneration) return;
    _safetyTimer.stop();
    _isStreamComplete = true;
    // finish settles the unfinished last line, so markers in it are applied and its text becomes
    // typable.
    _live.finish();
    // The stream is cancelled after it has ended, so no further events reach this send.
    _stream.cancel();
    // The live answer goes as soon as it is all typed, and at the latest 1500 ms after the end.
    _clearTimer.start(ThreadDetails::kLiveClearDelayMs, [this] {
        if (_isSending) resetLive();
    });
    refreshList();
    Q_EMIT changed();
}

void ThreadDetailsState::onStreamDone(quint64 generation) { endAnswer(generation); }

void ThreadDetailsState::onStreamError(const kit::Error& error, quint64 generation) {
    // Errors from an earlier send's stream are dropped.
    if (generation != _sendGeneration) return;
    qCDebug(lcThread).noquote() << "Stream error: " << error.text();
    _safetyTimer.stop();
    _stream.cancel();
    // Unlike failSend, this path restores the draft using the send's recorded origin, since the
    // stream callback does not carry it.
    resetLive();
    ToastService::show(_page, chatText(_page, u"failed_to_send_message", error.text()), std::nullopt, ToastType::error);
    // The message may not have reached the backend: what was typed goes back into the composer.
    restoreDraft(_lastFromComposer, _lastPrompt);
}

// Ends the current send on every path (the stored answer arriving, a decline, a failure, the clear
// timer, typing finished). It frees the composer and lets the queue move on.
void ThreadDetailsState::resetLive() {
    _isSending = false;
    _isStreamComplete = false;
    _live.reset();
    ++_liveRevision;
    _typingTimer.stop();
    _clearTimer.stop();
    _safetyTimer.stop();
    if (_composer) _composer->setSending(false);
    refreshList();
    Q_EMIT changed();
    sendQueued();
}

void ThreadDetailsState::tick() {
    // Re-armed before anything else, so the timer keeps ticking even when this call returns early;
    // resetLive stops it.
    _typingTimer.start(LiveAnswer::kTickMs, [this] { tick(); });
    if (!_isSending) return;
    const qsizetype added = _live.tick();
    // A rewind changes text already shown, so the bubble must rebuild even when nothing was added.
    if (_live.takeRewound()) ++_liveRevision;
    if (added > 0) {
        ++_liveRevision;
        if (_list) _list->reload();
        Q_EMIT changed();
    }
    // _resetScheduled keeps the deferred reset from being scheduled on every tick while it waits.
    if (_isStreamComplete && liveDone() && !_resetScheduled) {
        // Everything is typed: the stored message takes the live answer's place after this frame.
        _resetScheduled = true;
        // Runs after this turn's repaint. It checks again because a new send may have begun in
        // between.
        QTimer::singleShot(0, this, [this] {
            _resetScheduled = false;
            if (_isSending && liveDone()) resetLive();
        });
    }
}

// --- State: answer actions ---------------------------------------------------------------------

void ThreadDetailsState::regenerate(const QString& messageId) {
    // The prompt: the nearest older message of a person (in a group, whoever asked it).
    const QString me = uid();
    // The loop keeps the last match. An unknown id leaves at = -1, and the prompt search below
    // then never runs.
    qsizetype at = -1;
    for (qsizetype i = 0; i < _docs.size(); ++i)
        if (text(_docs[i], "id") == messageId) at = i;
    QString prompt;
    bool found = false;
    // Newer documents come first, so rising indices walk back in time: the first non-assistant
    // message after the answer is its prompt.
    for (qsizetype i = at + 1; at >= 0 && i < _docs.size(); ++i) {
        if (!messageAuthorOf(_docs[i]).isAssistant) {
            prompt = text(_docs[i], "text");
            found = true;
            break;
        }
    }
    if (!found) {
        ToastService::show(_page, chatText(_page, u"could_not_find_original_prompt"), std::nullopt, ToastType::warning);
        return;
    }
    // The missing-prompt warning comes first; with nobody signed in there is no toast for the
    // regeneration itself.
    if (me.isEmpty()) return;
    ToastService::show(_page, chatText(_page, u"regenerating_response"), std::nullopt, ToastType::info);
    // Owner, ids and prompt are copies held in the coroutine frame, so they outlive the state.
    // Only the failure toast needs the state alive.
    auto job = [](ThreadDetailsState* self, QString owner, QString threadId, QString id, QString prompt) -> QCoro::Task<> {
        auto guard = kit::alive(self);
        ConversationGateway* g = conversationGateway();
        try {
            if (!g) throw kit::ErrorException(notConnected());
            // The answer lives in the thread owner's tree, whoever regenerates it.
            co_await g->triggerVornixResponse(owner, threadId, id, prompt);
        } catch (...) {
            const QString error = kit::Error::current().text();
            if (guard)
                ToastService::show(self->_page, chatText(self->_page, u"failed_to_regenerate", error), std::nullopt,
                                   ToastType::error);
        }
    };
    // The owner is passed, not the viewer, so the regenerated answer lands in the thread owner's
    // tree.
    kit::detach(job(this, _owner, _args.threadId, messageId, prompt));
}

void ThreadDetailsState::reusePrompt(const QString& messageId) {
    const QString me = uid();
    qsizetype at = -1;
    for (qsizetype i = 0; i < _docs.size(); ++i)
        if (text(_docs[i], "id") == messageId) at = i;
    if (at < 0) return;
    // The prompt is the message's own previousPrompt, else the viewer's nearest older message,
    // else the message's own text.
    QString prompt = text(_docs[at], "previousPrompt");
    for (qsizetype i = at + 1; prompt.isEmpty() && i < _docs.size(); ++i)
        if (!me.isEmpty() && messageAuthorOf(_docs[i]).uid == me) prompt = text(_docs[i], "text");
    if (prompt.isEmpty()) prompt = text(_docs[at], "text");
    _controller->setText(prompt);
    // The composer's intent is set to create_image whatever prompt was reused.
    _intent->set(u"create_image"_s);
}
