#include "components/chat/composer_voice.h"

#include "app/services/gemini_live_service.h"
#include "app/services/speech_service.h"
#include "app/services/toast_service.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/custom_chat_box.h"
#include "kit/async/alive.h"
#include "kit/async/task.h"
#include "kit/router/shown_watch.h"
#include "kit/widgets/text_controller.h"
#include "l10n/app_localizations.h"

#include <QHash>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcComposerVoice, "vornix.composer")
}  // namespace

namespace {
// The composer whose callbacks the live session calls now; one session serves one composer at a time.
QPointer<ComposerVoice>& liveOwner() {
    static QPointer<ComposerVoice> owner;
    return owner;
}
}  // namespace

ComposerVoice::ComposerVoice(CustomChatBox* box, kit::TextController* controller)
    : QObject(box), _box(box), _controller(controller) {
    box->setVoiceHandlers([this] { kit::detach(toggleListening()); }, [this] { kit::detach(toggleLive()); });
    // The microphone is never open with nothing on screen saying so: when the composer's page is covered
    // or left (or the composer itself goes from view), what it started ends.
    new kit::ShownWatch(box, [this](bool shown) {
        if (!shown) endUnseen();
    });
}

void ComposerVoice::endUnseen() {
    if (_dictation && _box && _box->isDictating()) kit::detach(toggleListening());
    if (_liveOwner) {
        releaseLive();
        kit::detach(GeminiLiveService::instance().disconnect());
    }
}

void ComposerVoice::releaseLive() {
    // The session's callbacks go first, so nothing of it reaches this composer any more.
    GeminiLiveService& live = GeminiLiveService::instance();
    if (liveOwner() == this) {
        live.onConnectionChanged = nullptr;
        live.onTalkingChanged = nullptr;
        live.onTranscript = nullptr;
        live.onError = nullptr;
        liveOwner() = nullptr;
    }
    _liveOwner = false;
    if (_box) _box->setLive(false);
}

ComposerVoice::~ComposerVoice() {
    // A closing composer ends only a dictation it started (not one a newer composer started since),
    // and clears the callback it set.
    SpeechService& speech = SpeechService::instance();
    if (_dictation && _speechRun != 0 && speech.currentRun() == _speechRun) {
        speech.onError = nullptr;
        kit::detach(speech.stopListening());
    }
    // And a live session it started: its callbacks go first, so nothing reaches this composer.
    if (_liveOwner && liveOwner() == this) {
        GeminiLiveService& live = GeminiLiveService::instance();
        live.onConnectionChanged = nullptr;
        live.onTalkingChanged = nullptr;
        live.onTranscript = nullptr;
        live.onError = nullptr;
        liveOwner() = nullptr;
        kit::detach(live.disconnect());
    }
}

QString ComposerVoice::liveLanguageName(const QString& code) {
    static const QHash<QString, QString> names{
        {u"en"_s, u"English"_s},    {u"fr"_s, u"French"_s},          {u"es"_s, u"Spanish"_s},
        {u"pt"_s, u"Portuguese"_s}, {u"sw"_s, u"Swahili"_s},         {u"yo"_s, u"Yoruba"_s},
        {u"ig"_s, u"Igbo"_s},       {u"ha"_s, u"Hausa"_s},           {u"ar"_s, u"Arabic"_s},
        {u"de"_s, u"German"_s},     {u"it"_s, u"Italian"_s},         {u"ja"_s, u"Japanese"_s},
        {u"nl"_s, u"Dutch"_s},      {u"ru"_s, u"Russian"_s},         {u"zh"_s, u"Chinese"_s},
        {u"hi"_s, u"Hindi"_s},      {u"ht"_s, u"Haitian Creole"_s},  {u"jam"_s, u"Jamaican Patois"_s},
        {u"pcm"_s, u"Nigerian Pidgin"_s}};
    return names.value(code, u"English"_s);
}

QString ComposerVoice::liveInstruction(const QString& languageName) {
    return u"You are Vornix, a vibrant and creative AI assistant. Reply in "_s + languageName +
           u". Adopt an energetic Afro-Caribbean accent when in English."_s;
}

QCoro::Task<> ComposerVoice::toggleLive() {
    if (!_box) co_return;
    QPointer<ComposerVoice> self(this);
    GeminiLiveService& live = GeminiLiveService::instance();
    if (_box->isLive()) {
        QCoro::Task<> end = live.disconnect();
        co_await end;
        if (self) releaseLive();
        co_return;
    }
    // Another composer's session (still open on a page that is going) is this one's now: that composer
    // goes back to its input form.
    if (ComposerVoice* previous = liveOwner(); previous && previous != this) previous->releaseLive();
    _box->setLive(true);  // at once, before the session opens
    _liveOwner = true;
    liveOwner() = this;
    live.onConnectionChanged = [self](bool connected) {
        if (self && self->_box) self->_box->setLive(connected);
    };
    live.onTalkingChanged = [self](bool talking) {
        if (self && self->_box) self->_box->setAssistantSpeaking(talking);
    };
    live.onTranscript = [](const QString& text) {
        qCDebug(lcComposerVoice).noquote() << "Live transcript of" << text.size() << "characters";
    };
    live.onError = [self](const QString& message) {
        if (self && self->_box) ToastService::show(self->_box, message, std::nullopt, ToastType::error);
    };
    const AppLocalizations* table = AppLocalizations::of(_box);
    const QString code = table ? QString(table->localeName()).section(u'_', 0, 0) : u"en"_s;
    const QString instruction = liveInstruction(liveLanguageName(code));
    const std::optional<QString> intent = _box->selectedIntent();
    QCoro::Task<GeminiLiveService::ConnectFailure> open = live.connect(intent, instruction);
    const GeminiLiveService::ConnectFailure failure = co_await open;
    if (!self || !_box || !failure) co_return;
    // The session did not open: back to the input form, saying why.
    _box->setLive(false);
    ToastService::show(_box, *failure, std::nullopt, ToastType::error);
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
