// A live listener's handle. Destroying it or calling remove() stops delivery at once (a snapshot
// already on its way is dropped) and tells the host to stop listening.
#pragma once

#include <QtGlobal>

namespace plugins::cloud_firestore {

class ListenerRegistration {
public:
    ListenerRegistration() = default;
    explicit ListenerRegistration(qint64 id) : _id(id) {}
    ListenerRegistration(ListenerRegistration&& other) noexcept : _id(other._id) { other._id = 0; }
    ListenerRegistration& operator=(ListenerRegistration&& other) noexcept;
    ListenerRegistration(const ListenerRegistration&) = delete;
    ListenerRegistration& operator=(const ListenerRegistration&) = delete;
    ~ListenerRegistration() { remove(); }

    void remove();
    bool isActive() const;

private:
    qint64 _id = 0;
};

}  // namespace plugins::cloud_firestore
