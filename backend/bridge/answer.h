// Answering a method call from backend work: a ServiceError becomes the call's error with its code,
// message and details; anything else becomes "internal" (its text stays in the host, not the answer).
#pragma once

#include "engine/method_channel.h"

#include <QCoroTask>

#include <functional>

namespace backend::bridge {

// Runs `work` (a coroutine) and answers `result` when it finishes.
void answerAsync(engine::MethodResult result, std::function<QCoro::Task<QVariant>()> work);
// Runs `work` now and answers at once.
void answerNow(const engine::MethodResult& result, const std::function<QVariant()>& work);

}  // namespace backend::bridge
