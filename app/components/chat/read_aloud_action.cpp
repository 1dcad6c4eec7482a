/*
 * Installs the bubble hooks for read-aloud and maps the service's shared state to a number for
 * each chat. Starting, pausing and resuming are fired and detached. Bubbles learn of changes only
 * through one connection to the service's changed signal, which is made on the first install.
 */
#include "components/chat/read_aloud_action.h"

#include "app/services/read_aloud_service.h"
#include "app/services/toast_service.h"
#include "components/chat/chat_bubble.h"
#include "components/chat/chat_texts.h"
#include "kit/async/task.h"
#include "l10n/app_localizations.h"

#include <QPointer>

using namespace Qt::StringLiterals;

int ReadAloudAction::readingState(const QString& chatId) {
    const ReadAloudService& s = ReadAloudService::instance();
    // Any message other than the one the service is on reads as 0, whatever the service is doing.
    if (!s.currentChatId() || *s.currentChatId() != chatId) return 0;
    // Generating is checked before paused and playing, so it wins when several flags are set.
    if (s.isGenerating()) return 1;
    if (s.isPaused()) return 3;
    return s.isPlaying() ? 2 : 0;
}

void ReadAloudAction::install() {
    ChatBubble::Hooks& hooks = ChatBubble::hooks();
    hooks.readAloud = [](QWidget* context, const Chat& message, const QString& text) {
        const AppLocalizations* table = AppLocalizations::of(context);
        const QString locale = table ? table->localeName() : u"en"_s;
        // The error callback may run after the bubble is gone, and the QPointer lets it skip the
        // toast in that case.
        QPointer<QWidget> where = context;
        kit::detach(ReadAloudService::instance().handleReadAloud(
            message.audioUrls, message.id.value_or(QString()), locale,
            [where] {
                if (where)
                    ToastService::show(where, chatText(where, u"audio_generation_error"), std::nullopt, ToastType::error);
            },
            {}, text, message.threadId.value_or(QString())));
    };
    hooks.readingState = &ReadAloudAction::readingState;
    hooks.togglePause = [](const QString& chatId) {
        ReadAloudService& s = ReadAloudService::instance();
        // The optional is compared with the id, so when the service has no current chat this never
        // matches and nothing is toggled.
        if (s.currentChatId() != chatId) return;
        kit::detach(s.isPaused() ? s.resume() : s.pause());
    };
    // install may run more than once. The hooks are reassigned each time, but the signal is
    // connected only once, so a bubble is not notified twice for one change.
    static bool connected = false;
    if (connected) return;
    connected = true;
    auto previous = std::make_shared<QString>();
    QObject::connect(&ReadAloudService::instance(), &ReadAloudService::changed, &ReadAloudService::instance(),
                     [previous] {
                         const QString now = ReadAloudService::instance().currentChatId().value_or(QString());
                         // When the reading moves to another message, the bubbles of both the old
                         // and the new message refresh; otherwise only the current one does.
                         if (*previous != now) ChatBubble::readingChangedFor(*previous);
                         ChatBubble::readingChangedFor(now);
                         *previous = now;
                     });
}
