// Links addressed to the application (its "vornix" scheme and web links on the product's web host), at
// cold start and while it runs, turned into router locations. A link only ever navigates: it can fill
// the composer of a conversation but never send a message or upload a file on the user's behalf.
#pragma once

#include <QCoroTask>
#include <QString>

namespace kit {
class Router;
}

class DeepLinkService {
public:
    // Routes the link the application was started with, then every later link. A second call while
    // initialised does nothing.
    static QCoro::Task<> initialize(kit::Router& router);
    // Stops listening; a later initialize starts afresh.
    static void dispose();
};
