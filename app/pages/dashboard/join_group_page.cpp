/*
 * Shows a spinner and, one event-loop turn after it is built, runs join. Join waits up to about
 * three seconds (300 tries of 10 ms) for the sign-in state to finish loading, signs in as a guest
 * if nobody is signed in, then asks GroupChatService to join with the code and the owner id. A
 * returned id opens the group's thread. An empty id, or any thrown error, shows the refusal toast
 * and goes to "/app". After each wait, join stops if the page is gone.
 */
#include "app/pages/dashboard/join_group_page.h"

#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/group_chat_service.h"
#include "app/services/signed_in_user.h"
#include "app/services/toast_service.h"
#include "app/utils/invite_links.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/widgets/progress_ring.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcJoinGroup, "vornix.join_group")

JoinGroupPage::JoinGroupPage(QString code, QString ownerId, QWidget* parent)
    : QWidget(parent), _code(std::move(code)), _ownerId(std::move(ownerId)) {
    setObjectName(u"JoinGroupPage"_s);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new kit::ProgressRing(24, 2), 0, Qt::AlignCenter);
    // Joining starts once the page is in the router's hands, so it can navigate away.
    QTimer::singleShot(0, this, [this] { kit::detach(join()); });
}

QCoro::Task<> JoinGroupPage::join() {
    auto alive = kit::alive(this);
    // The sign-in state may still be on its way at a cold start.
    for (int i = 0; i < 300 && authStateProvider().value().isLoading(); ++i) {
        co_await kit::delay(10);
        if (!alive) co_return;
    }
    QString id;
    try {
        if (signedInUserId().isEmpty()) co_await AuthService::anonymousAuth();
        if (!alive) co_return;
        id = co_await GroupChatService::join(_code, _ownerId);
    } catch (...) {
        // A failure leaves id empty, so it ends in the refusal branch below.
        qCDebug(lcJoinGroup).noquote() << "Join group: refused: " + kit::Error::current().text();
    }
    if (!alive) co_return;
    kit::Router* router = kit::Router::of(this);
    if (id.isEmpty()) {
        ToastService::show(this, QString::fromLatin1(kRefusedText), std::nullopt, ToastType::error);
        if (router) router->go(u"/app"_s);
        co_return;
    }
    if (router) router->go(groupThreadLocation(id, _ownerId));
}
