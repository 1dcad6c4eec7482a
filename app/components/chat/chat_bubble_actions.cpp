#include "components/chat/chat_bubble_actions.h"

#include "app/services/toast_service.h"
#include "components/chat/chat_session.h"
#include "kit/async/error.h"
#include "plugins/clipboard/client/clipboard.h"

#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcBubbleActions, "vornix.bubble")

namespace chat_bubble_actions {

QCoro::Task<> setMark(Chat message, bool like, bool on) {
    Q_UNUSED(message);
    Q_UNUSED(like);
    Q_UNUSED(on);
    // Marks are written by the conversation service.
    throw kit::ErrorException(kit::Error{u"unavailable"_s, u"The conversation service is not available"_s});
    co_return;
}

QCoro::Task<> copyText(QString text) { co_await plugins::clipboard::Clipboard::setText(text); }

QCoro::Task<GoogleExport> exportToGoogle(QString text, bool gmail) {
    Q_UNUSED(text);
    Q_UNUSED(gmail);
    GoogleExport result;
    result.outcome = GoogleExport::Outcome::Failed;
    result.reason = u"No Google account is signed in on this device."_s;
    co_return result;
}

QCoro::Task<> shareFile(QString path, QString subject) {
    Q_UNUSED(subject);
    throw kit::ErrorException(kit::Error{u"unavailable"_s, u"The share sheet is not available; the file is at "_s + path});
    co_return;
}

}  // namespace chat_bubble_actions
