// The desktop's presenter: the window's activity from the application state and the hosted view,
// notifications through the system tray when it shows messages, else the corner card.
#pragma once

#include "plugins/messaging/host/notification_presenter.h"

#include <QPointer>
#include <QWidget>

class QSystemTrayIcon;

namespace plugins::messaging {

class DesktopNotifier : public NotificationPresenter {
public:
    explicit DesktopNotifier(QWidget* view);
    ~DesktopNotifier() override;
    bool isAppActive() const override;
    void show(const QString& title, const QString& body, std::function<void()> onClicked) override;
    void raiseApp() override;

private:
    QPointer<QWidget> _view;
    QSystemTrayIcon* _tray = nullptr;
    std::function<void()> _pendingClick;
};

}  // namespace plugins::messaging
