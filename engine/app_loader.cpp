#include "engine/app_loader.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace engine {

namespace {

QString firstExisting(const QStringList& candidates) {
    for (const auto& candidate : candidates)
        if (QFileInfo::exists(candidate)) return candidate;
    return {};
}

struct Opened {
    void* handle = nullptr;
    QString error;  // the loader's own words when handle is null
};

Opened open(const QString& path) {
    // Functions are bound at their first call, not all at load: the library is linked with
    // --no-undefined, so a missing symbol is found when it is built, not by the first window's wait.
    Opened opened;
    opened.handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!opened.handle) opened.error = QString::fromLocal8Bit(dlerror());  // dlerror() is the calling thread's
    return opened;
}

}  // namespace

AppLoader::~AppLoader() {
    // The library stays mapped: its code may still be on the stack of queued work at exit.
}

QStringList AppLoader::candidatePaths(const QString& executableDir) {
    const QDir dir(executableDir);
    return {dir.filePath(u"libApp.so"_s), QDir::cleanPath(dir.filePath(u"../lib/vornix/libApp.so"_s))};
}

bool AppLoader::load(const QStringList& candidates) {
    const QString path = firstExisting(candidates);
    if (path.isEmpty()) {
        _error = u"vornix: the application library libApp.so was not found (looked in: "_s + candidates.join(u", "_s) +
                 u")"_s;
        return false;
    }
    const Opened opened = open(path);
    _handle = opened.handle;
    if (!_handle) {
        _error = u"vornix: cannot load the application library: "_s + opened.error;
        return false;
    }
    auto lookup = [&](const char* name) -> void* {
        void* symbol = dlsym(_handle, name);
        if (!symbol && _error.isEmpty())
            _error = u"vornix: the application library %1 lacks the symbol %2"_s.arg(path, QString::fromLatin1(name));
        return symbol;
    };
    _manifest = static_cast<const VxAppManifest*>(lookup(VX_SYMBOL_MANIFEST));
    _resources = static_cast<const unsigned char*>(lookup(VX_SYMBOL_RESOURCES));
    _main = reinterpret_cast<VxAppMainFn>(lookup(VX_SYMBOL_MAIN));
    _shutdown = reinterpret_cast<VxAppShutdownFn>(lookup(VX_SYMBOL_SHUTDOWN));
    if (!_error.isEmpty()) return false;
    if (_manifest->abi_version != VX_ABI_VERSION) {
        _error = u"vornix: the application library %1 speaks ABI version %2, this engine speaks %3"_s.arg(path)
                     .arg(_manifest->abi_version)
                     .arg(VX_ABI_VERSION);
        return false;
    }
    return true;
}

}  // namespace engine
