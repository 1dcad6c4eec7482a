#include "host/main_window.h"

#include "engine/view_controller.h"
#include "host/menu_texts.h"
#include "host/register_generated_plugins.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QScreen>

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
}
