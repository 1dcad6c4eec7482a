// The like and dislike form of an answer: an optional issue tag (dislikes only) and comment, stored
// with the mark; a thumbs badge springs in on success and the dialog closes two seconds later.
// Failures show in a red snack bar and leave the form ready for another try.
#pragma once

#include "models/chat.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class CustomButton;
class QComboBox;
class QPlainTextEdit;

class FeedbackModal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCloseMs = 2000;
    static constexpr int kFadeMs = 300;
    static constexpr int kBadgeMs = 600;

    struct Request {
        bool like = true;
        QString chatId, threadId, owner, userId;
        QString comment;                   // trimmed
        std::optional<QStringList> tags;   // dislikes only: empty, or the chosen tag's value
    };
    using Sender = std::function<QCoro::Task<>(Request)>;
    // Stores the mark (the conversation service by default; tests put a script in its place).
    static Sender& sender();
    // The issue tags in display order: text key and stored value.
    static const QList<std::pair<QString, QString>>& issueTags();

    FeedbackModal(bool like, QString chatId, QString threadId, QString owner, bool dark, QWidget* parent = nullptr);
    // Opens it through the modal service, 440 wide (a sheet on a narrow window).
    static void open(QWidget* context, const Chat& message, const QString& owner, bool like, bool dark);

    QComboBox* tagBox() const { return _tags; }   // null for a like
    QPlainTextEdit* commentField() const { return _comment; }
    CustomButton* submitButton() const { return _submit; }
    bool isSubmitted() const { return _submitted; }

private:
    QCoro::Task<> submit();
    void showSuccess();

    bool _like, _dark;
    QString _chatId, _threadId, _owner;
    QComboBox* _tags = nullptr;
    QPlainTextEdit* _comment;
    CustomButton* _submit;
    QWidget* _form;
    QWidget* _success;
    bool _submitted = false;
};
