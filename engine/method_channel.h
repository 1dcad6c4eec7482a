// Method channels: a call with arguments, answered by success, an error (code, message, details) or
// "not implemented". Events channels build on the same envelopes.
#pragma once

#include "engine/binary_messenger.h"
#include "engine/codec.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace engine {

struct MethodCall {
    QString method;
    QVariant arguments;
};

struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;  // Success
    QString code;    // Error
    QString message;
    QVariant details;
};

// An error answered by the other side.
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message, QVariant details = {});
    QString code;
    QString message;
    QVariant details;
};

// Nobody on the other side implements this method (or listens on the channel).
class MissingPluginException : public std::runtime_error {
public:
    MissingPluginException(const QString& channel, const QString& method);
    QString channel;
    QString method;
};

// The envelopes shared by method and event channels.
namespace envelope {
QByteArray encodeCall(const StandardCodec& codec, const MethodCall& call);
MethodCall decodeCall(const StandardCodec& codec, const QByteArray& bytes);  // throws CodecError
QByteArray encodeSuccess(const StandardCodec& codec, const QVariant& value);
QByteArray encodeError(const StandardCodec& codec, const QString& code, const QString& message,
                       const QVariant& details);
// An empty array decodes to NotImplemented; undecodable bytes to an Error with code "codec-error".
MethodResponse decodeResponse(const StandardCodec& codec, const QByteArray& bytes);
}  // namespace envelope

// The answer a host-side handler gives, once. Dropping it unanswered answers "not implemented".
class MethodResult {
public:
    MethodResult(BinaryMessenger::Reply reply, const StandardCodec* codec);
    void success(const QVariant& value = {}) const;
    void error(const QString& code, const QString& message = {}, const QVariant& details = {}) const;
    void notImplemented() const;

private:
    BinaryMessenger::Reply _reply;
    const StandardCodec* _codec;
};

class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, const MethodResult& result)>;

    MethodChannel(BinaryMessenger* messenger, QString name,
                  const StandardCodec* codec = &StandardCodec::standard());

    const QString& name() const { return _name; }
    const StandardCodec& codec() const { return *_codec; }
    BinaryMessenger* messenger() const { return _messenger; }

    void setMethodCallHandler(Handler handler) const;
    void invokeMethod(const QString& method, const QVariant& arguments,
                      std::function<void(const MethodResponse&)> onResponse) const;
    // Success gives the value; an error throws PlatformException, "not implemented" throws
    // MissingPluginException.
    QCoro::Task<QVariant> invoke(QString method, QVariant arguments = {}) const;

private:
    BinaryMessenger* _messenger;
    QString _name;
    const StandardCodec* _codec;
};

// Awaits the raw reply to one message.
class ReplyAwaiter {
public:
    ReplyAwaiter(BinaryMessenger* messenger, QString channel, QByteArray message)
        : _messenger(messenger), _channel(std::move(channel)), _message(std::move(message)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    QByteArray await_resume() { return std::move(_reply); }

private:
    BinaryMessenger* _messenger;
    QString _channel;
    QByteArray _message;
    QByteArray _reply;
};

}  // namespace engine
