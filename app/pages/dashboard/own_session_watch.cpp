#include "app/pages/dashboard/own_session_watch.h"

#include "app/services/auth_service.h"
#include "app/services/live_query.h"
#include "kit/async/alive.h"
#include "kit/async/task.h"
#include "kit/router/router.h"

#include <QWidget>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

OwnSessionWatch::OwnSessionWatch(QWidget* context) : QObject(context), _context(context) {
    kit::detach([](OwnSessionWatch* watch) -> QCoro::Task<> {
        auto alive = kit::alive(watch);
        const std::optional<plugins::auth::User> user = AuthService::getUser();
        if (!user) co_return;
        const std::optional<QString> session = co_await AuthService::storedSessionId();
        if (!alive || !session || session->isEmpty() || session->contains(u'/')) co_return;
        QPointer<OwnSessionWatch> self(watch);
        const fs::DocumentReference doc =
            AuthService::db().doc(u"users/%1/sessions/%2"_s.arg(user->uid, *session));
        watch->_sub = live_query::snapshots(doc).listen([self](const fs::DocumentSnapshot& snapshot) {
            if (!self || !snapshot.exists()) return;
            const QVariant active = snapshot.data().value(u"isActive"_s);
            if (active.typeId() == QMetaType::Bool && !active.toBool()) self->ended();
        });
        watch->_following = true;
    }(this));
}

void OwnSessionWatch::ended() {
    if (_done) return;
    _done = true;
    _sub.cancel();
    QPointer<kit::Router> router = _context ? kit::Router::of(_context) : nullptr;
    kit::detach([](QPointer<kit::Router> router) -> QCoro::Task<> {
        try {
            co_await AuthService::signOut();
        } catch (...) {
            // Signed out or not, the ended session no longer opens anything: the sign-in start opens.
        }
        if (router) router->go(u"/auth"_s);
    }(router));
}
