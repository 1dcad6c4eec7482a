// Finds the application library, checks it and looks up its four entry symbols.
#pragma once

#include "engine/vx_abi.h"

#include <QString>
#include <QStringList>

namespace engine {

class AppLoader {
public:
    AppLoader() = default;
    ~AppLoader();
    AppLoader(const AppLoader&) = delete;
    AppLoader& operator=(const AppLoader&) = delete;

    // Where the library is looked for: beside the executable, then the install prefix's lib/vornix.
    static QStringList candidatePaths(const QString& executableDir);

    // Loads the first candidate that exists (or `path` when given). On failure errorString() holds one
    // line that says what is wrong.
    bool load(const QStringList& candidates);

    const QString& errorString() const { return _error; }

    const VxAppManifest* manifest() const { return _manifest; }
    const unsigned char* resources() const { return _resources; }
    VxAppMainFn mainEntry() const { return _main; }
    VxAppShutdownFn shutdownEntry() const { return _shutdown; }

private:
    void* _handle = nullptr;
    QString _error;
    const VxAppManifest* _manifest = nullptr;
    const unsigned char* _resources = nullptr;
    VxAppMainFn _main = nullptr;
    VxAppShutdownFn _shutdown = nullptr;
};

}  // namespace engine
