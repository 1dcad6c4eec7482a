// After a run that was killed or crashed, every store is read through and checked before anything opens
// it, on a worker thread, while a small window shows how far the check is (a big store that is not in
// the page cache takes a second or more). After a clean run none of this happens.
#pragma once

#include "backend/runtime/data_files.h"

#include <optional>

class QProgressDialog;

namespace unclean_end {

// The steps of the window's bar.
constexpr int kSteps = 1000;

// The text of the window, also written to the error stream.
QString notice();

// Runs the full check of the data folder on a worker thread and waits for it, the event loop running;
// `dialog` (when given) follows the check's progress, from 0 to kSteps.
std::optional<backend::DataFileProblem> checkWithProgress(const backend::DataPaths& paths, QProgressDialog* dialog);

// When the last run left its running mark: the notice, the window (unless VORNIX_STARTUP_DIALOG=print)
// and the full check. Nothing otherwise.
std::optional<backend::DataFileProblem> checkAfterUncleanRun(const backend::DataPaths& paths);

}  // namespace unclean_end
