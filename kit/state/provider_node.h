// The base of every provider's live object: one value that readers read, watch (rebuild on change)
// and listen to.
#pragma once

#include <QObject>

namespace kit {

class ProviderContainer;

class ProviderNode : public QObject {
    Q_OBJECT
public:
    explicit ProviderNode(QObject* parent = nullptr) : QObject(parent) {}

    // The container that created this node (set before the node is handed out).
    ProviderContainer* container() const { return _container; }

Q_SIGNALS:
    // The value changed; readers read it afresh.
    void changed();

protected:
    // Called once the node is registered in its container, so it may read other providers.
    virtual void attached() {}

private:
    friend class ProviderContainer;
    ProviderContainer* _container = nullptr;
};

}  // namespace kit
