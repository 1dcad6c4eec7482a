// One message of the conversation: a person's message (the viewer's own right-aligned, another group
// member's left-aligned under their name; with its attachments) or an answer (left-aligned: header, review state, picture or video, the rendered text and the action
// row). The live answer is a bubble too; feeding it a longer text redoes only the text's end.
#pragma once

#include "kit/async/animation.h"
#include "components/chat/video_preview_card.h"
#include "models/chat.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ParsedContentView;
class QLabel;
class QVBoxLayout;

class ChatBubble : public QWidget {
    Q_OBJECT
public:
    struct Input {
        // A person's message (a box with their words and attachments) rather than an answer of the
        // assistant (header, media, rendered text and the answer's actions).
        bool isUser = false;
        // For a person's message: the viewer's own (at the trailing edge) or another member's (at the
        // leading edge, under `authorName`).
        bool isOwn = true;
        QString authorName;
        QString text;
        bool isImage = false;
        bool isVideo = false;
        QString status = QStringLiteral("completed");
        QString mediaUrl;
        bool isDark = false;
        bool highlighted = false;
        Chat message;
        // The thread's owner: the message lives in their tree, whoever looks at it.
        QString owner;
        std::function<void()> onRegenerate;
        std::function<void()> onReusePrompt;
        // Like and dislike are offered to those who may mark the message (the owner, a group's members),
        // not to a reader of a shared conversation.
        bool canGiveFeedback = true;
    };

    // Parts that come from other components; each is optional, and what needs a missing one is left out.
    struct Hooks {
        // The answer-feedback dialog (like true/false; owner: whose tree holds the message) and the
        // report dialog.
        std::function<void(QWidget* context, const Chat& message, const QString& owner, bool like, bool isDark)>
            feedbackDialog;
        std::function<void(QWidget* context, const Chat& message, bool isDark)> reportDialog;
        // The human-review card in state "under_review", "declined" or "accepted".
        std::function<QWidget*(const Chat& message, const QString& state, bool isDark, QWidget* parent)> reviewCard;
        // Read-aloud: start for a message, and whether/how it is being read now.
        std::function<void(QWidget* context, const Chat& message, const QString& text)> readAloud;
        std::function<int(const QString& chatId)> readingState;  // 0 none, 1 generating, 2 playing, 3 paused
        std::function<void(const QString& chatId)> togglePause;
    };
    static Hooks& hooks();

    ChatBubble(Input input, QWidget* parent = nullptr);
    ~ChatBubble() override;

    // Rebuilds for new inputs; an answer whose only change is a longer text (the live answer) keeps
    // its widgets and redoes the text's end.
    void setInput(Input input);
    const Input& input() const { return _input; }
    // Tells the bubble that the read-aloud state changed (its row follows).
    void readingChanged();
    // Tells the bubbles of one message (those on screen) that its read-aloud state changed.
    static void readingChangedFor(const QString& chatId);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // What tests and the list look at.
    double highlightPulse() const { return _pulse; }
    QString headerText() const;
    ParsedContentView* content() const { return _content; }
    VideoPreviewCard* videoCard() const { return _videoCard; }
    QWidget* actionRow() const { return _actions; }
    QWidget* findAction(const QString& name) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void buildUser(QVBoxLayout* column);
    void buildAssistant(QVBoxLayout* column);
    QWidget* buildActionRow();
    void placeBody();
    int bodyWidth(int width) const;
    int maxBodyWidth() const;
    void startHighlight();
    QString shownText() const;

    void onLike(bool like);
    void onCopy();
    void onExportPdf();
    void onGoogleExport(bool gmail);
    void onSaveMedia();
    void onCopyMediaLink();
    void showMoreMenu(QWidget* anchor);

    Input _input;
    QString _activeVideoUrl;
    QWidget* _body = nullptr;
    ParsedContentView* _content = nullptr;
    // What the text view shows (text, look, streaming): a rebuild with the same keeps the view.
    QString _contentKey;
    // Kept across rebuilds of one message, so that a like does not restart a playing video.
    QPointer<VideoPreviewCard> _videoCard;
    QString _videoCardId;
    QWidget* _actions = nullptr;
    QString _registeredId;  // the id this bubble is listed under for reading changes
    QLabel* _userText = nullptr;
    int _userNaturalWidth = 0;
    kit::Animation _highlight;
    double _pulse = 0;
};
