// The process entry of the desktop host.
#include "backend/common/instance_lock.h"
#include "backend/runtime/data_files.h"
#include "engine/view_controller.h"
#include "host/app_delegate.h"
#include "host/background_work.h"
#include "host/desktop_integration.h"
#include "host/early_window.h"
#include "host/first_frame_probe.h"
#include "host/logging_defaults.h"
#include "host/main_window.h"
#include "host/quit_on_signals.h"
#include "host/scripted_input.h"
#include "host/unclean_end_check.h"
#include "plugins/deep_links/host/deep_links_plugin.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFontDatabase>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

using plugins::deep_links::DeepLinksPlugin;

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

// The copy that holds the data folder's lock gets this launch. It may still be starting (its socket not
// yet there) or busy: it is asked again until kHandOverWaitMs have passed. Whatever happens, this
// process ends without touching the data.
int handToRunningCopy(const QStringList& arguments) {
    using Launch = DeepLinksPlugin::Launch;
    constexpr int kHandOverWaitMs = 5000;
    const QString serverName = DeepLinksPlugin::defaultServerName();
    QDeadlineTimer deadline(kHandOverWaitMs);
    QString refusal;
    Launch launch = Launch::StartHere;
    while (true) {
        launch = DeepLinksPlugin::forwardToRunningInstance(arguments, serverName, int(qMax<qint64>(1, deadline.remainingTime())), &refusal);
        if (launch != Launch::StartHere || deadline.hasExpired()) break;
        QThread::msleep(200);  // before the event loop, in a process that is about to end
    }
    if (!refusal.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(refusal));
    if (launch != Launch::StartHere) return 0;
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("Vornix is already running on %1 and did not answer; nothing was started. "
                                           "Try again in a moment.").arg(backend::DataPaths::defaults().dataDir)));
    return 1;
}

// Runs `work` once, on the turn of the event loop after the first paint of a widget inside `content`
// (the App's first screen; the frame is flushed by then). The window's own first frame comes earlier,
// while the App is still starting: work done then would hold the first screen back. An App that shows
// nothing still gets the work done, kLatestMs after the start.
class AfterFirstFrame : public QObject {
public:
    static constexpr int kLatestMs = 3000;
    AfterFirstFrame(QWidget* content, std::function<void()> work)
        : QObject(content), _content(content), _work(std::move(work)) {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(kLatestMs, this, [this] { start(); });
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_started && watched->isWidgetType()
            && watched != _content && _content->isAncestorOf(static_cast<QWidget*>(watched)))
            start();
        return false;
    }

private:
    void start() {
        if (_started) return;
        _started = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            _work();
            deleteLater();
        });
    }

    QWidget* _content;
    std::function<void()> _work;
    bool _started = false;
};

void afterFirstFrame(QWidget* content, std::function<void()> work) { new AfterFirstFrame(content, std::move(work)); }

}  // namespace

int main(int argc, char** argv) {
    // One thread of its own makes, while Qt starts and the UI thread opens the App, the font database
    // the App's first screen needs: fontconfig's set-up (its configuration parsed, its caches read:
    // nothing of Qt's is needed, and fontconfig guards its set-up), then, once there is an application
    // object, Qt's own list of the fonts (thread-safe; the UI thread's first text takes it from there).
    // That is the longest step of a start, and the UI thread has its own work until its first text.
    // The database then lives in that thread's heap, about 0.7 MiB more at rest than made on the UI
    // thread: a price worth the start's time.
    QSemaphore applicationMade;
    BackgroundWork preparation;
    preparation.start([&applicationMade] {
        FcInit();
        applicationMade.acquire();
        QFontDatabase::families();
    });
    QApplication app(argc, argv);
    applicationMade.release();
    // Whatever way main() is left, the font database is made before the application object goes.
    const auto preparationEnded = qScopeGuard([&preparation] { preparation.wait(); });
    QApplication::setApplicationName(QStringLiteral("vornix"));
    QApplication::setOrganizationName(QStringLiteral("vornix"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vornix"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vornix"));
    applyLoggingDefaults();

    // One copy works on a data folder: it holds the folder's lock for its whole life. A launch while
    // it runs is that copy's: it takes the link (or just comes to the front) and this process ends,
    // without ever starting a second copy on the same data, also while the first is too busy to answer.
    const backend::DataPaths paths = backend::DataPaths::defaults();
    const backend::InstanceLock lock(paths.dataDir);
    if (lock.state() == backend::InstanceLock::State::HeldElsewhere) return handToRunningCopy(QApplication::arguments());
    if (lock.state() == backend::InstanceLock::State::Unavailable) {
        // No lock, no guard against a second copy on the same data: nothing starts. The folder's own
        // fault, when it has one, is the one to name.
        const std::optional<backend::DataFileProblem> folder = backend::DataFiles::check(paths);
        reportDataProblem(folder ? *folder : backend::DataFileProblem{lock.path(), lock.problem()});
        return 1;
    }
    if (const QString refused = DeepLinksPlugin::refusedLink(QApplication::arguments()); !refused.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(refused));

    // Our folders are the owner's alone, and every store opens sound, before anything uses them.
    // When something is wrong, nothing at all is changed, not even a right.
    if (auto problem = backend::DataFiles::check(paths); problem || (problem = unclean_end::checkAfterUncleanRun(paths))) {
        reportDataProblem(*problem);
        return 1;
    }
    backend::DataFiles::restrictAllToOwner(paths);
    // Removed only when the event loop ends normally (Quit, the last window closed, SIGTERM).
    auto mark = std::make_unique<backend::RunningMark>(paths);

    // From here on, SIGTERM and SIGINT end the program as Quit does.
    QuitOnSignals quitOnSignals(&app);
    AppDelegate delegate(app);
    MainWindow* window = delegate.loadMainInterface();
    if (!window->viewController()->isLoaded()) {
        std::fprintf(stderr, "%s\n", qPrintable(window->viewController()->loadError()));
        delete window;
        return 1;  // the mark goes with `mark`: nothing was opened
    }
    FirstFrameProbe::installIfAsked(window->viewController());
    ScriptedInput::installIfAsked();
    // The desktop entry that opens "vornix:" links with this program, kept up to date at every start;
    // written once the first screen is up, since nothing in it needs the entry, and off the UI thread
    // (its files are written with fsync).
    BackgroundWork background;
    afterFirstFrame(window->viewController(), [&background] {
        background.start([executable = QCoreApplication::applicationFilePath(),
                          folders = desktop_integration::UserFolders::fromEnvironment()] {
            const QString unregistered = desktop_integration::registerForUser(executable, folders);
            if (!unregistered.isEmpty())
                std::fprintf(stderr, "Vornix: links will not open the program: %s\n", qPrintable(unregistered));
        });
    });
    early_window::showBeforeTheApp(window, window->viewController());
    const int status = app.exec();
    background.wait();
    preparation.wait();
    mark.reset();
    std::exit(status);
}
