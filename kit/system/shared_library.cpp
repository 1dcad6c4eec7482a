/*
 * Opens a library with dlopen at construction and resolves symbols with dlsym, keeping the first
 * loader failure in _error.
 */
#include "kit/system/shared_library.h"

#include <dlfcn.h>

namespace kit {

SharedLibrary::SharedLibrary(const char* soname) {
    _handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!_handle) {
        const char* why = ::dlerror();
        _error = why ? QString::fromLocal8Bit(why) : QStringLiteral("%1 could not be opened").arg(QLatin1String(soname));
    }
}

void* SharedLibrary::symbol(const char* name) {
    if (!_handle) return nullptr;
    ::dlerror();
    // The dlerror() call just above clears any stale message, so a message read below belongs to
    // this lookup.
    void* found = ::dlsym(_handle, name);
    // Only the first failure is recorded; later misses keep the earlier message.
    if (!found && _error.isEmpty()) {
        const char* why = ::dlerror();
        _error = why ? QString::fromLocal8Bit(why) : QStringLiteral("%1 is missing").arg(QLatin1String(name));
    }
    return found;
}

}  // namespace kit
