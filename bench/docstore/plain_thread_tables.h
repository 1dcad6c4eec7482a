#pragma once

// The bench's floor: the threads and messages of the bench's data set in plain SQLite tables, as
// a careful engineer would write them for these two questions: one table per kind, messages filed
// under their thread's integer key, an index in each question's order ((thread, createdAt) for a
// page of messages) read straight off with ORDER BY … LIMIT, one hand-written statement per question,
// on a connection set up like the document store's. The store should answer the same questions within a small factor of
// this; the docstore tests also use it as an independent second answer to compare with.

#include "docstore/timestamp.h"

#include <QList>
#include <QString>
#include <QVariantMap>

struct sqlite3;
struct sqlite3_stmt;

namespace docstore::floor {

// One answered row: the document path it stands for and its column values, in the order of
// threadColumns() or messageColumns(), read as a hand-written reader would (integers, text, null).
struct Row {
    QString path;
    QVariantList values;
};

class PlainThreadTables {
public:
    PlainThreadTables() = default;
    ~PlainThreadTables();
    PlainThreadTables(const PlainThreadTables&) = delete;
    PlainThreadTables& operator=(const PlainThreadTables&) = delete;

    void open(const QString& filePath);

    // The fields kept as columns, named as in the documents.
    static QStringList threadColumns();
    static QStringList messageColumns();

    // users/{owner}/threads/{id} with the fields the App writes for a thread; every call is one
    // transaction, like one commit of the store.
    struct Thread {
        QString owner;
        QString id;
        QVariantMap data;
    };
    void insertThreads(const QList<Thread>& threads);
    // users/{owner}/threads/{thread}/chats/{id}
    struct Message {
        QString owner;
        QString thread;
        QString id;
        QVariantMap data;
    };
    void insertMessages(const QList<Message>& messages);

    // The side bar's question: threads the user owns or is a member of, not incognito, pinned
    // first, newest first, ties by path, at most `limit`.
    QList<Row> recentThreads(const QString& uid, int limit);
    // The newest `limit` messages of a thread, newest first, ties by id.
    QList<Row> messagePage(const QString& owner, const QString& thread, int limit);

private:
    sqlite3_stmt* statement(int slot, const char* sql);
    void exec(const char* sql);
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statements[8] = {};
};

}  // namespace docstore::floor
