// Feeds a side bar's thread history from the live recent-threads query of its user: every snapshot
// regroups the list; a failed query leaves the list empty. The subscription ends with the feed.
#pragma once

#include "kit/async/subscription.h"

#include <QObject>
#include <QPointer>

class ThreadHistoryList;

class ThreadHistoryFeed : public QObject {
    Q_OBJECT
public:
    // Subscribes at once for a signed-in user; without one the list shows no threads.
    ThreadHistoryFeed(const QString& userId, ThreadHistoryList* list);

private:
    QPointer<ThreadHistoryList> _list;
    kit::Subscription _subscription;
};
