/*
 * Serves the authentication method channel and two user event streams on the host, and forwards
 * each request to the AuthService of the registrar's seat. handle matches a call by its method
 * name and answers it either at once through answerNow or from a coroutine through answerAsync.
 * Each stream sends the current user when it is listened to, and again whenever its service signal
 * fires. When the registrar has no seat of its own, registration also ties the document database's
 * auth context to the shared backend's signed-in user.
 */
#include "plugins/auth/host/auth_plugin.h"

#include "backend/auth/auth_service.h"
#include "backend/bridge/answer.h"
#include "backend/bridge/args.h"
#include "backend/common/service_error.h"
#include "backend/runtime/backend.h"
#include "backend/runtime/seat.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/auth/protocol.h"
#include "plugins/cloud_firestore/host/cloud_firestore_plugin.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using backend::ServiceError;
using backend::bridge::Args;

namespace plugins::auth {
namespace {

// Gives a null QVariant when nobody is signed in, which the client reads as no user.
QVariant currentUserValue(const backend::AuthService& accounts) {
    auto user = accounts.currentUser();
    return user ? QVariant(user->toMap()) : QVariant();
}

// Always throws operation-not-allowed. Apple and Google get their own messages, and any other id,
// an empty one included, gets the generic message that quotes it.
[[noreturn]] void providerUnavailable(const QString& providerId) {
    if (providerId == QLatin1StringView(kAppleProvider))
        throw ServiceError(u"operation-not-allowed"_s, u"Sign in with Apple is not available on this system."_s);
    if (providerId == QLatin1StringView(kGoogleProvider))
        throw ServiceError(u"operation-not-allowed"_s, u"Google sign-in is not available on this system."_s);
    throw ServiceError(u"operation-not-allowed"_s, u"The provider \"%1\" is not available."_s.arg(providerId));
}

struct EmailCredential {
    QString email;
    QString password;
};

// Only the password provider is accepted: any other providerId throws through providerUnavailable
// before email or password is read. For example, {providerId: "google.com"} fails with the Google
// message.
EmailCredential emailCredential(const Args& args) {
    const Args credential(args.map(u"credential"_s));
    const QString providerId = credential.string(u"providerId"_s);
    if (providerId != QLatin1StringView(kPasswordProvider)) providerUnavailable(providerId);
    return {credential.string(u"email"_s), credential.string(u"password"_s)};
}

// An absent key gives nullopt. A key that is present but fails has() gives an empty string, and
// anything else gives its text. So {displayName: null} yields an empty name, while {} yields
// nullopt.
std::optional<QString> nullableText(const Args& args, const QString& key) {
    if (!args.all().contains(key)) return std::nullopt;
    if (!args.has(key)) return QString();  // null clears
    return args.string(key);
}

// Dispatches one call by method name. Each branch returns right after handing its work to a bridge
// helper, so a matched call never reaches notImplemented.
void handle(backend::AuthService& accounts, const engine::MethodCall& call, const engine::MethodResult& result) {
    using namespace method;
    // Lambdas copy this pointer instead of capturing the reference parameter, so async work that
    // resumes after handle has returned still reaches the service. The service object itself must
    // outlive that work.
    backend::AuthService* const svc = &accounts;
    auto service = [svc]() -> backend::AuthService& { return *svc; };
    // This local shadows the namespace function, which is why the qualified name is needed inside
    // it.
    auto currentUserValue = [svc] { return ::plugins::auth::currentUserValue(*svc); };
    const QString& m = call.method;
    // A copy of the arguments, so coroutines that capture it by value still have it after the call
    // object is gone.
    const QVariant a = call.arguments;
    auto async = [&](std::function<QCoro::Task<QVariant>()> work) { backend::bridge::answerAsync(result, std::move(work)); };
    auto now = [&](std::function<QVariant()> work) { backend::bridge::answerNow(result, work); };

    // Answers synchronously with the user map or null.
    if (m == QLatin1StringView(kCurrentUser)) return now([service, currentUserValue] { return currentUserValue(); });
    if (m == QLatin1StringView(kSignInAnonymously))
        return async([service]() -> QCoro::Task<QVariant> { co_return (co_await service().signInAnonymously()).toMap(); });
    if (m == QLatin1StringView(kSignInWithEmailAndPassword))
        return async([a, service, currentUserValue]() -> QCoro::Task<QVariant> {
            const Args args(a);
            const QString email = args.string(u"email"_s);
            const QString password = args.string(u"password"_s);
            co_return (co_await service().signInWithEmailAndPassword(email, password)).toMap();
        });
    if (m == QLatin1StringView(kCreateUserWithEmailAndPassword))
        return async([a, service, currentUserValue]() -> QCoro::Task<QVariant> {
            const Args args(a);
            const QString email = args.string(u"email"_s);
            const QString password = args.string(u"password"_s);
            co_return (co_await service().createUserWithEmailAndPassword(email, password)).toMap();
        });
    if (m == QLatin1StringView(kSignInWithCredential))
        return async([a, service, currentUserValue]() -> QCoro::Task<QVariant> {
            // A credential sign-in ends up as an email and password sign-in, because
            // emailCredential rejects every other provider first.
            const EmailCredential c = emailCredential(Args(a));
            co_return (co_await service().signInWithEmailAndPassword(c.email, c.password)).toMap();
        });
    if (m == QLatin1StringView(kSignInWithCustomToken))
        return now([a, service, currentUserValue] { return QVariant(service().signInWithCustomToken(Args(a).string(u"token"_s)).toMap()); });
    if (m == QLatin1StringView(kSignInWithProvider) || m == QLatin1StringView(kLinkWithProvider))
        return now([a, service, currentUserValue]() -> QVariant { providerUnavailable(Args(a).string(u"providerId"_s)); });
    // Linking and reauthenticating both take only a password credential, checked the same way as a
    // credential sign-in.
    if (m == QLatin1StringView(kLinkWithCredential))
        return async([a, service, currentUserValue]() -> QCoro::Task<QVariant> {
            const EmailCredential c = emailCredential(Args(a));
            co_return (co_await service().linkWithEmailCredential(c.email, c.password)).toMap();
        });
    if (m == QLatin1StringView(kReauthenticateWithCredential))
        return async([a, service, currentUserValue]() -> QCoro::Task<QVariant> {
            const EmailCredential c = emailCredential(Args(a));
            co_return (co_await service().reauthenticateWithEmailCredential(c.email, c.password)).toMap();
        });
    if (m == QLatin1StringView(kUpdatePassword))
        return async([a, service, currentUserValue]() -> QCoro::Task<QVariant> {
            const QString newPassword = Args(a).string(u"newPassword"_s);
            co_await service().updatePassword(newPassword);
            // A password change answers null, not a user map.
            co_return QVariant();
        });
    if (m == QLatin1StringView(kUpdateProfile))
        return now([a, service, currentUserValue] {
            const Args args(a);
            service().updateProfile(nullableText(args, u"displayName"_s), nullableText(args, u"photoURL"_s));
            // Answers with the refreshed user map, so the client gets the new profile in the same
            // reply.
            return currentUserValue();
        });
    if (m == QLatin1StringView(kSendPasswordResetEmail))
        return now([a, service, currentUserValue] {
            service().sendPasswordResetEmail(Args(a).string(u"email"_s));
            return QVariant();
        });
    if (m == QLatin1StringView(kConfirmPasswordReset))
        return async([a, service, currentUserValue]() -> QCoro::Task<QVariant> {
            const Args args(a);
            const QString code = args.string(u"code"_s);
            const QString newPassword = args.string(u"newPassword"_s);
            co_await service().confirmPasswordReset(code, newPassword);
            co_return QVariant();
        });
    if (m == QLatin1StringView(kSignOut))
        return now([service, currentUserValue] {
            service().signOut();
            return QVariant();
        });
    if (m == QLatin1StringView(kVerifyPhoneNumber))
        return now([a, service, currentUserValue] {
            const Args args(a);
            const QString session = args.string(u"session"_s);
            // The presence of multiFactorHintUid picks the path. For example, {session: "s",
            // multiFactorHintUid: "h"} starts a sign-in verification for hint "h", while {session:
            // "s", phoneNumber: "+1..."} starts an enrolment to that number.
            const QString id = args.has(u"multiFactorHintUid"_s)
                                   ? service().startSignInVerification(session, args.string(u"multiFactorHintUid"_s))
                                   : service().startEnrollmentVerification(session, args.string(u"phoneNumber"_s));
            return QVariant(QVariantMap{{u"verificationId"_s, id}});
        });
    if (m == QLatin1StringView(kResolveSignIn))
        return now([a, service, currentUserValue] {
            const Args args(a);
            return QVariant(service()
                                .resolveSignIn(args.string(u"session"_s), args.string(u"verificationId"_s),
                                               args.string(u"verificationCode"_s))
                                .toMap());
        });
    if (m == QLatin1StringView(kGetMultiFactorSession))
        return now([service, currentUserValue] { return QVariant(QVariantMap{{u"session"_s, service().multiFactorSession()}}); });
    if (m == QLatin1StringView(kEnrollFactor))
        return now([a, service, currentUserValue] {
            const Args args(a);
            service().enrollPhoneFactor(args.string(u"verificationId"_s), args.string(u"verificationCode"_s),
                                        args.optString(u"displayName"_s).value_or(QString()));
            // Enrolling and unenrolling answer the user map, so the client sees the changed
            // enrolledFactors at once.
            return currentUserValue();
        });
    if (m == QLatin1StringView(kUnenrollFactor))
        return now([a, service, currentUserValue] {
            service().unenrollFactor(Args(a).string(u"factorUid"_s));
            return currentUserValue();
        });
    // Reached only when no method name matched.
    result.notImplemented();
}

// A stream of the signed-in user: the current one first, then one event per change signalled by
// `signal`. Re-bound at each listen, so a backend installed later (a restart in tests) is followed.
template <typename Signal>
void serveUserStream(engine::PluginRegistrar* registrar, const char* channel, Signal signal) {
    auto service = [registrar]() -> backend::AuthService& { return backend::Seat::of(registrar).auth(); };
    // The connection is shared by the listen and cancel handlers, so cancelling drops whatever
    // connection the latest listen made.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Used as the connection's context, so Qt drops the connection if the registrar is destroyed.
    QPointer<QObject> context = registrar;
    engine::EventChannel(registrar->messenger(), QString::fromLatin1(channel))
        .setStreamHandler({[connection, context, signal, service](const QVariant&, const engine::EventSink& sink)
                               -> std::optional<engine::StreamError> {
                               // Drops the connection from any earlier listen first; otherwise a
                               // repeated listen would send each change twice.
                               QObject::disconnect(*connection);
                               try {
                                   backend::AuthService* accounts = &service();
                                   // The first event, sent before connecting, is the current user.
                                   sink.success(currentUserValue(*accounts));
                                   *connection = QObject::connect(accounts, signal, context.data(), [sink, accounts] {
                                       sink.success(currentUserValue(*accounts));
                                   });
                               } catch (const ServiceError& e) {
                                   // A ServiceError from looking up the seat or from the first
                                   // send becomes this listen's StreamError instead of escaping
                                   // the handler.
                                   return engine::StreamError{e.code, e.message, e.details};
                               }
                               return std::nullopt;
                           },
                           [connection](const QVariant&) { QObject::disconnect(*connection); }});
}

}  // namespace

// Every registrar gets the method handler and both streams. The handler looks up the seat on each
// call.
void AuthPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([registrar](const engine::MethodCall& call, const engine::MethodResult& result) {
            handle(backend::Seat::of(registrar).auth(), call, result);
        });
    // Each stream follows its own AuthService signal: authStateChanged here and userChanged below.
    serveUserStream(registrar, kAuthStateChannel, &backend::AuthService::authStateChanged);
    serveUserStream(registrar, kUserChangesChannel, &backend::AuthService::userChanged);
    // A connection of a server has its own seat: its document bridge follows that seat itself.
    if (backend::Seat::find(registrar)) return;
    // The document database checks every request against the user signed in here, and its open
    // listeners follow a sign-in or sign-out.
    cloud_firestore::CloudFirestorePlugin::setAuthContextProvider([] { return backend::Backend::shared().authContext(); });
    // Only a registrar without its own seat reaches this point, so the document plugin's provider
    // and change hook follow the shared backend. The registrar is the connection's context, so the
    // hook ends when the registrar is destroyed.
    QObject::connect(&backend::Backend::shared().auth(), &backend::AuthService::authStateChanged, registrar,
                     [] { cloud_firestore::CloudFirestorePlugin::authContextChanged(); });
}

}  // namespace plugins::auth
