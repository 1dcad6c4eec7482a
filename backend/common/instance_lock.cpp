#include "backend/common/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace backend {

InstanceLock::InstanceLock(const QString& dataDir) {
    const QFileInfo folder(dataDir);
    if (!folder.exists()) {
        if (!QDir().mkpath(dataDir)) return;
        QFile::setPermissions(dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else if (!folder.isDir()) {
        return;
    }
    const QByteArray path = QFile::encodeName(dataDir + u'/' + QLatin1String(kFileName));
    _fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (_fd < 0) return;
    if (::flock(_fd, LOCK_EX | LOCK_NB) == 0) {
        _state = State::Held;
        return;
    }
    _state = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    ::close(_fd);
    _fd = -1;
}

InstanceLock::~InstanceLock() {
    if (_fd >= 0) ::close(_fd);  // lets the lock go
}

}  // namespace backend
