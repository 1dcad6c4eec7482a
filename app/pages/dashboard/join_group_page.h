// Where a group invitation link lands: it signs in as a guest when nobody is signed in, adds the
// user to the group the code names, then opens the group; a code that no live link carries says so
// and goes to the dashboard.
#pragma once

#include <QCoroTask>
#include <QWidget>

class JoinGroupPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kRefusedText = "This group chat link is no longer valid";

    // code: the link's code (a thread id for a conversation invitation); ownerId: its `authorId`.
    JoinGroupPage(QString code, QString ownerId, QWidget* parent = nullptr);

private:
    QCoro::Task<> join();

    QString _code;
    QString _ownerId;
};
