// Follows this device's own sign-in session while the signed-in area is shown: once the session is
// ended (from another device, or by "log out of all devices"), the device signs out and the sign-in
// start opens. While the area is covered (the sign-in pages pushed over it) it follows nothing: a
// sign-in there ends the session it followed on purpose. Shown again, it follows whoever is signed in
// then.
#pragma once

#include "kit/async/subscription.h"

#include <QObject>
#include <QPointer>

class QWidget;

class OwnSessionWatch : public QObject {
    Q_OBJECT
public:
    // Follows for as long as context lives and is shown; context's router opens "/auth".
    explicit OwnSessionWatch(QWidget* context);

    bool isFollowing() const { return _following; }

private:
    void follow();
    void stop();
    void ended(const QString& uid, const QString& session);

    QPointer<QWidget> _context;
    kit::Subscription _sub;
    QString _uid;       // whose session is followed
    QString _session;   // and which
    quint64 _run = 0;   // each follow and stop; a follow still reading the stored session gives up
    bool _following = false;
    bool _done = false;
};
