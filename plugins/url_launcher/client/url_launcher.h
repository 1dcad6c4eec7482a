// The application's way to open links and mail in the user's default applications.
#pragma once

#include <QCoroTask>
#include <QString>

namespace plugins::url_launcher {

class UrlLauncher {
public:
    // True for a link the host would open (http, https with a host, mailto).
    static QCoro::Task<bool> canLaunch(QString url);
    // Opens the link in its default application. A refused or failed link throws
    // engine::PlatformException ("refused-scheme", "invalid-url", "launch-failed").
    static QCoro::Task<> launch(QString url);
};

}  // namespace plugins::url_launcher
