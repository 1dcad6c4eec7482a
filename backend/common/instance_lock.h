// The guard that lets one program at a time work on a data folder (the desktop program, the server or
// an operator's command): an exclusive lock (flock) on "instance.lock" inside the folder, taken before
// anything reads the stores and held for the process's whole life. The system lets it go when the process ends in any way, so a crash leaves no
// stale lock; and it is keyed to the folder itself, not to a session's runtime folder, so launches
// without XDG_RUNTIME_DIR (sudo -u, ssh) meet the same lock.
#pragma once

#include <QString>

namespace backend {

class InstanceLock {
public:
    enum class State {
        Held,           // this process is the folder's one copy
        HeldElsewhere,  // another live process holds it
        Unavailable,    // no lock could be taken: the folder is missing, a file or read-only, or the lock
                        // file is a folder, a link or unreadable; a second copy could not be kept out
    };
    static constexpr const char* kFileName = "instance.lock";

    explicit InstanceLock(const QString& dataDir);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return _state; }
    // The lock file, and (when Unavailable) what is wrong with it, as the start-up dialog says it.
    const QString& path() const { return _path; }
    const QString& problem() const { return _problem; }

private:
    int _fd = -1;
    State _state = State::Unavailable;
    QString _path;
    QString _problem;
};

}  // namespace backend
