// One-shot reads for the search page: threads of the signed-in user whose title starts with a query,
// and the most recent threads. Both leave incognito threads out.
#pragma once

#include "models/thread.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class SearchService {
public:
    static constexpr int kLimit = 25;

    // Threads whose lower-cased title starts with the lower-cased query (not trimmed), by title.
    // Without a signed-in user the task fails ("unauthenticated"); store failures reach the caller.
    static QCoro::Task<QList<Thread>> search(QString query);
    // The 25 newest threads.
    static QCoro::Task<QList<Thread>> getRecentThreads();
};
