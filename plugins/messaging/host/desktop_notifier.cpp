/*
 * Decides whether the application counts as in front and shows desktop notifications for a
 * NotificationPresenter user. A notification goes to a system tray balloon when the desktop has a
 * tray that shows messages, otherwise to a self-closing NotificationPopup card. The tray icon is
 * created on first use and keeps only the click callback of the latest message.
 */
#include "plugins/messaging/host/desktop_notifier.h"

#include "plugins/messaging/host/notification_popup.h"

#include <QApplication>
#include <QSystemTrayIcon>

namespace plugins::messaging {

DesktopNotifier::DesktopNotifier(QWidget* view) : _view(view) {}

// The tray icon has no Qt parent, so this destructor is what frees it.
DesktopNotifier::~DesktopNotifier() { delete _tray; }

bool DesktopNotifier::isAppActive() const {
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return false;
    // With no hosted view, or once the view is gone, the application state alone decides.
    return !_view || (_view->window()->isVisible() && _view->window()->isActiveWindow());
}

void DesktopNotifier::show(const QString& title, const QString& body, std::function<void()> onClicked) {
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        if (!_tray) {
            _tray = new QSystemTrayIcon(QApplication::windowIcon());
            // The tray reports only that a message was clicked, not which one, so the lambda runs
            // the single stored callback. std::exchange clears it first, so a second click on the
            // same balloon does nothing.
            QObject::connect(_tray, &QSystemTrayIcon::messageClicked, _tray, [this] {
                if (auto click = std::exchange(_pendingClick, nullptr)) click();
            });
            _tray->show();
        }
        // A newer notification replaces the callback of any earlier one still showing.
        _pendingClick = std::move(onClicked);
        _tray->showMessage(title, body, QSystemTrayIcon::Information, NotificationPopup::kShowMs);
        return;
    }
    (new NotificationPopup(title, body, std::move(onClicked)))->present();
}

void DesktopNotifier::raiseApp() {
    if (!_view) return;
    QWidget* window = _view->window();
    window->showNormal();
    window->raise();
    window->activateWindow();
}

}  // namespace plugins::messaging
