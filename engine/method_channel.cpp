/*
 * Encodes method calls and their replies on top of the standard codec and binds them to a
 * messenger channel. A call is the method name followed by its arguments. A reply is a tag byte (0
 * success, 1 error) followed by the value, or by code, message and details; an empty reply means
 * not implemented. The host side decodes each incoming call and hands the handler a MethodResult
 * that wraps the messenger's reply. The client side either gets a callback with a MethodResponse
 * or awaits the reply in a coroutine that turns errors into exceptions, and codec failures on
 * either side become errors with code "codec-error".
 */
#include "engine/method_channel.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace engine {

// what() carries the message, or the code when the message is empty:
// PlatformException("codec-error", "") reports "codec-error".
PlatformException::PlatformException(QString c, QString m, QVariant d)
    : std::runtime_error((m.isEmpty() ? c : m).toStdString()), code(std::move(c)), message(std::move(m)),
      details(std::move(d)) {}

MissingPluginException::MissingPluginException(const QString& c, const QString& m)
    : std::runtime_error(QString(u"No implementation found for method "_s + m + u" on channel "_s + c).toStdString()),
      channel(c), method(m) {}

namespace envelope {

// There is no tag byte here: a call is just two values back to back, and decodeCall reads them in
// the same order.
QByteArray encodeCall(const StandardCodec& codec, const MethodCall& call) {
    QByteArray out;
    CodecWriter writer(codec, out);
    writer.writeValue(call.method);
    writer.writeValue(call.arguments);
    return out;
}

MethodCall decodeCall(const StandardCodec& codec, const QByteArray& bytes) {
    CodecReader reader(codec, bytes);
    const QVariant method = reader.readValue();
    // The method name must decode as a string. Anything else, or bytes left after the arguments,
    // throws CodecError for the caller to answer.
    if (method.metaType().id() != QMetaType::QString) throw CodecError("method name is not a string");
    MethodCall call{method.toString(), reader.readValue()};
    if (!reader.atEnd()) throw CodecError("trailing bytes after method call");
    return call;
}

QByteArray encodeSuccess(const StandardCodec& codec, const QVariant& value) {
    QByteArray out;
    CodecWriter writer(codec, out);
    // Tag 0 tells decodeResponse that a single value follows.
    writer.writeByte(0);
    writer.writeValue(value);
    return out;
}

QByteArray encodeError(const StandardCodec& codec, const QString& code, const QString& message,
                       const QVariant& details) {
    QByteArray out;
    CodecWriter writer(codec, out);
    writer.writeByte(1);
    writer.writeValue(code);
    // A null message is written as a null value, not an empty string; decodeResponse reads either
    // one back as an empty QString.
    writer.writeValue(message.isNull() ? QVariant() : QVariant(message));
    try {
        writer.writeValue(details);
    } catch (const CodecError&) {
        writer.writeValue(QVariant());  // details are best effort; the code and message must arrive
    }
    return out;
}

MethodResponse decodeResponse(const StandardCodec& codec, const QByteArray& bytes) {
    MethodResponse response;
    if (bytes.isEmpty()) return response;  // NotImplemented
    try {
        CodecReader reader(codec, bytes);
        // Any tag other than 0 or 1, a malformed value or leftover bytes lands in the catch below,
        // which replaces whatever was filled in with a codec-error Error.
        const quint8 kind = reader.readByte();
        if (kind == 0) {
            response.kind = MethodResponse::Kind::Success;
            response.value = reader.readValue();
        } else if (kind == 1) {
            response.kind = MethodResponse::Kind::Error;
            response.code = reader.readValue().toString();
            response.message = reader.readValue().toString();
            response.details = reader.readValue();
        } else {
            throw CodecError("unknown reply envelope");
        }
        if (!reader.atEnd()) throw CodecError("trailing bytes after reply");
    } catch (const CodecError& e) {
        response = MethodResponse{MethodResponse::Kind::Error, {}, u"codec-error"_s, QString::fromUtf8(e.what()), {}};
    }
    return response;
}

}  // namespace envelope

