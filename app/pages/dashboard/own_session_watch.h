// Follows this device's own sign-in session while the signed-in area is shown: once the session is
// ended (from another device, or by "log out of all devices"), the device signs out and the sign-in
// start opens.
#pragma once

#include "kit/async/subscription.h"

#include <QObject>
#include <QPointer>

class QWidget;

class OwnSessionWatch : public QObject {
    Q_OBJECT
public:
    // Starts following at once, for as long as context lives; context's router opens "/auth".
    explicit OwnSessionWatch(QWidget* context);

    bool isFollowing() const { return _following; }

private:
    void ended();

    QPointer<QWidget> _context;
    kit::Subscription _sub;
    bool _following = false;
    bool _done = false;
};
