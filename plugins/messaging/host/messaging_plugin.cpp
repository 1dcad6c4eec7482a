/*
 * Bridges the backend's messaging service to the application's method and event channels.
 * registerWithPresenter builds one shared State that holds two BufferedStreams, for arriving and
 * for clicked messages, and the presenter. It binds State to the service either now or once the
 * backend opens messaging. Each arriving message goes to the onMessage stream while the window is
 * active, otherwise to a desktop notification whose click sends it to the onOpened stream and
 * raises the window. Method calls rebind first, then answer from the service, and a message id
 * named on the command line is handed out once through getInitialMessage.
 */
#include "plugins/messaging/host/messaging_plugin.h"

#include "backend/bridge/answer.h"
#include "backend/bridge/args.h"
#include "backend/common/service_error.h"
#include "backend/messaging/messaging_service.h"
#include "backend/runtime/backend.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/messaging/host/desktop_notifier.h"
#include "plugins/messaging/protocol.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;
using backend::bridge::Args;

Q_LOGGING_CATEGORY(lcMessaging, "vornix.messaging")

namespace plugins::messaging {
namespace {

backend::messaging::MessagingService& service() { return backend::Backend::shared().messaging(); }

// One event channel that keeps what arrives while nobody listens (up to a limit) and hands it to the
// next listener, so a message that comes before the App has subscribed is not lost.
class BufferedStream {
public:
    // When more than 50 events wait, the oldest go first. The 51st event pushes out the first.
    static constexpr int kMaxBuffered = 50;
    BufferedStream(engine::BinaryMessenger* messenger, const char* channel) {
        engine::EventChannel(messenger, QString::fromLatin1(channel))
            .setStreamHandler({[this](const QVariant&, const engine::EventSink& sink) -> std::optional<engine::StreamError> {
                                   _sink = sink;
                                   // Everything buffered is sent in arrival order as soon as a
                                   // listener subscribes, and the buffer is left empty.
                                   for (const QVariant& v : std::exchange(_buffer, {})) _sink->success(v);
                                   return std::nullopt;
                               },
                               [this](const QVariant&) { _sink.reset(); }});
    }
    void send(const QVariant& event) {
        // A sink that is stored but no longer active is treated like no listener, so the event is
        // buffered.
        if (_sink && _sink->isActive()) return _sink->success(event);
        _buffer.append(event);
        while (_buffer.size() > kMaxBuffered) _buffer.removeFirst();
    }

private:
    std::optional<engine::EventSink> _sink;
    QVariantList _buffer;
};

// Kept by shared_ptr in the handlers. Callbacks that may outlive it, such as notification clicks
// and queued deliveries, hold only a weak_ptr and do nothing once it is gone.
struct State : std::enable_shared_from_this<State> {
    std::shared_ptr<NotificationPresenter> presenter;
    std::unique_ptr<BufferedStream> onMessage;
    std::unique_ptr<BufferedStream> onOpened;
    QString initialMessageId;
    QMetaObject::Connection delivery;
    backend::messaging::MessagingService* boundTo = nullptr;

    // The title falls back from notification.title to data.title, then to "Vornix". With no
    // notification part and data {title: "Hi"}, the title is "Hi". The body falls back the same
    // way but may stay empty.
    void deliver(const QVariantMap& message) {
        if (presenter->isAppActive()) return onMessage->send(message);
        const QVariantMap notification = message.value(u"notification"_s).toMap();
        const QVariantMap data = message.value(u"data"_s).toMap();
        QString title = notification.value(u"title"_s).toString();
        if (title.isEmpty()) title = data.value(u"title"_s).toString();
        if (title.isEmpty()) title = u"Vornix"_s;
        QString body = notification.value(u"body"_s).toString();
        if (body.isEmpty()) body = data.value(u"body"_s).toString();
        std::weak_ptr<State> weak = weak_from_this();
        presenter->show(title, body, [weak, message] {
            auto self = weak.lock();
            if (!self) return;
            self->onOpened->send(message);
            self->presenter->raiseApp();
        });
    }
    // Follows the process's backend (a test may install another).
    void bind() {
        // Rebinding to the same service is a no-op, so calling bind before every method call is
        // cheap.
        auto* current = &service();
        if (current == boundTo) return;
        // Dropping the old connection first keeps a previously bound service from still delivering
        // here.
        QObject::disconnect(delivery);
        boundTo = current;
        delivery = QObject::connect(current, &backend::messaging::MessagingService::messageReceived, current,
                                    [this](const QVariantMap& m) { deliver(m); });
        // What came while the program was closed (an operator's decision, say) follows on the next turn,
        // after the use that opened the service.
        std::weak_ptr<State> weak = weak_from_this();
        QMetaObject::invokeMethod(
            current,
            [weak, current] {
                auto self = weak.lock();
                // If bind moved to another service before this queued call ran, the old service's
                // waiting messages are not delivered.
                if (!self || self->boundTo != current) return;
                for (const QVariantMap& m : current->takeWaiting()) self->deliver(m);
            },
            Qt::QueuedConnection);
    }
};

}  // namespace

void MessagingPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    registerWithPresenter(registrar, std::make_shared<DesktopNotifier>(registrar->view()), QCoreApplication::arguments());
}

