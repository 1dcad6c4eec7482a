// The share dialog of a one-to-one conversation: the conversation is made public when the dialog
// opens, and its link is copied or handed to a social network once that has been stored.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class ShareChat : public QWidget {
    Q_OBJECT
public:
    ShareChat(QString threadId, QString ownerId, QWidget* parent = nullptr);

    // Lets the conversation app bar open this dialog.
    static void install();

    QString link() const;
    // Waits for the make-public write; false (after an error toast) when it failed.
    QCoro::Task<bool> ready();
    // The primary button: the link onto the clipboard, once the conversation is public.
    QCoro::Task<> copy();

Q_SIGNALS:
    void publishFinished();

private:
    QCoro::Task<> publish();

    QString _threadId;
    QString _ownerId;
    bool _published = false;
    std::optional<QString> _publishError;   // set once the write failed
};
