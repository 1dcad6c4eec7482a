// The automatic support agent: answers a support message at once from a fixed set of texts chosen by
// its topic (Markdown), and greets the user who has just accepted the disclaimer. It runs in this
// process; no message leaves the machine, so its texts never promise a person's answer.
#pragma once

#include <QString>

namespace backend::functions {

class SupportAgent {
public:
    static constexpr const char* kSenderId = "vornix_support";
    static QString reply(const QString& message);
};

}  // namespace backend::functions
