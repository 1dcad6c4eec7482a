/*
 * Answers the microphone and speech permission questions. The microphone one asks the plugin's
 * channel, and both answer true when they cannot tell.
 */
#include "app/services/app_permission_service.h"

#include "app/services/service_unavailable.h"
#include "kit/async/error.h"
#include "plugins/microphone/client/microphone_client.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcPermission, "vornix.permission")
}  // namespace

QCoro::Task<bool> AppPermissionService::requestMicrophone() {
    try {
        requireHost("the microphone is not connected");
        const QVariant answer = co_await plugins::microphone::channel().invoke(u"hasPermission"_s);
        // An answer that is not a bool, such as null or a string, is treated as a failure and
        // logged like any other.
        if (answer.typeId() != QMetaType::Bool) throw std::runtime_error("the microphone gave no answer");
        co_return answer.toBool();
    } catch (...) {
        qCDebug(lcPermission).noquote() << u"AppPermissionService.requestMicrophone: "_s + kit::Error::current().text();
    }
    // This is reached only after a caught failure, which has already been logged.
    co_return true;
}

// Always true, without asking anything.
QCoro::Task<bool> AppPermissionService::requestSpeech() { co_return true; }
