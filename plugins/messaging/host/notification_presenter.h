// How the messaging bridge meets the desktop: whether the application's window is in front, and a
// desktop notification for a message that arrives while it is not.
#pragma once

#include <QString>

#include <functional>

namespace plugins::messaging {

class NotificationPresenter {
public:
    virtual ~NotificationPresenter() = default;
    virtual bool isAppActive() const = 0;
    // Shows a notification; onClicked runs when the user clicks it.
    virtual void show(const QString& title, const QString& body, std::function<void()> onClicked) = 0;
    // Brings the application's window to the front (after a click).
    virtual void raiseApp() = 0;
};

}  // namespace plugins::messaging
