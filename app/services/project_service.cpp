#include "services/project_service.h"

#include "kit/async/error.h"
#include "models/ordered_fields.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "services/live_query.h"
#include "utils/search_keywords.h"

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

namespace {

fs::FirebaseFirestore& firestore() { return fs::FirebaseFirestore::instance(); }

fs::DocumentReference projectDoc(const QString& userId, const QString& projectId) {
    return firestore().doc(u"users/%1/projects/%2"_s.arg(userId, projectId));
}

[[noreturn]] void invalid(const QString& text) { throw kit::ErrorException(kit::Error{u"invalid-argument"_s, text}); }

// Description and goals stand in for each other when one is blank.
std::pair<QString, QString> mirrored(const QString& description, const QString& goals) {
    QString d = description.trimmed();
    if (d.isEmpty()) d = goals.trimmed();
    QString g = goals.trimmed();
    if (g.isEmpty()) g = d;
    return {d, g};
}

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
    const fs::DocumentReference doc = co_await firestore().collection(path).add(fields);
    co_return doc.id();
}

QCoro::Task<> ProjectService::updateProject(QString description, QString goals, QString memoryMode, QString projectId,
                                            QString title, QString userId) {
    if (userId.isEmpty() || projectId.isEmpty()) invalid(u"Invalid arguments"_s);
    const QString trimmedTitle = title.trimmed();
    const auto [d, g] = mirrored(description, goals);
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
    co_await projectDoc(userId, projectId).remove();
}

QCoro::Task<> ProjectService::addProjectContextFile(QVariantMap entry, QString projectId, QString userId) {
    if (userId.isEmpty() || projectId.isEmpty()) co_return;
    const QVariantMap fields{{u"contextFiles"_s, fs::arrayUnion({entry})}, {u"updatedAt"_s, fs::serverTimestamp()}};
    co_await projectDoc(userId, projectId).update(fields);
}

QCoro::Task<> ProjectService::removeProjectContextFile(QVariantMap entry, QString projectId, QString userId) {
    if (userId.isEmpty() || projectId.isEmpty()) co_return;
    const QVariantMap fields{{u"contextFiles"_s, fs::arrayRemove({entry})}, {u"updatedAt"_s, fs::serverTimestamp()}};
    co_await projectDoc(userId, projectId).update(fields);
}

QCoro::Task<> ProjectService::updateProjectMemory(QString memory, QString projectId, QString userId) {
    if (userId.isEmpty() || projectId.isEmpty()) co_return;
    const QVariantMap fields{{u"memory"_s, memory.trimmed()}, {u"updatedAt"_s, fs::serverTimestamp()}};
    co_await projectDoc(userId, projectId).update(fields);
}

QCoro::Task<> ProjectService::updateProjectInstructions(QString instructions, QString projectId, QString userId) {
    if (userId.isEmpty() || projectId.isEmpty()) co_return;
    const QVariantMap fields{{u"instructions"_s, instructions.trimmed()}, {u"updatedAt"_s, fs::serverTimestamp()}};
    co_await projectDoc(userId, projectId).update(fields);
}

kit::Stream<QList<Project>> ProjectService::streamProjects(QString userId) {
    if (userId.isEmpty()) return kit::Stream<QList<Project>>::value({});
    const fs::Query query = firestore().collection(u"users/%1/projects"_s.arg(userId)).orderBy(u"createdAt"_s, true);
    return live_query::snapshots(query).map([](const fs::QuerySnapshot& snapshot) {
        QList<Project> projects;
        for (const fs::DocumentSnapshot& d : snapshot.docs()) projects.append(Project::fromJSON(d.id(), d.data()));
        return projects;
    });
}

kit::Stream<std::optional<Project>> ProjectService::streamProject(QString userId, QString projectId) {
    if (userId.isEmpty() || projectId.isEmpty()) return kit::Stream<std::optional<Project>>::value(std::nullopt);
    return live_query::snapshots(projectDoc(userId, projectId)).map([](const fs::DocumentSnapshot& d) {
        return d.exists() ? std::optional<Project>(Project::fromJSON(d.id(), d.data())) : std::nullopt;
    });
}

kit::Stream<QList<Thread>> ProjectService::streamProjectThreads(QString userId, QString projectId) {
    if (userId.isEmpty() || projectId.isEmpty()) return kit::Stream<QList<Thread>>::value({});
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
