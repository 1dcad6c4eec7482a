// What the backend does with a user's documents as a whole: the export archive and the removal of
// the account's data. Runs with the store's administrative context.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace docstore {
class DocumentStore;
}

namespace backend::functions {

class UserData {
public:
    // Deletes every document of a collection and, for threads and notebooks, their sub-collections.
    static int deleteCollection(docstore::DocumentStore& store, const QString& collectionPath);
    // Deletes a thread with its messages.
    static void deleteThread(docstore::DocumentStore& store, const QString& threadPath);
    // Removes the user's documents: profile, threads, projects, sessions, notebooks, reports; takes the
    // user out of other people's group threads.
    static void deleteAccountData(docstore::DocumentStore& store, const QString& uid);

    // The export archive: profile, threads with their messages, projects. Threads and messages are
    // limited to [from, to) by their createdAt when given.
    static QVariantMap exportArchive(docstore::DocumentStore& store, const QString& uid,
                                     const std::optional<QDateTime>& from, const std::optional<QDateTime>& to);
};

}  // namespace backend::functions
