// The side bar's thread history: date headings and thread rows, or the waiting, empty and error looks.
#pragma once

#include "app/components/dashboard/thread_history_groups.h"

#include <QDateTime>
#include <QScrollArea>

class QVBoxLayout;
class ThreadListItem;

class ThreadHistoryList : public QScrollArea {
    Q_OBJECT
public:
    enum class State { Waiting, Error, Empty, Items };

    ThreadHistoryList(QString userId, bool isDark, QWidget* parent = nullptr);

    // A new result of the live query, grouped at `now` (local time).
    void setThreads(const QList<ThreadDoc>& docs, const QDateTime& now = QDateTime::currentDateTime());
    void setError();
    // The thread open now (its row is highlighted).
    void setActiveThreadId(const QString& threadId);

    State state() const { return _state; }
    QList<ThreadListItem*> items() const;
    // Headings in display order.
    QStringList headings() const;

Q_SIGNALS:
    void openRequested(const QString& location);
    void menuRequested(ThreadListItem* item);

private:
    void rebuild();

    QString _userId;
    bool _dark;
    State _state = State::Waiting;
    QList<ThreadHistoryGroup> _groups;
    QString _activeId;
    QWidget* _content;
    QVBoxLayout* _column;
};
