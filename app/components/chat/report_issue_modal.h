// The report form of an answer: whether it concerns generated media, the legal reason (with a text
// for "other"), sent to the backend's report function; a check badge on success, then the dialog
// closes with true. Failures show in a red snack bar.
#pragma once

#include "models/chat.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class CustomButton;
class QAbstractButton;
class QPlainTextEdit;

class ReportIssueModal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCloseMs = 1400;

    using Sender = std::function<QCoro::Task<>(QVariantMap payload)>;
    // Calls "reportResponse" (tests put a script in its place).
    static Sender& sender();

    ReportIssueModal(std::optional<QString> authorId, QString chatId, QString threadId, bool dark, QWidget* parent = nullptr);
    // Opens it in a plain dialog over the window; the answer is true once a report was sent.
    static QCoro::Task<bool> open(QWidget* context, const Chat& message, bool dark);

    // The payload the form sends as it stands.
    QVariantMap payload() const;
    bool canSubmit() const;

    QAbstractButton* choice(const QString& value) const;   // "yes", "no", "copyright", "court_order", "other"
    QPlainTextEdit* otherField() const { return _other; }
    CustomButton* submitButton() const { return _submit; }
    QAbstractButton* cancelButton() const { return _cancel; }
    bool isSubmitted() const { return _submitted; }

private:
    void refresh();
    QCoro::Task<> submit();

    std::optional<QString> _authorId;
    QString _chatId, _threadId;
    bool _dark;
    QString _media, _reason;
    QPlainTextEdit* _other;
    CustomButton* _submit;
    QAbstractButton* _cancel;
    QWidget* _form;
    QWidget* _success;
    bool _submitted = false;
};
