// The "still shown" guard taken before an await: after it, a page goes on only while the guard holds.
//
//     auto alive = kit::alive(this);
//     auto doc = co_await load();
//     if (!alive) co_return;   // the page was closed while we waited: end silently
#pragma once

#include <QObject>
#include <QPointer>

namespace kit {

class Alive {
public:
    explicit Alive(const QObject* object) : _object(object) {}
    explicit operator bool() const { return !_object.isNull(); }

private:
    QPointer<const QObject> _object;
};

inline Alive alive(const QObject* object) { return Alive(object); }

}  // namespace kit
