#include "components/chat/composer_voice.h"

#include "app/services/speech_service.h"
#include "app/services/toast_service.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/custom_chat_box.h"
#include "kit/async/alive.h"
#include "kit/async/task.h"
#include "kit/widgets/text_controller.h"
#include "l10n/app_localizations.h"

using namespace Qt::StringLiterals;

ComposerVoice::ComposerVoice(CustomChatBox* box, kit::TextController* controller)
    : QObject(box), _box(box), _controller(controller) {
    box->setVoiceHandlers([this] { kit::detach(toggleListening()); }, {});
}

ComposerVoice::~ComposerVoice() {
    // A closing composer ends only a dictation it started (not one a newer composer started since),
    // and clears the callback it set.
    SpeechService& speech = SpeechService::instance();
    if (_dictation && _speechRun != 0 && speech.currentRun() == _speechRun) {
        speech.onError = nullptr;
        kit::detach(speech.stopListening());
    }
}

QString ComposerVoice::localeTag() const {
    const AppLocalizations* table = _box ? AppLocalizations::of(_box) : nullptr;
    if (!table) return u"en-US"_s;
    return QString(table->localeName()).replace(u'_', u'-');
}

QCoro::Task<> ComposerVoice::toggleListening() {
    if (_toggling || !_box) co_return;
    _toggling = true;
    QPointer<ComposerVoice> self(this);
    SpeechService& speech = SpeechService::instance();
    const QString locale = localeTag();
    if (_box->isDictating()) {
        speech.onError = nullptr;
        _dictation.reset();
        ++_run;
        co_await speech.stopListening();
        if (!self) co_return;
        _toggling = false;
        if (_box) _box->setDictating(false);
        co_return;
    }
    const bool ok = co_await speech.initialize();
    if (!self) co_return;
    _toggling = false;
    if (!_box) co_return;
    if (!ok) {
        ToastService::show(_box, u"Speech recognition is not available or permission was denied."_s, std::nullopt,
                           ToastType::error);
        co_return;
    }
    speech.onError = [self](const SpeechRecognitionError& error) {
        if (!self || !self->_box || !self->_box->isDictating()) return;
        // The text recognised so far stays in the field.
        self->_dictation.reset();
        ++self->_run;
        self->_box->setDictating(false);
        ToastService::show(self->_box, u"Speech recognition error: "_s + error.errorMsg, std::nullopt, ToastType::error);
    };
    _dictation.emplace(_controller ? _controller->text() : QString());
    _box->setDictating(true);
    const quint64 run = ++_run;
    _speechRun = 0;
    // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
    std::function<void(const QString&)> onWords = [self, run](const QString& words) {
        if (self) self->onResult(run, words);
    };
    const bool started = co_await speech.startListening(locale, onWords);
    if (self && started && run == _run) _speechRun = speech.currentRun();
}

void ComposerVoice::onResult(quint64 run, const QString& words) {
    // A result after the dictation ended (or of an older run) is ignored.
    if (run != _run || !_dictation || !_box || !_box->isDictating() || !_controller) return;
    const QString text = _dictation->apply(_controller->text(), words);
    _controller->setText(text);
    _box->textField()->moveCursor(QTextCursor::End);
}
