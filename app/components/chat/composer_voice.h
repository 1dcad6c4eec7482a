// The composer's voice modes: dictation into the field through SpeechService, and a live spoken
// conversation through GeminiLiveService. One per composer; it ends what it started when the composer
// closes, and nothing of a service reaches a closed composer.
#pragma once

#include "components/chat/dictation_text.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

class CustomChatBox;
namespace kit {
class TextController;
}

class ComposerVoice : public QObject {
    Q_OBJECT
public:
    ComposerVoice(CustomChatBox* box, kit::TextController* controller);
    ~ComposerVoice() override;

    // Starts or ends dictation (the microphone button, the pulsing microphone, a send while dictating).
    QCoro::Task<> toggleListening();
    // Starts or ends a live session (the live button, the live row's stop button).
    QCoro::Task<> toggleLive();

    // The language live answers are asked in, by the interface's language code ("English" for any
    // code outside the table), and the instruction that asks for it.
    static QString liveLanguageName(const QString& code);
    static QString liveInstruction(const QString& languageName);

private:
    void onResult(quint64 run, const QString& words);
    // Ends the dictation and the live session this composer started (its page went from view).
    void endUnseen();
    // Gives up the live session's callbacks (when this composer still holds them) and shows the input form.
    void releaseLive();
    QString localeTag() const;

    QPointer<CustomChatBox> _box;
    QPointer<kit::TextController> _controller;
    std::optional<DictationText> _dictation;
    quint64 _run = 0;
    quint64 _speechRun = 0;  // the SpeechService run this composer started, 0 when none
    bool _toggling = false;
    bool _liveOwner = false;  // the live session's callbacks are this composer's
};
