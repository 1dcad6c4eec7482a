#pragma once

#include "docstore/auth_context.h"
#include "docstore/composite_index.h"
#include "docstore/error.h"
#include "docstore/group_indexes.h"
#include "docstore/query.h"
#include "docstore/snapshot.h"
#include "docstore/write.h"

#include <QObject>
#include <functional>
#include <memory>

namespace docstore {

// The embedded document database: one SQLite file (WAL; a committed write survives the process
// being killed), typed documents, index-driven queries, atomic batches with field transforms,
// live listeners and the access rules. Synchronous; used from the thread it lives in. Listener
// snapshots are always delivered later from the event loop, never inside the call that caused them.
class DocumentStore : public QObject {
    Q_OBJECT

public:
    using ListenerId = quint64;
    using DocumentCallback = std::function<void(const DocumentSnapshot&)>;
    using QueryCallback = std::function<void(const QuerySnapshot&)>;
    using ErrorCallback = std::function<void(const Error&)>;

    static constexpr int kMaxWritesPerBatch = 500;

    explicit DocumentStore(QObject* parent = nullptr);
    ~DocumentStore() override;

    // Opens (creating when needed) the store file and fills the read-only catalogues the first
    // time. Throws unavailable / data-loss. A composite index the file does not hold yet is ready
    // at once in a file without documents; otherwise the documents already stored get its entries
    // later, a few hundred at a time from the event loop, so that opening stays quick: until then
    // queries answer the same without it.
    void open(const QString& filePath, const GroupIndexes& groupIndexes = defaultGroupIndexes(),
              const CompositeIndexes& compositeIndexes = defaultCompositeIndexes());
    // True once every configured composite index serves queries.
    bool compositeIndexesReady() const;
    void close();
    bool isOpen() const;
    // …/vornix/docstore.sqlite under the XDG data folder.
    static QString defaultFilePath();
    // The tables this store keeps, as the statements that make them (the start-up check compares
    // a file with them). A table or column added later needs a way for older files to pass that check.
    static const char* schema();
    // The process's store, shared by the database service and the backend functions: opened at
    // the default path on first use, unless a store was put in its place (tests).
    static DocumentStore& shared();
    static void setShared(DocumentStore* store);  // nullptr: back to the default one
    // Closes the default store if it was opened (the end of the process): its log is folded into the
    // file and its -wal and -shm files go. A later shared() finds it closed.
    static void closeDefault();

    // Tells the access rules which URLs are download URLs of this installation's storage: the only
    // media addresses a client may write into a message. Without it no address passes.
    void setStoredUrlCheck(std::function<bool(const QString&)> check);

    DocumentSnapshot get(const AuthContext& auth, const QString& documentPath);
    QList<DocumentSnapshot> runQuery(const AuthContext& auth, const Query& query);
    // All writes or none; returns the commit time (the value of server timestamps).
    Timestamp commit(const AuthContext& auth, const QList<Write>& writes);
    // Creates a document with a new random 20-character id; returns its path.
    QString add(const AuthContext& auth, const QString& collectionPath, const QVariantMap& data);
    static QString newDocumentId();

    ListenerId listenDocument(const AuthContext& auth, const QString& documentPath, DocumentCallback onSnapshot,
                              ErrorCallback onError = {});
    ListenerId listenQuery(const AuthContext& auth, const Query& query, QueryCallback onSnapshot,
                           ErrorCallback onError = {});
    // Stops a listener at once: nothing more reaches it, not even a snapshot already queued. What was
    // read for it stays in the connection's page cache only until the event loop's next turn: a page
    // that closes (a conversation left) lets that memory go; the cache's size is unchanged, so
    // queries while pages stay open keep it.
    void removeListener(ListenerId id);
    // The listener goes on for another caller (after a sign-in or sign-out): it fails with
    // permission-denied when that caller may not read what it follows, and otherwise gets a new
    // snapshot only when what the caller sees differs from the last one.
    void setListenerAuth(ListenerId id, const AuthContext& auth);
    int listenerCount() const;
    // Bytes the store's page cache holds now.
    qint64 cachedPageBytes() const;

    // Deleting a person's data: while scrubbing is on, the bytes that writes free are overwritten, not
    // only those inside the pages they touch (the default, which costs no extra I/O).
    void setScrubbing(bool on);
    // Forgets the collections below pathPrefix that hold no documents (their paths name their owner),
    // then folds the log into the file and cuts it to nothing, so no earlier page version remains.
    void forgetEmptyCollectionsUnder(const QString& pathPrefix);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    void scheduleDelivery();
    void scheduleCacheRelease();
    void scheduleCompositeBuild(int delayMs);
    void deliverPending();
};

}  // namespace docstore
