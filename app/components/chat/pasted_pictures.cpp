/*
 * Keeps pasted pictures in one process-wide temporary folder. save writes a new file there,
 * isPasted recognises paths that sit directly inside it, and release deletes only those. The
 * folder is created on the first call to folder and removed with its contents when the static
 * object is destroyed at exit.
 */
#include "components/chat/pasted_pictures.h"

#include "kit/async/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {
// Lives until the process ends; its destructor removes the folder and what is still in it.
QTemporaryDir& privateFolder() {
    static QTemporaryDir dir(QDir::tempPath() + u"/vornix-paste-XXXXXX"_s);
    return dir;
}
}  // namespace

QString PastedPictures::folder() {
    QTemporaryDir& dir = privateFolder();
    return dir.isValid() ? dir.path() : QString();
}

QString PastedPictures::save(const QByteArray& png, qint64 nowMs) {
    const QString dir = folder();
    if (dir.isEmpty())
        throw kit::ErrorException(kit::Error{u"write-failed"_s, u"No private folder for pasted pictures"_s});
    // Two saves in the same millisecond get the same name. NewOnly then makes the second open
    // fail, so it throws rather than overwriting the first file.
    const QString path = QDir(dir).filePath(u"pasted_image_"_s + QString::number(nowMs) + u".png"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || file.write(png) != png.size()) {
        const QString error = file.errorString();
        file.remove();
        throw kit::ErrorException(kit::Error{u"write-failed"_s, error});
    }
    return path;
}

bool PastedPictures::isPasted(const QString& path) {
    const QString dir = folder();
    // Compares the file's parent folder with the private folder, so only files directly in it
    // count and files in subfolders do not.
    return !path.isEmpty() && !dir.isEmpty() && QFileInfo(path).absolutePath() == QFileInfo(dir).absoluteFilePath();
}

void PastedPictures::release(const QString& path) {
    // Any path outside the folder, or an empty one, is ignored.
    if (isPasted(path)) QFile::remove(path);
}
