/*
 * Checks the data folder after an unclean run on a worker thread, while a nested event loop keeps
 * a progress dialog live. checkAfterUncleanRun uses the running mark to decide whether a check is
 * due, then prints the notice and builds the dialog. checkWithProgress runs the check, and the
 * worker's progress callback posts bar updates to the GUI thread.
 */
#include "host/unclean_end_check.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <cmath>
#include <cstdio>

namespace unclean_end {

QString notice() { return QStringLiteral("Vornix did not close properly last time. Checking its data\u2026"); }

std::optional<backend::DataFileProblem> checkWithProgress(const backend::DataPaths& paths, QProgressDialog* dialog) {
    if (dialog) {
        dialog->setRange(0, kSteps);
        dialog->setValue(0);
    }
    QPointer<QProgressDialog> shown = dialog;
    // The worker tells each new step once; the dialog takes it on the event loop.
    auto lastStep = std::make_shared<QAtomicInt>(-1);
    backend::DataFiles::Progress progress = [shown, lastStep](double done) {
        // A fraction maps to a bar step, so 0.4567 gives 457 of 1000. The atomic swap drops
        // repeats, so only a changed step posts an event.
        const int step = int(std::lround(done * kSteps));
        if (lastStep->fetchAndStoreRelaxed(step) == step || !shown) return;
        QMetaObject::invokeMethod(shown, [shown, step] { if (shown) shown->setValue(step); }, Qt::QueuedConnection);
    };
    std::optional<backend::DataFileProblem> problem;
    QEventLoop loop;
    // problem and progress are captured by reference, so the thread has to end before this
    // function returns. The loop quits on finished, and wait() joins the thread before the delete.
    QThread* worker = QThread::create([&problem, &progress, paths] { problem = backend::DataFiles::fullCheck(paths, progress); });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    QCoreApplication::sendPostedEvents(shown);  // the last steps reach the bar
    return problem;
}

std::optional<backend::DataFileProblem> checkAfterUncleanRun(const backend::DataPaths& paths) {
    if (!backend::RunningMark::leftByUncleanRun(paths)) return std::nullopt;
    std::fprintf(stderr, "%s\n", qPrintable(notice()));
    QProgressDialog progress(notice(), QString(), 0, kSteps);
    progress.setWindowTitle(QStringLiteral("Vornix"));
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    if (qEnvironmentVariable("VORNIX_STARTUP_DIALOG") != QLatin1String("print")) progress.show();
    return checkWithProgress(paths, &progress);
}

}  // namespace unclean_end
