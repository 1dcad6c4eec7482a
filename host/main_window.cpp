#include "host/main_window.h"

#include "engine/view_controller.h"
#include "host/menu_texts.h"
#include "host/register_generated_plugins.h"
#include "server/client/remote_link.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QScreen>
#include <QStatusBar>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), _ui(new Ui::MainWindow) {
    _ui->setupUi(this);
    connect(_ui->actionQuit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
}

MainWindow::~MainWindow() { delete _ui; }

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kInterfaceLanguage)
        retranslateMenu();
    return QMainWindow::event(event);
}

void MainWindow::retranslateMenu() {
    const MenuTexts texts = menuTextsFor(property(kInterfaceLanguage).toString());
    _ui->menuFile->setTitle(texts.file);
    _ui->actionQuit->setText(texts.quit);
}

void MainWindow::awakeFromNib(const QStringList& candidates) {
    // 1. The view controller finds the engine and the application library.
    _viewController = candidates.isEmpty() ? new engine::ViewController(this)
                                           : new engine::ViewController(candidates, this);
    // 2. The frame as the interface file (or a restored session) left it.
    const QPoint origin = geometry().topLeft();
    // 3. The application's view becomes the window's content.
    setCentralWidget(_viewController);
    // 4. Starting size at the same origin, then redisplay.
    setGeometry(QRect(origin, kStartSize));
    update();
    // 5. Limits.
    setMinimumSize(kMinimumSize);
    // 6. Centred on its screen.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // 7. The bridges, with the view controller as registry.
    RegisterGeneratedPlugins(_viewController);
    // 8. With a server, the window says when it cannot be reached.
    if (auto* link = _viewController->findChild<server::RemoteLink*>(QString::fromLatin1(kServerLinkName)))
        connect(link, &server::RemoteLink::stateChanged, this, [this, link](server::RemoteLink::State state) {
            showServerState(state, link->lastProblem());
        });
}

void MainWindow::showServerState(server::RemoteLink::State state, const QString& problem) {
    if (state == server::RemoteLink::State::Connected) {
        if (_serverStatus) _serverStatus->clearMessage();
        if (_serverStatus) _serverStatus->hide();
        return;
    }
    if (!_serverStatus) _serverStatus = statusBar();
    const QString text = state == server::RemoteLink::State::Away
                             ? tr("The server cannot be reached; changes are not saved until it is back. Reconnecting…")
                             : tr("Connecting to the server…");
    _serverStatus->showMessage(problem.isEmpty() ? text : text + u' ' + problem);
    _serverStatus->show();
}
