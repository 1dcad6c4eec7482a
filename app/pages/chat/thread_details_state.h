// The state of one open conversation page: who owns the thread, the live message query and its
// paging, the jump to a target message, and the road of one message from the composer to the stored
// answer (consent, tool prefix, uploads, the streamed call, the typewriter and its timers).
#pragma once

#include "app/routes/thread_route_args.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/custom_chat_box.h"
#include "kit/async/clock.h"
#include "kit/async/error.h"
#include "kit/async/subscription.h"
#include "pages/chat/conversation_gateway.h"
#include "pages/chat/live_answer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <optional>

class ChatMessageList;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class ThreadDetails;
namespace kit {
class TextController;
}

class ThreadDetailsState : public QObject {
    Q_OBJECT
public:
    ThreadDetailsState(ThreadDetails* page, ThreadRouteArgs args);
    ~ThreadDetailsState() override;

    // Where an attachment of a send comes from: the composer (its pickers and paste) or the location.
    struct SendItem {
        QString item;
        bool fromComposer = false;
    };

    // The send road, with the text in the composer's controller.
    void handleSendMessage(QList<SendItem> files, std::optional<QString> intent, bool fromComposer);
    void regenerate(const QString& messageId);
    void reusePrompt(const QString& messageId);
    void setTargetChatId(const QString& targetChatId);
    void themeChanged();

    // Read by tests.
    const QString& owner() const { return _owner; }
    bool isViewerOwner() const;
    // The name a member's messages are shown under: theirs in the thread's member list, else "Member".
    QString memberName(const QString& memberUid) const;
    // The owner and the thread's current members write; anyone else reads under the banner.
    bool canWrite() const { return isViewerOwner() || _isMember; }
    // The location names no conversation this page can show (a malformed id, none such, not readable).
    bool linkUnusable() const;
    bool isSending() const { return _isSending; }
    bool isStreamComplete() const { return _isStreamComplete; }
    const LiveAnswer& live() const { return _live; }
    int limit() const { return _limit; }
    bool hasMore() const { return _hasMore; }
    const QList<QVariantMap>& documents() const { return _docs; }
    QString title() const { return _title; }
    std::optional<QString> projectId() const;
    bool isGroup() const { return _isGroup; }
    bool targetReached() const { return _targetReached; }
    QString errorText() const { return _error ? _error->text() : QString(); }
    kit::TextController* controller() const { return _controller; }
    ChatMessageList* list() const { return _list; }
    CustomChatBox* composer() const { return _composer; }
    IntentNotifier* intentNotifier() const { return _intent; }

Q_SIGNALS:
    // Something the page shows changed (tests wait on it).
    void changed();

private:
    friend class ThreadDetails;
    void buildPage();
    void start();
    QCoro::Task<> loadThreadTitle();
    void applyThread(const QVariantMap& doc);
    void setMissing(bool missing);
    void applyWriter();
    void subscribe();
    void onMessages(const QList<QVariantMap>& docs);
    void onMessagesError(const kit::Error& error);
    void checkTarget();
    void loadMore();
    void onScrolled(double offset, double maxExtent);
    void refreshList();
    void refreshBody();

    void beginSend(const QString& raw, QList<SendItem> files, std::optional<QString> intent, bool fromComposer);
    void sendQueued();
    QCoro::Task<> sendRoad(QList<SendItem> files, std::optional<QString> intent, bool fromComposer, quint64 generation);
    void onStreamEvent(const ChatStreamEvent& event, quint64 generation);
    void onStreamError(const kit::Error& error, quint64 generation);
    void onStreamDone(quint64 generation);
    void endAnswer(quint64 generation);
    void resetLive();
    void restoreDraft(bool fromComposer, const QString& text);
    // Web addresses become finished attachments of the composer (each once).
    void addLinkAttachments(const QStringList& items);
    void listenTo(const kit::Stream<ChatStreamEvent>& stream, quint64 generation);
    void failSend(bool fromComposer, const QString& error, quint64 generation);
    void tick();
    bool liveShown() const;
    bool liveDone() const;

    // The list's items: the live answer, the messages, the "more" spinner.
    int itemCount() const;
    QString itemKey(int i) const;
    quint64 itemRevision(int i) const;
    QWidget* createItem(int i, QWidget* parent);
    bool updateItem(int i, QWidget* widget);
    QWidget* buildLiveItem(QWidget* parent);
    QWidget* buildMessageItem(int docIndex, QWidget* parent);
    // A stored message as a bubble's input; nullopt when it cannot be read.
    std::optional<ChatBubble::Input> messageInput(int docIndex);
    bool isDark() const;
    QString uid() const;

    QPointer<ThreadDetails> _page;
    ThreadRouteArgs _args;
    QString _owner;
    QString _title;
    std::optional<QString> _loadedProjectId;
    std::optional<QString> _projectTitle;
    bool _isGroup = false;
    bool _titleLoaded = false;
    bool _isMember = false;
    QHash<QString, QString> _memberNames;   // uid → name, from the thread's `memberDetails`   // the signed-in user is in the thread's stored `members`
    kit::Subscription _threadDoc;
    bool _seen = false;      // the thread's document has been read on this page
    bool _missing = false;   // it has not, and the store says there is none

    kit::TextController* _controller;
    IntentNotifier* _intent;
    ChatMessageList* _list = nullptr;
    CustomChatBox* _composer = nullptr;
    QWidget* _composerHolder = nullptr;
    QWidget* _banner = nullptr;
    QWidget* _appBar = nullptr;
    QStackedWidget* _body = nullptr;
    QLabel* _empty = nullptr;
    QLabel* _errorLabel = nullptr;
    QVBoxLayout* _column = nullptr;

    // Messages.
    int _limit;
    bool _hasMore = true;
    bool _isLoadingMore = false;
    QList<QVariantMap> _docs;
    QHash<QString, quint64> _revisions;
    quint64 _nextRevision = 1;
    std::optional<kit::Error> _error;
    kit::Subscription _messages;
    kit::Timer _pagingTimer;
    bool _targetReached = false;
    QString _targetChatId;
    std::vector<std::unique_ptr<kit::Timer>> _targetTimers;

    // The live answer.
    bool _isSending = false;
    bool _isStreamComplete = false;
    LiveAnswer _live;
    std::optional<QString> _selectedIntent;  // of the last send from the composer
    QString _lastPrompt;
    bool _lastFromComposer = false;
    QList<SendItem> _lastFiles;   // of the last send
    // Messages sent while an answer was on its way, in order; each goes when the answer before it ends.
    struct PendingSend {
        QString text;
        QList<SendItem> files;
        std::optional<QString> intent;
        bool fromComposer = false;
    };
    QList<PendingSend> _queued;
    bool _flushScheduled = false;
    quint64 _sendGeneration = 0;
    quint64 _liveRevision = 1;
    kit::Subscription _stream;
    kit::Timer _typingTimer;
    kit::Timer _safetyTimer;
    kit::Timer _clearTimer;
    bool _resetScheduled = false;
    QSet<QString> _idsAtSend;  // the messages there were when the live answer began
    bool storedAnswerArrived() const;
};