void MessagingPlugin::registerWithPresenter(engine::PluginRegistrar* registrar,
                                            std::shared_ptr<NotificationPresenter> presenter,
                                            const QStringList& launchArguments) {
    auto state = std::make_shared<State>();
    state->presenter = std::move(presenter);
    state->onMessage = std::make_unique<BufferedStream>(registrar->messenger(), kOnMessageChannel);
    state->onOpened = std::make_unique<BufferedStream>(registrar->messenger(), kOnMessageOpenedAppChannel);
    // "--open-message=abc" gives the id "abc". When the option appears more than once, the last
    // one wins.
    for (const QString& arg : launchArguments)
        if (arg.startsWith(QLatin1StringView(kOpenMessageOption)))
            state->initialMessageId = arg.mid(qsizetype(qstrlen(kOpenMessageOption)));
    // The state lives as long as the registrar.
    auto* keeper = new QObject(registrar);
    QObject::connect(keeper, &QObject::destroyed, [state] { QObject::disconnect(state->delivery); });
    // Opening the service (its database) waits for its first use, which is rarely before the first
    // window: bound now if something has opened it already, else the moment it is opened, before that
    // first use sends anything.
    auto& backend = backend::Backend::shared();
    if (backend.openedMessaging()) {
        state->bind();
    } else {
        // service() may throw when the backend cannot supply messaging. The exception is logged
        // here instead of escaping the signal.
        QObject::connect(&backend, &backend::Backend::messagingOpened, keeper, [state] {
            try {
                state->bind();
            } catch (const std::exception& e) {
                qCWarning(lcMessaging).noquote() << "Messaging: the backend is not available:" << e.what();
            }
        });
    }
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([state](const engine::MethodCall& call, const engine::MethodResult& result) {
            static const QStringList known{u"requestPermission"_s, u"getNotificationSettings"_s, u"getToken"_s,
                                           u"deleteToken"_s, u"subscribeToTopic"_s, u"unsubscribeFromTopic"_s,
                                           u"getInitialMessage"_s};
            const QString& m = call.method;
            // Unknown methods are refused before the service is touched.
            if (!known.contains(m)) return result.notImplemented();
            backend::bridge::answerNow(result, [&]() -> QVariant {
                // Rebinding on every call makes a backend swapped in after registration take over
                // deliveries as well.
                state->bind();
                auto& s = service();
                const Args args(call.arguments);
                if (m == u"requestPermission"_s) return QVariantMap{{u"authorizationStatus"_s, s.requestPermission()}};
                if (m == u"getNotificationSettings"_s)
                    return QVariantMap{{u"authorizationStatus"_s, s.authorizationStatus()}};
                if (m == u"getToken"_s) return s.token();
                if (m == u"deleteToken"_s) {
                    s.deleteToken();
                    return {};
                }
                if (m == u"subscribeToTopic"_s) {
                    s.subscribe(args.string(u"topic"_s));
                    return {};
                }
                if (m == u"unsubscribeFromTopic"_s) {
                    s.unsubscribe(args.string(u"topic"_s));
                    return {};
                }
                // getInitialMessage: handed out once.
                const QString id = std::exchange(state->initialMessageId, QString());
                if (id.isEmpty()) return {};
                auto message = s.message(id);
                // An id the service does not know also yields null.
                return message ? QVariant(*message) : QVariant();
            });
        });
}

}  // namespace plugins::messaging
