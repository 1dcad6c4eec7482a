#include "backend/common/shared_library.h"

using namespace Qt::StringLiterals;

namespace backend {

SharedLibrary::SharedLibrary(const char* soname) : _soname(QString::fromLatin1(soname)) {
    // RTLD_LOCAL: the library's symbols stay out of the process's global scope, so nothing else binds
    // to them by accident; RTLD_NOW: a broken install shows here, not in the middle of a call.
    _handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!_handle) {
        const char* why = dlerror();
        _error = why ? QString::fromLocal8Bit(why) : u"%1: cannot be opened"_s.arg(_soname);
    }
}

void* SharedLibrary::symbol(const char* name) {
    if (!_handle) return nullptr;
    dlerror();
    void* found = dlsym(_handle, name);
    if (!found && _error.isEmpty()) _error = u"%1 lacks the function %2"_s.arg(_soname, QString::fromLatin1(name));
    return found;
}

}  // namespace backend
