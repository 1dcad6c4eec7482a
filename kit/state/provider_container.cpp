#include "kit/state/provider_container.h"

namespace kit {
namespace {
ProviderContainer* g_current = nullptr;
}

ProviderContainer::~ProviderContainer() {
    // Nodes may watch one another; stop every signal before any of them goes.
    for (auto& [key, node] : _nodes) node->blockSignals(true);
    _nodes.clear();
}

ProviderContainer& ProviderContainer::current() {
    if (g_current) return *g_current;
    static ProviderContainer* process = new ProviderContainer;  // lives for the process
    return *process;
}

ProviderScope::ProviderScope(ProviderContainer* container) : _previous(g_current) { g_current = container; }

ProviderScope::~ProviderScope() { g_current = _previous; }

}  // namespace kit
