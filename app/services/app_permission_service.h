// Whether the microphone and speech recognition may be used.
#pragma once

#include <QCoroTask>

class AppPermissionService {
public:
    // Asks the recorder whether recording is permitted (the user is asked the first time). When the
    // question itself fails, true: the recorder then reports its own failure when it starts.
    static QCoro::Task<bool> requestMicrophone();
    // Speech recognition asks for itself when it starts.
    static QCoro::Task<bool> requestSpeech();
};
