/*
 * Turns Frame values into bytes of the engine's standard codec and back. Each factory fills only
 * the fields its kind uses, and encodeFrame writes the kind followed by those fields in a fixed
 * order. decodeFrame rejects oversized input, codec errors, non-lists, unknown kinds and item
 * lists whose count or types differ from shapeOf. Only then does it read the fields in that same
 * order. encodeFrame's switch, shapeOf and decodeFrame's switch must agree field by field for
 * every kind, or a round-tripped frame decodes as nothing.
 */
#include "server/wire/frame.h"

#include "engine/codec.h"

#include <QVariantList>

namespace server::wire {

using Kind = Frame::Kind;

// Hello and Welcome put kProtocolVersion in id, which is the only field they share with Call and
// Reply.
Frame Frame::hello(const QString& credential) { return {Kind::Hello, kProtocolVersion, {}, {}, credential, false}; }
Frame Frame::welcome(const QString& uid, bool accepted) { return {Kind::Welcome, kProtocolVersion, uid, {}, {}, accepted}; }
Frame Frame::call(qint64 id, const QString& channel, const QByteArray& bytes) { return {Kind::Call, id, channel, bytes, {}, false}; }
Frame Frame::reply(qint64 id, const QByteArray& bytes) { return {Kind::Reply, id, {}, bytes, {}, false}; }
// Push, Open, Close, Session and Refusal leave id at 0, and encodeFrame never writes it for them.
Frame Frame::push(const QString& channel, const QByteArray& bytes) { return {Kind::Push, 0, channel, bytes, {}, false}; }
Frame Frame::open(const QString& channel) { return {Kind::Open, 0, channel, {}, {}, false}; }
Frame Frame::close(const QString& channel) { return {Kind::Close, 0, channel, {}, {}, false}; }
Frame Frame::session(const QString& credential) { return {Kind::Session, 0, {}, {}, credential, false}; }
// The refusal code rides in channel and the message in text, so decodeFrame exempts this kind from
// the channel length limit.
Frame Frame::refusal(const QString& code, const QString& message) { return {Kind::Refusal, 0, code, {}, message, false}; }

QByteArray encodeFrame(const Frame& f) {
    // The kind goes first as a 64-bit integer, which is the exact type decodeFrame demands of the
    // first item.
    QVariantList items{qint64(f.kind)};
    switch (f.kind) {
    case Kind::Hello: items << f.id << f.text; break;
    case Kind::Welcome: items << f.id << f.channel << f.flag; break;
    case Kind::Call: items << f.id << f.channel << f.bytes; break;
    case Kind::Reply: items << f.id << f.bytes; break;
    case Kind::Push: items << f.channel << f.bytes; break;
    case Kind::Open:
    case Kind::Close: items << f.channel; break;
    case Kind::Session: items << f.text; break;
    case Kind::Refusal: items << f.channel << f.text; break;
    }
    return engine::StandardCodec::standard().encode(items);
}

namespace {

// Compares metatype ids exactly, so an item of a convertible but different type, such as a 32-bit
// int where LongLong is wanted, still fails.
bool isType(const QVariant& v, QMetaType::Type type) { return v.metaType().id() == type; }

// The item shapes of each kind, after the kind itself: i = integer, s = text, b = bytes, t = bool.
const char* shapeOf(Kind kind) {
    switch (kind) {
    case Kind::Hello: return "is";
    case Kind::Welcome: return "ist";
    case Kind::Call: return "isb";
    case Kind::Reply: return "ib";
    case Kind::Push: return "sb";
    case Kind::Open:
    case Kind::Close: return "s";
    case Kind::Session: return "s";
    case Kind::Refusal: return "ss";
    }
    // decodeFrame calls this only after checking that the kind lies between Hello and Refusal, so
    // it never reaches this return.
    return nullptr;
}

}  // namespace

std::optional<Frame> decodeFrame(const QByteArray& bytes) {
    // Oversized input is refused before the codec sees any of it.
    if (bytes.size() > kMaxMessageBytes) return std::nullopt;
    QVariant value;
    try {
        value = engine::StandardCodec::standard().decode(bytes);
    } catch (const engine::CodecError&) {
        return std::nullopt;
    }
    if (!isType(value, QMetaType::QVariantList)) return std::nullopt;
    const QVariantList items = value.toList();
    if (items.isEmpty() || !isType(items[0], QMetaType::LongLong)) return std::nullopt;
    const qint64 rawKind = items[0].toLongLong();
    // The kinds run contiguously from 0 to 8, so this range check also guarantees that shapeOf
    // returns a string.
    if (rawKind < qint64(Kind::Hello) || rawKind > qint64(Kind::Refusal)) return std::nullopt;
    Frame f;
    f.kind = Kind(rawKind);
    const QByteArray shape(shapeOf(f.kind));
    // Demands the exact count. A Call, for example, has shape "isb" and so needs four items; a
    // fifth item or a missing one rejects the frame.
    if (items.size() != shape.size() + 1) return std::nullopt;
    for (int i = 0; i < shape.size(); ++i) {
        const QVariant& item = items[i + 1];
        // Any letter other than i, s or b means bool, which covers the 't' in Welcome's shape.
        const QMetaType::Type want = shape[i] == 'i'   ? QMetaType::LongLong
                                     : shape[i] == 's' ? QMetaType::QString
                                     : shape[i] == 'b' ? QMetaType::QByteArray
                                                       : QMetaType::Bool;
        if (!isType(item, want)) return std::nullopt;
    }
    int at = 1;
    // Starts at item 1 to skip the kind. Reads cannot overrun because the item count was checked
    // against the shape above.
    auto next = [&]() -> const QVariant& { return items[at++]; };
    switch (f.kind) {
    case Kind::Hello: f.id = next().toLongLong(); f.text = next().toString(); break;
    case Kind::Welcome: f.id = next().toLongLong(); f.channel = next().toString(); f.flag = next().toBool(); break;
    case Kind::Call: f.id = next().toLongLong(); f.channel = next().toString(); f.bytes = next().toByteArray(); break;
    case Kind::Reply: f.id = next().toLongLong(); f.bytes = next().toByteArray(); break;
    case Kind::Push: f.channel = next().toString(); f.bytes = next().toByteArray(); break;
    case Kind::Open:
    case Kind::Close: f.channel = next().toString(); break;
    case Kind::Session: f.text = next().toString(); break;
    case Kind::Refusal: f.channel = next().toString(); f.text = next().toString(); break;
    }
    // Refusal is exempt because its channel field holds the code rather than a channel name.
    if (f.channel.size() > kMaxChannelLength && f.kind != Kind::Refusal) return std::nullopt;
    return f;
}

}  // namespace server::wire
