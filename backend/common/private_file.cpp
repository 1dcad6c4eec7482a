#include "backend/common/private_file.h"

#include <QFile>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backend {

bool appendPrivate(const QString& path, const QByteArray& bytes) {
    // open(2) with the mode, so the file never exists with wider rights, not even for a moment.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    ::close(fd);
    return true;
}

namespace {
// The bytes in a fresh owner-only file beside `path` (mkstemp creates it 0600), on disk; its name, or
// empty when it could not be written.
QByteArray writeBeside(const QString& path, const QByteArray& bytes) {
    QByteArray tmpl = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return {};
    qsizetype done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) ok = false;
        else done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) return tmpl;
    ::unlink(tmpl.constData());
    return {};
}
}  // namespace

bool writePrivate(const QString& path, const QByteArray& bytes) {
    // Renaming the temporary file over the target keeps its rights.
    const QByteArray tmp = writeBeside(path, bytes);
    if (tmp.isEmpty()) return false;
    const bool ok = ::rename(tmp.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) ::unlink(tmp.constData());
    return ok;
}

bool createPrivate(const QString& path, const QByteArray& bytes) {
    // link(2) gives the complete file its name only if nothing has that name yet.
    const QByteArray tmp = writeBeside(path, bytes);
    if (tmp.isEmpty()) return false;
    const bool ok = ::link(tmp.constData(), QFile::encodeName(path).constData()) == 0;
    ::unlink(tmp.constData());
    return ok;
}

bool restrictToOwner(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    if ((st.st_mode & 077) == 0) return true;
    return ::chmod(QFile::encodeName(path).constData(), st.st_mode & 0700) == 0;
}

}  // namespace backend
