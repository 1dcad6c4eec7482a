// A system library opened by its soname when a feature is first used, not at program start, so the
// start maps none of a big dependency tree that most runs never touch. The functions are resolved
// into typed pointers; the library stays mapped for the rest of the process (its code may run on a
// worker or sit in a queued call at exit).
#pragma once

#include <QString>

#include <dlfcn.h>

namespace backend {

class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // True when the library was opened and every resolve() so far found its symbol.
    bool ok() const { return _handle && _error.isEmpty(); }
    // Why not ok (the loader's own words), empty when ok.
    const QString& error() const { return _error; }

    // Points `slot` at the named function of the library; false (and error() says why) when the
    // library is not there or lacks it.
    template <typename Fn>
    bool resolve(Fn*& slot, const char* name) {
        slot = reinterpret_cast<Fn*>(symbol(name));
        return slot != nullptr;
    }

private:
    void* symbol(const char* name);
    void* _handle = nullptr;
    QString _soname;
    QString _error;
};

}  // namespace backend
