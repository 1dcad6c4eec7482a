// What travels on a program's one WebSocket to the server: frames of the engine's standard codec, each
// one WebSocket binary message. A frame is a list whose first item is its kind; channel messages are
// carried as the bytes the bridges' own protocols make, so the wire adds only routing around them.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace server::wire {

// The version both sides speak; a hello of another version is refused.
inline constexpr qint64 kProtocolVersion = 1;
// The largest message and WebSocket frame either side accepts; beyond them the connection ends.
inline constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;
inline constexpr qint64 kMaxFrameBytes = 1024 * 1024;
// The channel of the push messages the server hands to a person's programs (a map as the messaging
// service makes it); the link delivers them to the program's own messaging, never to the App.
inline constexpr const char* kPushChannel = "vornix/server/push";
// The longest channel name a frame may carry.
inline constexpr int kMaxChannelLength = 256;

struct Frame {
    enum class Kind : qint64 {
        Hello = 0,    // program -> server: version, credential (empty: none)
        Welcome = 1,  // server -> program: version, uid (empty: nobody), whether the credential held
        Call = 2,     // program -> server: id, channel, bytes (a message that wants its reply)
        Reply = 3,    // server -> program: id, bytes (empty: nobody answered)
        Push = 4,     // server -> program: channel, bytes (a bridge's message to the application)
        Open = 5,     // server -> program: channel (a bridge began answering on it)
        Close = 6,    // server -> program: channel (it stopped)
        Session = 7,  // server -> program: credential (empty: forget the one kept)
        Refusal = 8,  // server -> program: code, message; the server closes the connection after it
    };
    Kind kind = Kind::Hello;
    qint64 id = 0;        // Call, Reply; the version in Hello and Welcome
    QString channel;      // Call, Push, Open, Close; the uid in Welcome; the code in Refusal
    QByteArray bytes;     // Call, Reply, Push
    QString text;         // the credential in Hello and Session; the message in Refusal
    bool flag = false;    // Welcome: the credential presented was accepted

    static Frame hello(const QString& credential);
    static Frame welcome(const QString& uid, bool credentialAccepted);
    static Frame call(qint64 id, const QString& channel, const QByteArray& bytes);
    static Frame reply(qint64 id, const QByteArray& bytes);
    static Frame push(const QString& channel, const QByteArray& bytes);
    static Frame open(const QString& channel);
    static Frame close(const QString& channel);
    static Frame session(const QString& credential);
    static Frame refusal(const QString& code, const QString& message);
};

QByteArray encodeFrame(const Frame& frame);
// Empty for anything that is not exactly one well-formed frame (never throws, never reads past the end).
std::optional<Frame> decodeFrame(const QByteArray& bytes);

}  // namespace server::wire
