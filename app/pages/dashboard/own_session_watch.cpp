#include "app/pages/dashboard/own_session_watch.h"

#include "app/services/auth_service.h"
#include "app/services/live_query.h"
#include "app/utils/app_links.h"
#include "kit/async/alive.h"
#include "kit/async/task.h"
#include "kit/router/router.h"
#include "kit/router/shown_watch.h"

#include <QWidget>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

OwnSessionWatch::OwnSessionWatch(QWidget* context) : QObject(context), _context(context) {
    auto* shown = new kit::ShownWatch(context, [this](bool isShown) {
        if (isShown) follow();
        else stop();
    });
    // A page still being built is not on screen yet: it starts following when it is shown.
    if (shown->isShown() || !context->isVisible()) follow();
}

void OwnSessionWatch::stop() {
    ++_run;
    _sub.cancel();
    _following = false;
}

void OwnSessionWatch::follow() {
    if (_done) return;
    const quint64 run = ++_run;
    kit::detach([](OwnSessionWatch* watch, quint64 run) -> QCoro::Task<> {
        auto alive = kit::alive(watch);
        const std::optional<plugins::auth::User> user = AuthService::getUser();
        if (!user) co_return;
        const std::optional<QString> session = co_await AuthService::storedSessionId();
        if (!alive || run != watch->_run || !session || !isUsableDocumentId(*session)) co_return;
        // The same session of the same user: it is already followed.
        if (watch->_following && watch->_uid == user->uid && watch->_session == *session) co_return;
        QPointer<OwnSessionWatch> self(watch);
        const QString uid = user->uid;
        const QString id = *session;
        const fs::DocumentReference doc = AuthService::db().doc(u"users/%1/sessions/%2"_s.arg(uid, id));
        watch->_uid = uid;
        watch->_session = id;
        watch->_sub = live_query::snapshots(doc).listen([self, uid, id](const fs::DocumentSnapshot& snapshot) {
            if (!self || !snapshot.exists()) return;
            const QVariant active = snapshot.data().value(u"isActive"_s);
            if (active.typeId() == QMetaType::Bool && !active.toBool()) self->ended(uid, id);
        });
        watch->_following = true;
    }(this, run));
}

void OwnSessionWatch::ended(const QString& uid, const QString& session) {
    if (_done) return;
    const quint64 run = _run;
    QPointer<kit::Router> router = _context ? kit::Router::of(_context) : nullptr;
    kit::detach([](OwnSessionWatch* watch, quint64 run, QString uid, QString session,
                   QPointer<kit::Router> router) -> QCoro::Task<> {
        auto alive = kit::alive(watch);
        // Only an end of the session this device is still in counts: a sign-out or a sign-in here ends
        // the record it followed too, and has already taken the device elsewhere.
        const std::optional<plugins::auth::User> user = AuthService::getUser();
        if (!user || user->uid != uid) co_return;
        std::optional<QString> stored;
        try {
            stored = co_await AuthService::storedSessionId();
        } catch (...) {
            co_return;
        }
        if (!alive || run != watch->_run || watch->_done || stored != session) co_return;
        if (!watch->_context || !kit::ShownWatch::shownNow(watch->_context)) co_return;
        watch->_done = true;
        watch->_sub.cancel();
        try {
            co_await AuthService::signOut();
        } catch (...) {
            // Signed out or not, the ended session no longer opens anything: the sign-in start opens.
        }
        if (router) router->go(u"/auth"_s);
    }(this, run, uid, session, router));
}