MethodResult::MethodResult(BinaryMessenger::Reply reply, const StandardCodec* codec)
    : _reply(std::move(reply)), _codec(codec) {}

void MethodResult::success(const QVariant& value) const {
    try {
        // If the value cannot be encoded, the caller is still answered, with a codec-error that
        // carries the codec's text.
        _reply(envelope::encodeSuccess(*_codec, value));
    } catch (const CodecError& e) {
        _reply(envelope::encodeError(*_codec, u"codec-error"_s, QString::fromUtf8(e.what()), {}));
    }
}

void MethodResult::error(const QString& code, const QString& message, const QVariant& details) const {
    _reply(envelope::encodeError(*_codec, code, message, details));
}

// An empty reply is the wire form of not implemented.
void MethodResult::notImplemented() const { _reply(QByteArray()); }

MethodChannel::MethodChannel(BinaryMessenger* messenger, QString name, const StandardCodec* codec)
    : _messenger(messenger), _name(std::move(name)), _codec(codec) {}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    // An empty handler unregisters the channel on the messenger.
    if (!handler) {
        _messenger->setMessageHandler(_name, {});
        return;
    }
    // Only the codec pointer and the handler are captured, so the installed closure does not refer
    // back to this channel object.
    const StandardCodec* codec = _codec;
    _messenger->setMessageHandler(
        _name, [codec, handler = std::move(handler)](const QByteArray& message, BinaryMessenger::Reply reply) {
            MethodCall call;
            try {
                // A call that fails to decode is answered with a codec-error and never reaches the
                // handler.
                call = envelope::decodeCall(*codec, message);
            } catch (const CodecError& e) {
                reply(envelope::encodeError(*codec, u"codec-error"_s, QString::fromUtf8(e.what()), {}));
                return;
            }
            handler(call, MethodResult(std::move(reply), codec));
        });
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments,
                                 std::function<void(const MethodResponse&)> onResponse) const {
    QByteArray message;
    try {
        // An encode failure is reported through onResponse right away and nothing is sent; a null
        // onResponse is allowed on both paths.
        message = envelope::encodeCall(*_codec, {method, arguments});
    } catch (const CodecError& e) {
        if (onResponse)
            onResponse({MethodResponse::Kind::Error, {}, u"codec-error"_s, QString::fromUtf8(e.what()), {}});
        return;
    }
    const StandardCodec* codec = _codec;
    _messenger->send(_name, message, [codec, onResponse = std::move(onResponse)](const QByteArray& reply) {
        if (onResponse) onResponse(envelope::decodeResponse(*codec, reply));
    });
}

void ReplyAwaiter::await_suspend(std::coroutine_handle<> handle) {
    // The awaiter lives in the suspended coroutine's frame until handle.resume(), so the callback
    // can store the reply in it; await_resume then moves the reply out.
    _messenger->send(_channel, _message, [this, handle](const QByteArray& reply) {
        _reply = reply;
        handle.resume();
    });
}

QCoro::Task<QVariant> MethodChannel::invoke(QString method, QVariant arguments) const {
    // Copy what we need before the first suspension: the channel object may not outlive the call.
    BinaryMessenger* messenger = _messenger;
    const QString name = _name;
    const StandardCodec* codec = _codec;
    QByteArray message;
    try {
        message = envelope::encodeCall(*codec, {method, arguments});
    } catch (const CodecError& e) {
        // Encode failures surface the same way remote errors do, as a PlatformException with code
        // codec-error.
        throw PlatformException(u"codec-error"_s, QString::fromUtf8(e.what()));
    }
    const QByteArray reply = co_await ReplyAwaiter(messenger, name, message);
    MethodResponse response = envelope::decodeResponse(*codec, reply);
    switch (response.kind) {
    case MethodResponse::Kind::Success:
        co_return response.value;
    case MethodResponse::Kind::Error:
        throw PlatformException(response.code, response.message, response.details);
    case MethodResponse::Kind::NotImplemented:
        break;
    }
    // Only NotImplemented leaves the switch, so an empty reply becomes a MissingPluginException
    // naming this channel and method.
    throw MissingPluginException(name, method);
}

}  // namespace engine
