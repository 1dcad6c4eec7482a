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

bool writePrivate(const QString& path, const QByteArray& bytes) {
    // mkstemp creates the temporary file 0600; renaming it over the target keeps those rights.
    QByteArray tmpl = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    qsizetype done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) ok = false;
        else done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) ok = ::rename(tmpl.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) ::unlink(tmpl.constData());
    return ok;
}

bool restrictToOwner(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    if ((st.st_mode & 077) == 0) return true;
    return ::chmod(QFile::encodeName(path).constData(), st.st_mode & 0700) == 0;
}

}  // namespace backend
