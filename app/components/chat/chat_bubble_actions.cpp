/*
 * Wraps the services behind a chat bubble's actions as coroutines: setting a like or dislike,
 * copying text, exporting to Google Docs or a Gmail draft, and handing a file to the share sheet.
 * The calls share no state and can run in any order. setMark passes its failure on to the awaiting
 * caller, while exportToGoogle turns every failure into a result value instead.
 */
#include "components/chat/chat_bubble_actions.h"

#include "app/services/toast_service.h"
#include "components/chat/chat_session.h"
#include "kit/async/error.h"
#include "plugins/clipboard/client/clipboard.h"
#include "plugins/share_sheet/client/share_sheet.h"
#include "components/chat/open_url.h"
#include "services/auth_service.h"
#include "services/chat_service.h"
#include "services/function_service.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBubbleActions, "vornix.bubble")

namespace chat_bubble_actions {

// The uid and both ids are read before any await; a missing id or thread id is passed on as an
// empty string rather than stopping the call.
QCoro::Task<> setMark(Chat message, QString owner, bool like, bool on) {
    const QString uid = signedInUid();
    const QString chatId = message.id.value_or(QString());
    const QString threadId = message.threadId.value_or(QString());
    try {
        if (like) co_await ChatService::toggleLike(chatId, on, threadId, uid, std::nullopt, owner);
        else co_await ChatService::toggleDislike(chatId, on, threadId, uid, std::nullopt, std::nullopt, owner);
    } catch (...) {
        // The failure is logged here and then rethrown, so whoever awaits setMark still sees it.
        qCDebug(lcBubbleActions).noquote() << u"Failed to update feedback: "_s + kit::Error::current().text();
        throw;
    }
}

QCoro::Task<> copyText(QString text) { co_await plugins::clipboard::Clipboard::setText(text); }

QCoro::Task<GoogleExport> exportToGoogle(QString text, bool gmail) {
    GoogleExport result;
    try {
        const std::optional<QString> token = co_await AuthService::getGoogleAccessToken();
        // An absent or empty token ends the export early; outcome keeps its default, Failed, and
        // reason is set for the user.
        if (!token || token->isEmpty()) {
            result.reason = u"No Google account is signed in on this device."_s;
            co_return result;
        }
        const QVariantMap payload{{u"text"_s, text}, {u"accessToken"_s, *token}};
        const auto answer = co_await FunctionService::callFunction(gmail ? u"draftInGmail"_s : u"exportToDocs"_s, payload);
        const QVariantMap data = answer.data.toMap();
        // Only a map whose success entry equals true counts as success; anything else is Refused
        // and gets no reason.
        if (answer.data.typeId() != QMetaType::QVariantMap || data.value(u"success"_s) != QVariant(true)) {
            result.outcome = GoogleExport::Outcome::Refused;
            co_return result;
        }
        result.outcome = GoogleExport::Outcome::Opened;
        // Gmail always opens the inbox address. Docs uses the returned docUrl; an empty docUrl
        // still reports Opened but opens nothing.
        result.url = gmail ? u"https://mail.google.com/mail/"_s : data.value(u"docUrl"_s).toString();
        if (!result.url.isEmpty()) openUrl(result.url);
    } catch (...) {
        // Any exception, including one from the token lookup, becomes Failed, with the error's
        // text as the reason.
        result.outcome = GoogleExport::Outcome::Failed;
        result.reason = kit::Error::current().text();
        qCDebug(lcBubbleActions).noquote() << u"Google export failed: "_s + result.reason;
    }
    co_return result;
}

QCoro::Task<QString> shareFile(QString path, QString subject) {
    plugins::share_sheet::ShareContent content;
    content.subject = subject;
    content.text = subject;
    content.paths = {path};
    co_return co_await plugins::share_sheet::ShareSheet::share(content);
}

}  // namespace chat_bubble_actions
