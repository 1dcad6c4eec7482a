// The main window: its frame, menu bar and title come from main_window.ui; on waking it hosts the
// application's view, takes its starting size and limits, and registers the bridges.
#pragma once

#include "server/client/remote_link.h"

#include <QMainWindow>
#include <QSize>

class QStatusBar;

namespace engine {
class ViewController;
}
namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kStartSize{1024, 900};
    static constexpr QSize kMinimumSize{450, 600};
    // The window's property through which the application names its interface language ("fr",
    // "en_GB"); the window's own menu is written in it.
    static constexpr const char* kInterfaceLanguage = "interfaceLanguage";

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Wakes the window. `candidates` overrides where the application library is looked for (tests).
    void awakeFromNib(const QStringList& candidates = {});
    engine::ViewController* viewController() const { return _viewController; }

    // What the window shows of the connection to a server (nothing while it is up).
    void showServerState(server::RemoteLink::State state, const QString& problem);

protected:
    bool event(QEvent* event) override;

private:
    void retranslateMenu();

    Ui::MainWindow* _ui;
    QStatusBar* _serverStatus = nullptr;
    engine::ViewController* _viewController = nullptr;
};
