// The scripted support agent: answers a support message by its topic (Markdown), and greets the
// user who has just accepted the disclaimer.
#pragma once

#include <QString>

namespace backend::functions {

class SupportAgent {
public:
    static constexpr const char* kSenderId = "vornix_support";
    static QString reply(const QString& message);
};

}  // namespace backend::functions
