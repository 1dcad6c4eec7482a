/*
 * Static operations on project documents at users/{uid}/projects/{projectId} and on their files
 * under the same storage path. Writes check their ids, mirror description and goals, rebuild
 * keywords from the trimmed texts and stamp updatedAt with a server timestamp. Context-file
 * entries live in the contextFiles array and are added or removed with array union and remove.
 * Removing an entry can also delete its stored object through deleteProjectObject. The live reads
 * wrap live_query streams and map each snapshot to models.
 */
#include "services/project_service.h"

#include "kit/async/error.h"
#include "models/ordered_fields.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "services/live_query.h"
#include "services/storage_service.h"
#include "utils/search_keywords.h"

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

namespace {

fs::FirebaseFirestore& firestore() { return fs::FirebaseFirestore::instance(); }

fs::DocumentReference projectDoc(const QString& userId, const QString& projectId) {
    // The ids are inserted unchanged, so each must be a single path segment for this to name one
    // document.
    return firestore().doc(u"users/%1/projects/%2"_s.arg(userId, projectId));
}

// Throws a kit error with code invalid-argument; being noreturn lets callers use it as a one-line
// guard.
[[noreturn]] void invalid(const QString& text) { throw kit::ErrorException(kit::Error{u"invalid-argument"_s, text}); }

// Description and goals stand in for each other when one is blank.
std::pair<QString, QString> mirrored(const QString& description, const QString& goals) {
    // Example: description "  " and goals " ship v2 " give "ship v2" for both. With both blank,
    // both are stored empty.
    QString d = description.trimmed();
    if (d.isEmpty()) d = goals.trimmed();
    QString g = goals.trimmed();
    if (g.isEmpty()) g = d;
    return {d, g};
}

// Each string becomes one QVariant, since the store's fields take variant lists.
QVariantList toList(const QStringList& texts) { return QVariantList(texts.cbegin(), texts.cend()); }

}  // namespace

QStringList ProjectService::generateKeywords(const QString& title, const QString& description, const QString& goals) {
    return projectKeywords(title, description, goals);
}

QCoro::Task<QString> ProjectService::createProject(QString authorName, QString description, QString goals,
                                                   QString memoryMode, QString title, QString userId) {
    const QString trimmedTitle = title.trimmed();
    if (userId.isEmpty() || trimmedTitle.isEmpty()) invalid(u"Title is required"_s);
    const auto [d, g] = mirrored(description, goals);
    // A new project starts unshared, with no members, files, instructions or memory. Both
    // timestamps are server-set, so they are equal at creation.
    const OrderedFields data{{u"title"_s, trimmedTitle},
                             {u"description"_s, d},
                             {u"goals"_s, g},
                             {u"memoryMode"_s, memoryMode},
                             {u"userId"_s, userId},
                             {u"authorName"_s, authorName},
                             {u"isShared"_s, false},
                             {u"members"_s, QVariantList()},
                             {u"keywords"_s, toList(generateKeywords(trimmedTitle, d, g))},
                             {u"instructions"_s, QString()},
                             {u"memory"_s, QString()},
                             {u"contextFiles"_s, QVariantList()},
                             {u"createdAt"_s, fs::serverTimestamp()},
                             {u"updatedAt"_s, fs::serverTimestamp()}};
    const QString path = u"users/%1/projects"_s.arg(userId);
    const QVariantMap fields = data.toMap();
    // add lets the store choose the document id, which is then answered.
    const fs::DocumentReference doc = co_await firestore().collection(path).add(fields);
    co_return doc.id();
}

QCoro::Task<> ProjectService::updateProject(QString description, QString goals, QString memoryMode, QString projectId,
                                            QString title, QString userId) {
    if (userId.isEmpty() || projectId.isEmpty()) invalid(u"Invalid arguments"_s);
    const QString trimmedTitle = title.trimmed();
    const auto [d, g] = mirrored(description, goals);
    // Only these fields are sent, so instructions, memory, contextFiles, members and sharing stay
    // as they are.
    const QVariantMap fields{{u"title"_s, trimmedTitle},
                             {u"description"_s, d},
                             {u"goals"_s, g},
                             {u"keywords"_s, toList(generateKeywords(trimmedTitle, d, g))},
                             {u"memoryMode"_s, memoryMode},
                             {u"updatedAt"_s, fs::serverTimestamp()}};
    co_await projectDoc(userId, projectId).update(fields);
}

QCoro::Task<> ProjectService::deleteProject(QString projectId, QString userId) {
    if (userId.isEmpty() || projectId.isEmpty()) invalid(u"Invalid arguments"_s);
    // projectId becomes part of the folder deleted below; rejecting "/", "\\", ".." and control
    // characters keeps that deletion to one project's folder.
    if (!isPlainSegment(projectId)) invalid(u"Invalid arguments"_s);
    // The files first: a storage failure then leaves the project and its entries as they were, and
    // nothing the user was told is gone stays downloadable.
    const QString folder = projectFolder(userId, projectId);
    co_await StorageService::deleteFolder(folder);
    co_await projectDoc(userId, projectId).remove();
}

QCoro::Task<> ProjectService::addProjectContextFile(QVariantMap entry, QString projectId, QString userId) {
    if (userId.isEmpty() || projectId.isEmpty()) co_return;
    // Array union adds the entry only when no equal element is present, so adding the same entry
    // twice stores it once.
    const QVariantMap fields{{u"contextFiles"_s, fs::arrayUnion({entry})}, {u"updatedAt"_s, fs::serverTimestamp()}};
    co_await projectDoc(userId, projectId).update(fields);
}

