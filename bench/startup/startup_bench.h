// What the start-up benchmarks share.
#pragma once

#include <QString>

namespace startup_bench {

// A document store at `path` with `threads` threads and `messages` messages, in the store's own schema.
void fillStore(const QString& path, int threads, int messages);
// Drops every file under `dir` from the page cache (written back first), as after a reboot.
void evict(const QString& dir);

}  // namespace startup_bench
