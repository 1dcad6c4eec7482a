// The support page: a home view with the service status and the ways to get help, the support
// conversation's summary, and the chat with the support agent, switched in place. The conversation
// lives in the backend: each message goes to "chatWithSupportAgent", whose automatic agent answers at
// once; the page only follows what the backend writes into users/{uid}/threads/support.
#pragma once

#include "app/pages/settings/support_rules.h"
#include "kit/async/animation.h"
#include "kit/async/clock.h"
#include "kit/async/subscription.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QGridLayout;
class CustomButton;
namespace kit {
class MarkdownView;
}

// Reveals Markdown one word at a time, a word every 30 ms on the clock in force.
class TypewriterText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWordMs = 30;

    TypewriterText(QString fullText, std::function<void()> onWord, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return _full; }
    const QString& shownText() const { return _shown; }
    bool isRunning() const { return _timer.isActive(); }
    kit::MarkdownView* view() const { return _view; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void restart();
    void step();

    QString _full;
    QString _shown;
    QStringList _words;
    int _next = 0;
    std::function<void()> _onWord;
    kit::Timer _timer;
    kit::MarkdownView* _view;
};

class SupportSettings : public QWidget {
    Q_OBJECT
public:
    enum class SupportView { home, messages, chat };
    static constexpr int kScrollWaitMs = 100;
    static constexpr int kScrollMs = 300;
    // A long conversation opens with its newest bubbles only; older ones are made a batch at a time as
    // the list is scrolled up towards them.
    static constexpr int kOpenBubbles = 30;
    static constexpr int kOlderBubbles = 30;
    static constexpr QRgb kAgentDark = 0xFF1E293B;
    static constexpr QRgb kAgentLight = 0xFFF5F9FF;
    static const QStringList& emojiSet();

    // now: the local time (the opening time and relative times); the system's when empty.
    explicit SupportSettings(QWidget* parent = nullptr, std::function<QDateTime()> now = {});
    ~SupportSettings() override;

    SupportView view() const { return _view; }
    void showView(SupportView view);
    const QDateTime& openedAt() const { return _openedAt; }
    bool isSending() const { return _sending; }
    bool isUploading() const { return _uploading; }
    bool hasConsent() const { return _consent; }
    bool isTypingShown() const;
    QPlainTextEdit* field() const;
    QScrollArea* chatScroll() const;
    const QList<SupportMessage>& messages() const { return _messages; }
    // The message bubbles made so far, in order (chat view): those of the newest messages, plus the
    // older ones the list was scrolled up to. firstBubbleIndex() is the message index of the first.
    QList<QWidget*> bubbles() const;
    qsizetype firstBubbleIndex() const { return _firstBubble; }

    void _handleSend();
    void _handleAccept();
    void _pickAndUploadFile();
    void _scrollToBottom();
    void _jumpToBottom();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _buildHomeView();
    QWidget* _buildMessagesView();
    QWidget* _buildChatView();
    QWidget* _buildOptionRow(const QString& icon, const QString& title, std::function<void()> action,
                             QColor iconColor = {});
    QWidget* header(const QString& title, bool agent, std::function<void()> back);
    QWidget* bubbleFor(const SupportMessage& message, bool typed);
    QWidget* agentBubble(QWidget* content);
    void rebuild();
    void onThread(bool exists, const QVariantMap& data);
    void onMessages(const QList<SupportMessage>& messages);
    void refreshChatState();
    void refreshPreview();
    void placeBubbles();
    QWidget* emojiGrid();
    QWidget* addBubble(qsizetype index, int layoutIndex, bool typed);
    void setScrollValue(int value);
    void loadOlderIfNear();
    void loadOlderIfShort();
    void queueOlder();
    void loadOlder();
    QString uid() const;
    QDateTime now() const;

    std::function<QDateTime()> _now;
    QDateTime _openedAt;
    SupportView _view = SupportView::home;
    bool _sending = false;
    bool _uploading = false;
    bool _emojiShown = false;
    bool _consent = false;
    bool _dark = false;

    // What the streams last gave.
    bool _threadKnown = false;
    bool _threadExists = false;
    QString _conversationId;
    QString _followedConversation;  // the conversation whose newest message the messages view follows
    std::optional<QDateTime> _threadUpdatedAt;
    std::optional<QDateTime> _checkedAt;
    QList<SupportMessage> _messages;
    bool _newestKnown = false;
    std::optional<SupportMessage> _newest;

    kit::Subscription _threadSub;
    kit::Subscription _statusSub;
    kit::Subscription _messagesSub;

    QVBoxLayout* _outer;
    QPointer<QWidget> _current;
    // Home view
    QPointer<QLabel> _healthDate;
    QPointer<QWidget> _previousRow;
    // Messages view
    QPointer<QWidget> _messagesBody;
    // Chat view
    QPointer<QScrollArea> _scroll;
    QPointer<QWidget> _list;
    QPointer<QVBoxLayout> _listLayout;
    QPointer<QWidget> _disclaimer;
    QPointer<CustomButton> _accept;
    QPointer<QWidget> _typing;
    QPointer<QWidget> _emojiPanel;
    QPointer<QWidget> _composer;
    QPointer<QPlainTextEdit> _field;
    QPointer<QPushButton> _attach;
    QPointer<QPushButton> _emojiToggle;
    QPointer<QPushButton> _send;
    std::vector<std::pair<QString, QPointer<QWidget>>> _bubbles;  // message id -> bubble
    qsizetype _firstBubble = 0;  // the message index of _bubbles.front()
    bool _olderQueued = false;
    // While older bubbles settle in above, the view keeps its distance from the list's end, so what
    // the user was reading stays in place; the user's own scrolling ends it.
    std::optional<int> _keepFromEnd;
    bool _ownScroll = false;  // the page moves the list itself (not the user)
    kit::Timer _scrollWait;
    kit::Animation _scrollAnimation;
    int _scrollFrom = 0;
};