QCoro::Task<> ProjectService::removeProjectContextFile(QVariantMap entry, QString projectId, QString userId) {
    if (userId.isEmpty() || projectId.isEmpty()) co_return;
    // Read first, both to see whether the entry is still present and to know which other entries
    // share its url.
    const fs::DocumentSnapshot before = co_await projectDoc(userId, projectId).get();
    const QVariantList stored = before.data().value(u"contextFiles"_s).toList();
    if (!stored.contains(QVariant(entry))) co_return;   // changed or gone meanwhile: nothing to remove
    // Array remove drops every stored element equal to the entry.
    const QVariantMap fields{{u"contextFiles"_s, fs::arrayRemove({entry})}, {u"updatedAt"_s, fs::serverTimestamp()}};
    co_await projectDoc(userId, projectId).update(fields);
    // The stored copy goes too, unless another entry still names it.
    const QString url = entry.value(u"url"_s).toString();
    // Uses the list read before the update; elements equal to the entry are skipped since they
    // were just removed. Two entries with one url but different names keep the object alive.
    for (const QVariant& other : stored)
        if (other.toMap() != entry && other.toMap().value(u"url"_s).toString() == url) co_return;
    // A failure here reaches the caller after the array has already been updated.
    co_await deleteProjectObject(url, projectId, userId);
}

QCoro::Task<> ProjectService::deleteProjectObject(QString url, QString projectId, QString userId) {
    const auto object = StorageService::storage().refFromURL(url);
    // Only the project's own folder: an entry must not be able to name any other object for deletion.
    if (!object || !object->fullPath().startsWith(projectFolder(userId, projectId) + u'/')) co_return;
    try {
        co_await object->deleteObject();
    } catch (...) {
        // Any other failure is rethrown to the caller.
        if (kit::Error::current().code != u"object-not-found"_s) throw;   // already gone is what we wanted
    }
}

QString ProjectService::projectFolder(const QString& userId, const QString& projectId) {
    return u"users/%1/projects/%2"_s.arg(userId, projectId);
}

QString ProjectService::contextFilePath(const QString& userId, const QString& projectId, qint64 milliseconds,
                                        const QString& name) {
    // Example: user "u1", project "p1", 42 ms, "a.pdf" gives
    // "users/u1/projects/p1/context/42_a.pdf".
    return projectFolder(userId, projectId) + u"/context/"_s + QString::number(milliseconds) + u'_' + name;
}

bool ProjectService::isPlainSegment(const QString& id) {
    // An empty id would leave a doubled slash; "." and ".." name the folder itself or its parent.
    if (id.isEmpty() || id == u"."_s || id == u".."_s) return false;
    for (const QChar c : id)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) return false;
    return true;
}

QCoro::Task<> ProjectService::updateProjectMemory(QString memory, QString projectId, QString userId) {
    if (userId.isEmpty() || projectId.isEmpty()) co_return;
    // Text is trimmed, so a blank memory is stored as the empty string.
    const QVariantMap fields{{u"memory"_s, memory.trimmed()}, {u"updatedAt"_s, fs::serverTimestamp()}};
    co_await projectDoc(userId, projectId).update(fields);
}

QCoro::Task<> ProjectService::updateProjectInstructions(QString instructions, QString projectId, QString userId) {
    if (userId.isEmpty() || projectId.isEmpty()) co_return;
    const QVariantMap fields{{u"instructions"_s, instructions.trimmed()}, {u"updatedAt"_s, fs::serverTimestamp()}};
    co_await projectDoc(userId, projectId).update(fields);
}

kit::Stream<QList<Project>> ProjectService::streamProjects(QString userId) {
    // Without a user there is no listener, only a stream carrying one empty list.
    if (userId.isEmpty()) return kit::Stream<QList<Project>>::value({});
    const fs::Query query = firestore().collection(u"users/%1/projects"_s.arg(userId)).orderBy(u"createdAt"_s, true);
    // Each snapshot rebuilds the whole list from every document it holds.
    return live_query::snapshots(query).map([](const fs::QuerySnapshot& snapshot) {
        QList<Project> projects;
        for (const fs::DocumentSnapshot& d : snapshot.docs()) projects.append(Project::fromJSON(d.id(), d.data()));
        return projects;
    });
}

kit::Stream<std::optional<Project>> ProjectService::streamProject(QString userId, QString projectId) {
    if (userId.isEmpty() || projectId.isEmpty()) return kit::Stream<std::optional<Project>>::value(std::nullopt);
    return live_query::snapshots(projectDoc(userId, projectId)).map([](const fs::DocumentSnapshot& d) {
        // A missing document maps to none rather than an error, so a deletion shows as an event
        // and the stream continues.
        return d.exists() ? std::optional<Project>(Project::fromJSON(d.id(), d.data())) : std::nullopt;
    });
}

kit::Stream<QList<Thread>> ProjectService::streamProjectThreads(QString userId, QString projectId) {
    if (userId.isEmpty() || projectId.isEmpty()) return kit::Stream<QList<Thread>>::value({});
    // The limit applies after the projectId filter and the createdAt order.
    const fs::Query query = firestore()
                                .collection(u"users/%1/threads"_s.arg(userId))
                                .where(u"projectId"_s, fs::Op::isEqualTo, projectId)
                                .orderBy(u"createdAt"_s, true)
                                .limit(kProjectThreadsLimit);
    return live_query::snapshots(query).map([](const fs::QuerySnapshot& snapshot) {
        QList<Thread> threads;
        for (const fs::DocumentSnapshot& d : snapshot.docs()) threads.append(Thread::fromJSON(d.id(), d.data()));
        return threads;
    });
}
