// The process entry of the desktop host.
#include "backend/runtime/data_files.h"
#include "engine/view_controller.h"
#include "host/app_delegate.h"
#include "host/desktop_integration.h"
#include "host/logging_defaults.h"
#include "host/main_window.h"
#include "plugins/deep_links/host/deep_links_plugin.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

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
    if (const auto problem = backend::DataFiles::prepare(backend::DataPaths::defaults())) {
        reportDataProblem(*problem);
        return 1;
    }

    // The desktop entry that opens "vornix:" links with this program, kept up to date at every start.
    const QString unregistered = desktop_integration::registerForUser(
        QCoreApplication::applicationFilePath(), desktop_integration::UserFolders::fromEnvironment());
    if (!unregistered.isEmpty()) std::fprintf(stderr, "Vornix: links will not open the program: %s\n", qPrintable(unregistered));

    AppDelegate delegate(app);
    MainWindow* window = delegate.loadMainInterface();
    if (!window->viewController()->isLoaded()) {
        std::fprintf(stderr, "%s\n", qPrintable(window->viewController()->loadError()));
        delete window;
        return 1;
    }
    window->show();
    std::exit(app.exec());
}
