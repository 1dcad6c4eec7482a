// Push messaging: permission, foreground banners, taps on notifications, token and topics.
#pragma once

#include <QCoroTask>

class FCMService {
public:
    static QCoro::Task<> initialize();
};
