/*
 * Wraps a task in a coroutine that awaits it and passes any exception, read as an Error, to the
 * optional handler.
 */
#include "kit/async/task.h"

namespace kit {
namespace {
QCoro::Task<> run(QCoro::Task<> task, std::function<void(const Error&)> onError) {
    try {
        co_await std::move(task);
    } catch (...) {
        if (onError) onError(Error::current());
    }
}
}  // namespace

void detach(QCoro::Task<> task, std::function<void(const Error&)> onError) {
    run(std::move(task), std::move(onError));
}

}  // namespace kit
