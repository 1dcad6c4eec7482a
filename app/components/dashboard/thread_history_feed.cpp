/*
 * Feeds a ThreadHistoryList from a live query. The feed is parented to the list; each snapshot's
 * documents are passed on in query order, and an error is logged before setError. An empty user
 * gets an empty list and no subscription.
 */
#include "app/components/dashboard/thread_history_feed.h"

#include "app/components/dashboard/thread_history_list.h"
#include "app/services/chat_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHistory, "vornix.history")

ThreadHistoryFeed::ThreadHistoryFeed(const QString& userId, ThreadHistoryList* list) : QObject(list), _list(list) {
    if (userId.isEmpty()) {
        list->setThreads({});
        return;
    }
    _subscription = ChatService::getRecentThreads(userId).listen(
        [this](const plugins::cloud_firestore::QuerySnapshot& snapshot) {
            // The list can be destroyed before the subscription stops delivering, so every
            // callback checks the pointer.
            if (!_list) return;
            QList<ThreadDoc> docs;
            docs.reserve(snapshot.size());
            for (const auto& doc : snapshot.docs()) docs.append({doc.id(), doc.data()});
            _list->setThreads(docs);
        },
        [this](const kit::Error& error) {
            qCDebug(lcHistory).noquote() << "History: recent threads failed: " + error.text();
            if (_list) _list->setError();
        });
}
