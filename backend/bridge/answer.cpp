/*
 * Turns the outcome of backend work into one answer on a method call: answerNow runs plain work at
 * once, answerAsync awaits a coroutine, and both map errors the same way.
 */
#include "backend/bridge/answer.h"

#include "backend/common/service_error.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBridge, "vornix.bridge")

namespace backend::bridge {
namespace {
// result and work are taken by value, so the coroutine's frame holds its own copies while it
// awaits.
QCoro::Task<> run(engine::MethodResult result, std::function<QCoro::Task<QVariant>()> work) {
    try {
        const QVariant value = co_await work();
        result.success(value);
    } catch (const ServiceError& e) {
        result.error(e.code, e.message, e.details);
    } catch (const std::exception& e) {
        // The text is logged here only; the caller sees the generic message.
        qCWarning(lcBridge).noquote() << "Bridge: unexpected failure:" << e.what();
        result.error(u"internal"_s, u"An internal error occurred."_s);
    }
}
}  // namespace

void answerAsync(engine::MethodResult result, std::function<QCoro::Task<QVariant>()> work) {
    run(std::move(result), std::move(work));
}

void answerNow(const engine::MethodResult& result, const std::function<QVariant()>& work) {
    try {
        result.success(work());
    } catch (const ServiceError& e) {
        result.error(e.code, e.message, e.details);
    } catch (const std::exception& e) {
        qCWarning(lcBridge).noquote() << "Bridge: unexpected failure:" << e.what();
        result.error(u"internal"_s, u"An internal error occurred."_s);
    }
}

}  // namespace backend::bridge
