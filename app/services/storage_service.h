// Files to and from the outside: uploads to cloud storage, and generated pictures and videos saved to
// the Photos album (or, when that fails, to the Downloads folder).
#pragma once

#include "plugins/storage/client/firebase_storage.h"

#include <QCoroTask>
#include <QDir>
#include <QString>

#include <memory>

class StorageService {
public:
    static plugins::storage::FirebaseStorage storage();

    // A message's media is fetched only from this installation's storage: a picture or video address
    // any writer could have put there (an outside host, another local service, a file of the viewer's
    // own disk) is shown as a plain link at most. The storage's URL prefix is learnt once, without
    // waiting, when the program starts; until it is known no address counts as the storage's.
    static QCoro::Task<> learnDownloadUrlPrefix();
    static bool isOwnDownloadUrl(const QString& url);

    // Uploads the local file to the object path of the default bucket and answers its download URL.
    // Failures reach the caller.
    static QCoro::Task<QString> uploadFile(QString localFile, QString path);
    // Starts the same upload and hands back the running task (progress, completion) at once.
    static std::shared_ptr<plugins::storage::UploadTask> uploadFileTask(QString localFile, QString path);

    // Deletes every object in the folder and its sub-folders (nothing for an empty one). A failure
    // stops at once and reaches the caller; what was deleted before it stays deleted.
    static QCoro::Task<> deleteFolder(QString path);

    // Downloads the picture and adds it to the Photos album "Vornix" under fileName (".png" appended
    // unless it ends in ".png" or ".jpg"). When the album refuses it, the bytes go into the Downloads
    // folder (the documents folder when there is none). The name is made safe and an existing file is
    // never replaced. Throws when the download or the fallback write fails.
    static QCoro::Task<> saveImage(QString fileName, QString url);
    // The same for a video (".mp4" appended unless present), downloaded into the temporary folder first.
    static QCoro::Task<> saveVideo(QString fileName, QString url);
    // Whether pictures may be added to the album, asking when not yet granted; true when asking fails.
    static QCoro::Task<bool> checkAndRequestPermissions();
    // Where files the user did not place go: the Downloads folder, else the documents folder.
    // Throws when neither exists.
    static QDir downloadsFolder();
};
