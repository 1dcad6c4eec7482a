// Links addressed to the application, at start and while it runs, turned into router locations.
#pragma once

#include <QCoroTask>

namespace kit {
class Router;
}

class DeepLinkService {
public:
    static QCoro::Task<> initialize(kit::Router& router);
    static void dispose();
};
