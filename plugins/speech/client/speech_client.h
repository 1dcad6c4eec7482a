// Application side of the speech recognition with partial results service.
#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace plugins::speech {

// The channel the application calls the host on.
engine::MethodChannel channel();

class SpeechRecognizer {
public:
    static QCoro::Task<bool> initialize();
    static QCoro::Task<QStringList> locales();
    // One run: onResult gets the whole text so far and whether it is the final one; onError the
    // code and message of a failure that ended the run; onDone the end of the run.
    [[nodiscard]] static engine::EventSubscription listen(
        const QString& localeId, std::function<void(const QString& words, bool final)> onResult,
        std::function<void(const QString& code, const QString& message)> onError, std::function<void()> onDone);
    // Ends the run; returns once its final result has been delivered.
    static QCoro::Task<> stop();
};

}  // namespace plugins::speech
