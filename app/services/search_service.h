// One-shot reads for the search page: the signed-in user's threads and the groups they joined whose
// title has a word starting with a query, and the most recent of them. Both leave incognito threads out.
#pragma once

#include "models/thread.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class SearchService {
public:
    static constexpr int kLimit = 25;
    // How many index hits and joined groups a search looks at before matching the whole query.
    static constexpr int kWordCandidates = 100;
    static constexpr int kJoinedGroups = 100;

    // Threads (own and joined) whose title has the query (lower-cased, not trimmed) where a word of it
    // starts, by title, at most 25.
    // Without a signed-in user the task fails ("unauthenticated"); store failures reach the caller.
    static QCoro::Task<QList<Thread>> search(QString query);
    // The 25 newest threads, own and joined.
    static QCoro::Task<QList<Thread>> getRecentThreads();
};
