// Short completions from the small generative model, used by the composer's suggestions while the
// user types.
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class AIService {
public:
    static constexpr const char16_t* kModel = u"gemini-3.1-flash-lite";

    // One request with the prompt as the single user content, on the Google AI backend. Answers the
    // model's text, or none when the answer carries no text. A failed request reaches the caller
    // unchanged.
    static QCoro::Task<std::optional<QString>> getSuggestions(QString prompt);
};
