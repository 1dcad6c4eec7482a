// A system library opened by its soname at the first use of the feature that needs it, instead of
// being loaded (with its own dependencies) at every start of the App. Functions are resolved into
// typed pointers; the library stays mapped for the rest of the process.
#pragma once

#include <QString>

namespace kit {

class SharedLibrary {
public:
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // True when the library was opened and every resolve() so far found its function.
    bool ok() const { return _handle && _error.isEmpty(); }
    // Why not ok (the loader's own words), empty when ok.
    const QString& error() const { return _error; }

    // Points `slot` at the named function; false (error() says why) when the library is not there
    // or lacks it.
    template <typename Fn>
    bool resolve(Fn*& slot, const char* name) {
        slot = reinterpret_cast<Fn*>(symbol(name));
        return slot != nullptr;
    }

private:
    void* symbol(const char* name);

    void* _handle = nullptr;
    QString _error;
};

}  // namespace kit
