// The help desk: a scripted assistant that runs entirely on this device. It answers after a short
// typing pause with a fixed text chosen by keywords and a small card under it (quick actions, a status
// board, a checklist or the two ways to reach people). Nothing is stored or sent; only the contact
// card's buttons leave the page, to the mail program or the community link.
#pragma once

#include "kit/async/clock.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <list>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The quick actions: one row per action; a tap sends its label.
class GenUIActions : public QWidget {
    Q_OBJECT
public:
    static const QStringList& actions();
    explicit GenUIActions(std::function<void(const QString&)> onAction, bool dark, QWidget* parent = nullptr);
};

class GenUIStatus : public QWidget {
    Q_OBJECT
public:
    explicit GenUIStatus(bool dark, QWidget* parent = nullptr);
};

class GenUIChecklist : public QWidget {
    Q_OBJECT
public:
    static const QStringList& tips();
    explicit GenUIChecklist(bool dark, QWidget* parent = nullptr);
};

// The two ways to reach people: the question mailed to the support desk, and the community link.
class GenUIContact : public QWidget {
    Q_OBJECT
public:
    GenUIContact(std::function<void()> onEmail, std::function<void()> onCommunity, bool dark, QWidget* parent = nullptr);
};

class HelpAgentChat : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReplyDelayMs = 2000;
    static constexpr int kMaxWidth = 860;
    static constexpr int kScrollMs = 300;
    static const QString& greeting();

    // The answer for a question: sender "agent", the rule's text and card type, stamped now.
    static QVariantMap _getAgentResponseFor(const QString& text, const QDateTime& now = QDateTime::currentDateTime());
    // The mail the contact card's e-mail button writes for a question: "?subject=…&body=…", encoded.
    static QString mailQuery(const QString& question);

    explicit HelpAgentChat(QWidget* parent = nullptr);

    const QList<QVariantMap>& messages() const { return _messages; }
    bool isTyping() const { return _typing; }
    QLineEdit* input() const { return _input; }

    void _handleUserSendMessage(std::optional<QString> preset = std::nullopt);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Escape goes back, as the back button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void leave();
    QWidget* _renderGenUICard(const QString& type, const QString& question);
    QWidget* _buildMsgBubble(const QVariantMap& message, bool isUser, bool isDark, const QString& question);
    QWidget* _buildInputSection();
    void _scrollToBottom();
    void append(const QVariantMap& message, const QString& question = {});
    void build();
    void placeBubbles();
    void placeColumn();
    QSize sizeHint() const override { return {kMaxWidth, 700}; }

    QList<QVariantMap> _messages;
    QStringList _questions;  // per message: the question an answer answers
    bool _typing = false;
    bool _dark = false;
    QWidget* _column = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QLabel* _typingLabel = nullptr;
    QLineEdit* _input = nullptr;
    QList<QPointer<QWidget>> _bubbles;
    std::list<kit::Timer> _replies;  // one per send; destroyed with the page, so a late answer is dropped
    kit::Timer _scrollTimer;
};
