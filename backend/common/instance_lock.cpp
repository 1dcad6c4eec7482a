#include "backend/common/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backend {

InstanceLock::InstanceLock(const QString& dataDir) : _path(dataDir + u'/' + QLatin1String(kFileName)) {
    const QFileInfo folder(dataDir);
    if (!folder.exists()) {
        if (!QDir().mkpath(dataDir)) {
            _problem = QStringLiteral("cannot be created.");
            return;
        }
        QFile::setPermissions(dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else if (!folder.isDir()) {
        _problem = QStringLiteral("cannot be made: its folder is not a folder.");
        return;
    }
    const QByteArray path = QFile::encodeName(_path);
    _fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (_fd >= 0 && ::flock(_fd, LOCK_EX | LOCK_NB) == 0) {
        _state = State::Held;
        return;
    }
    const int error = errno;
    if (_fd >= 0 && error == EWOULDBLOCK) _state = State::HeldElsewhere;
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    if (_state == State::HeldElsewhere) return;
    // Not a lock held by another copy: something in its place that no copy can lock, so none would
    // keep the next one out. Said plainly, as any damaged file at start is.
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        _problem = QStringLiteral("is a link where Vornix keeps its lock file.");
    else if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        _problem = QStringLiteral("is a folder where Vornix keeps its lock file.");
    else
        _problem = QStringLiteral("cannot be locked (%1).").arg(QString::fromLocal8Bit(std::strerror(error)));
}

InstanceLock::~InstanceLock() {
    if (_fd >= 0) ::close(_fd);  // lets the lock go
}

}  // namespace backend
