// The user's projects (users/{uid}/projects/{projectId}): creating, editing and deleting them, their
// search keywords, context files, memory and instructions, and the live lists the project pages show.
#pragma once

#include "kit/async/stream.h"
#include "models/project.h"
#include "models/thread.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class ProjectService {
public:
    static constexpr int kProjectThreadsLimit = 20;

    // Adds the project and answers its id. An empty user id or a blank title fails with
    // "Title is required". Description and goals mirror each other when one is blank.
    static QCoro::Task<QString> createProject(QString authorName, QString description, QString goals,
                                              QString memoryMode, QString title, QString userId);
    // Rewrites title, description, goals, keywords and memory mode; the title may be empty. An empty
    // user or project id fails with "Invalid arguments".
    static QCoro::Task<> updateProject(QString description, QString goals, QString memoryMode, QString projectId,
                                       QString title, QString userId);
    // Deletes every stored file under the project's folder, then the project document; its threads
    // keep their projectId. A storage failure ends the deletion with the document still there.
    static QCoro::Task<> deleteProject(QString projectId, QString userId);

    // These do nothing (and report nothing) with an empty user or project id.
    static QCoro::Task<> addProjectContextFile(QVariantMap entry, QString projectId, QString userId);
    // Removes the stored entry equal to this one in every key and value, and then its stored copy
    // unless another entry names the same address. An entry changed meanwhile removes nothing.
    static QCoro::Task<> removeProjectContextFile(QVariantMap entry, QString projectId, QString userId);
    // Deletes the object a download URL names when it lies in the project's folder (else nothing);
    // an object already gone is no failure.
    static QCoro::Task<> deleteProjectObject(QString url, QString projectId, QString userId);
    static QCoro::Task<> updateProjectMemory(QString memory, QString projectId, QString userId);
    static QCoro::Task<> updateProjectInstructions(QString instructions, QString projectId, QString userId);

    // users/{uid}/projects/{projectId}: the storage folder of the project's files.
    static QString projectFolder(const QString& userId, const QString& projectId);
    // Where an uploaded context file is stored: {folder}/context/{milliseconds}_{name}.
    static QString contextFilePath(const QString& userId, const QString& projectId, qint64 milliseconds,
                                   const QString& name);
    // Whether an id can stand as one path segment of a document or object path (a decoded link can
    // bring "a/b", ".." or control characters).
    static bool isPlainSegment(const QString& id);

    static QStringList generateKeywords(const QString& title, const QString& description, const QString& goals);

    // Live: the user's projects, newest first.
    static kit::Stream<QList<Project>> streamProjects(QString userId);
    // Live: the project, or none while it does not exist.
    static kit::Stream<std::optional<Project>> streamProject(QString userId, QString projectId);
    // Live: the project's 20 newest threads.
    static kit::Stream<QList<Thread>> streamProjectThreads(QString userId, QString projectId);
};
