// The process entry of the desktop host.
#include "backend/runtime/data_files.h"
#include "engine/view_controller.h"
#include "host/app_delegate.h"
#include "host/logging_defaults.h"
#include "host/main_window.h"
#include "plugins/deep_links/host/deep_links_plugin.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// One dialog that names the file and what is wrong with it. VORNIX_STARTUP_DIALOG=print writes its
// text to the error stream instead (automated runs, which no one is there to answer).
void reportDataProblem(const backend::DataFileProblem& problem) {
    const QString text =
        QStringLiteral("Vornix cannot start: \u201c%1\u201d %2\n\nNothing has been changed. Move the file or folder "
                       "away, or restore it from a backup, and start Vornix again.")
            .arg(problem.path, problem.problem);
    std::fprintf(stderr, "%s\n", qPrintable(QString(text).replace(QStringLiteral("\n\n"), QStringLiteral(" "))));
    if (qEnvironmentVariable("VORNIX_STARTUP_DIALOG") == QLatin1String("print")) return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vornix cannot start"), text, QMessageBox::Close);
    box.exec();
}

// After a run that was killed or crashed, every page of every store is read before anything opens
// them, on a worker thread while a small window says what is going on (a big store not in the page
// cache takes seconds). After a clean run this is skipped: the cheap check before it costs the same
// for any size of store.
std::optional<backend::DataFileProblem> checkAfterUncleanRun(const backend::DataPaths& paths) {
    if (!backend::RunningMark::leftByUncleanRun(paths)) return std::nullopt;
    const QString notice = QStringLiteral("Vornix did not close properly last time. Checking its data\u2026");
    std::fprintf(stderr, "%s\n", qPrintable(notice));
    QProgressDialog progress(notice, QString(), 0, 0);
    progress.setWindowTitle(QStringLiteral("Vornix"));
    progress.setMinimumDuration(0);
    if (qEnvironmentVariable("VORNIX_STARTUP_DIALOG") != QLatin1String("print")) progress.show();
    std::optional<backend::DataFileProblem> problem;
    QEventLoop loop;
    QThread* worker = QThread::create([&problem, paths] { problem = backend::DataFiles::fullCheck(paths); });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    return problem;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vornix"));
    QApplication::setOrganizationName(QStringLiteral("vornix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vornix"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vornix"));
    applyLoggingDefaults();

    // A launch while the user's instance runs is that instance's: it takes the link (or just comes to
    // the front) and this process ends, so two copies never work on the same data.
    using Launch = plugins::deep_links::DeepLinksPlugin::Launch;
    QString refusal;
    const Launch launch = plugins::deep_links::DeepLinksPlugin::forwardToRunningInstance(QApplication::arguments(), &refusal);
    if (!refusal.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(refusal));
    if (launch != Launch::StartHere) return 0;

    // Our folders are the owner's alone, and every store opens sound, before anything uses them.
    const backend::DataPaths paths = backend::DataPaths::defaults();
    // When something is wrong, nothing at all is changed, not even a right.
    if (auto problem = backend::DataFiles::check(paths); problem || (problem = checkAfterUncleanRun(paths))) {
        reportDataProblem(*problem);
        return 1;
    }
    backend::DataFiles::restrictAllToOwner(paths);
    // Removed only when the event loop ends normally (Quit, the last window closed, SIGTERM).
    auto mark = std::make_unique<backend::RunningMark>(paths);

    AppDelegate delegate(app);
    MainWindow* window = delegate.loadMainInterface();
    if (!window->viewController()->isLoaded()) {
        std::fprintf(stderr, "%s\n", qPrintable(window->viewController()->loadError()));
        delete window;
        return 1;  // the mark goes with `mark`: nothing was opened
    }
    window->show();
    const int status = app.exec();
    mark.reset();
    std::exit(status);
}
