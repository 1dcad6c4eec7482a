#include "docstore/value_codec.h"

#include "docstore/error.h"
#include "docstore/value.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace docstore {

namespace {

// ---- storage form ----------------------------------------------------------------------------

enum Tag : quint8 {
    TagNull = 0,
    TagFalse = 1,
    TagTrue = 2,
    TagInt = 3,
    TagDouble = 4,
    TagString = 5,
    TagBytes = 6,
    TagTimestamp = 7,
    TagReference = 8,
    TagArray = 9,
    TagMap = 10,
};

constexpr int kMaxDecodeDepth = 64;
constexpr qsizetype kMaxSharedKey = 32;
// Texts as values are shared only up to this length: states, roles and ids repeat, while longer
// ones (titles) rarely do and would only push the field names out of their slots.
constexpr qsizetype kMaxSharedText = 16;
constexpr size_t kSharedKeySlots = 512;

void putVarint(QByteArray& out, quint64 v) {
    while (v >= 0x80) {
        out.append(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.append(static_cast<char>(v));
}

quint64 zigzag(qint64 v) { return (static_cast<quint64>(v) << 1) ^ static_cast<quint64>(v >> 63); }
qint64 unzigzag(quint64 v) { return static_cast<qint64>(v >> 1) ^ -static_cast<qint64>(v & 1); }

void putBytes(QByteArray& out, const QByteArray& bytes) {
    putVarint(out, static_cast<quint64>(bytes.size()));
    out.append(bytes);
}

// A text as its length and UTF-8 bytes, written straight into out when it is all ASCII.
void putText(QByteArray& out, QStringView text) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] >= 0x80) {
            putBytes(out, text.toUtf8());
            return;
        }
    }
    putVarint(out, static_cast<quint64>(n));
    const qsizetype at = out.size();
    out.resize(at + n);
    char* dst = out.data() + at;
    for (qsizetype i = 0; i < n; ++i) dst[i] = static_cast<char>(p[i]);
}

void encodeInto(QByteArray& out, const QVariant& value);

void encodeMapInto(QByteArray& out, const QVariantMap& map) {
    putVarint(out, static_cast<quint64>(map.size()));
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        putText(out, it.key());
        encodeInto(out, it.value());
    }
}

void encodeInto(QByteArray& out, const QVariant& value) {
    switch (valueType(value)) {
    case ValueType::Null: out.append(static_cast<char>(TagNull)); return;
    case ValueType::Boolean: out.append(static_cast<char>(value.toBool() ? TagTrue : TagFalse)); return;
    case ValueType::Integer:
        out.append(static_cast<char>(TagInt));
        putVarint(out, zigzag(value.toLongLong()));
        return;
    case ValueType::Double: {
        out.append(static_cast<char>(TagDouble));
        const double d = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i) out.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
        return;
    }
    case ValueType::String:
        out.append(static_cast<char>(TagString));
        if (value.metaType().id() == QMetaType::QString) putText(out, *static_cast<const QString*>(value.constData()));
        else putBytes(out, value.toString().toUtf8());
        return;
    case ValueType::Bytes:
        out.append(static_cast<char>(TagBytes));
        putBytes(out, value.toByteArray());
        return;
    case ValueType::Timestamp: {
        const Timestamp t = value.metaType().id() == QMetaType::QDateTime ? Timestamp::fromDateTime(value.toDateTime())
                                                                          : value.value<Timestamp>();
        out.append(static_cast<char>(TagTimestamp));
        putVarint(out, zigzag(t.seconds));
        putVarint(out, static_cast<quint64>(t.nanoseconds));
        return;
    }
    case ValueType::Reference:
        out.append(static_cast<char>(TagReference));
        putBytes(out, value.value<DocumentReference>().path.toUtf8());
        return;
    case ValueType::Array: {
        out.append(static_cast<char>(TagArray));
        if (value.metaType().id() == QMetaType::QVariantList) {
            const auto& list = *static_cast<const QVariantList*>(value.constData());
            putVarint(out, static_cast<quint64>(list.size()));
            for (const QVariant& v : list) encodeInto(out, v);
            return;
        }
        const QVariantList list = value.toList();
        putVarint(out, static_cast<quint64>(list.size()));
        for (const QVariant& v : list) encodeInto(out, v);
        return;
    }
    case ValueType::Map:
        out.append(static_cast<char>(TagMap));
        if (value.metaType().id() == QMetaType::QVariantMap) encodeMapInto(out, *static_cast<const QVariantMap*>(value.constData()));
        else encodeMapInto(out, value.toMap());
        return;
    case ValueType::Sentinel:
    case ValueType::Unsupported: break;
    }
    throw Error(ErrorCode::Internal, u"Value cannot be stored"_s);
}

// The texts documents hold over and over (field names, states, roles, ids), kept once for the life
// of the process. They are handed out as strings that own nothing, like literals: copying one into
// a value and dropping that value later touch no reference count. The store is bounded; past its
// size, texts are built as usual. It is never destroyed, since values anywhere may point into it.
class InternedTexts {
public:
    static InternedTexts& instance() {
        static InternedTexts* const texts = new InternedTexts;
        return *texts;
    }

    // The text of these UTF-8 bytes (not empty), shared when there is room for it.
    QString text(QByteArrayView utf8) {
        const std::lock_guard lock(m_mutex);
        if (const auto it = m_texts.constFind(QByteArray::fromRawData(utf8.data(), utf8.size())); it != m_texts.constEnd())
            return *it;
        QString built = QString::fromUtf8(utf8);
        const qsizetype n = built.size();
        if (m_used + n + 1 > kCapacity) return built;
        if (m_chunks.empty() || m_chunkUsed + n + 1 > kChunk) {
            m_chunks.push_back(std::make_unique<char16_t[]>(kChunk));
            m_chunkUsed = 0;
        }
        char16_t* at = m_chunks.back().get() + m_chunkUsed;
        std::memcpy(at, built.utf16(), static_cast<size_t>(n) * sizeof(char16_t));
        at[n] = 0;
        m_chunkUsed += n + 1;
        m_used += n + 1;
        QString shared = QString::fromRawData(reinterpret_cast<const QChar*>(at), n);
        m_texts.insert(utf8.toByteArray(), shared);
        return shared;
    }

private:
    // Texts handed here are at most kMaxSharedKey bytes, so every one fits a chunk.
    static constexpr qsizetype kChunk = 16 * 1024;          // UTF-16 units
    static constexpr qsizetype kCapacity = 256 * 1024;      // UTF-16 units in all: 512 KiB
    std::mutex m_mutex;
    QHash<QByteArray, QString> m_texts;
    std::vector<std::unique_ptr<char16_t[]>> m_chunks;
    qsizetype m_chunkUsed = 0;
    qsizetype m_used = 0;
};

class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : m_p(reinterpret_cast<const quint8*>(bytes.data())), m_end(m_p + bytes.size()) {}

    bool atEnd() const { return m_p == m_end; }
    qsizetype remaining() const { return m_end - m_p; }

    quint8 byte() {
        if (m_p == m_end) fail();
        return *m_p++;
    }
    quint64 varint() {
        quint64 v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const quint8 b = byte();
            if (shift == 63 && (b & 0x7E)) fail();
            v |= static_cast<quint64>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        fail();
    }
    QByteArray bytes() {
        const quint64 n = varint();
        if (n > static_cast<quint64>(remaining())) fail();
        QByteArray out(reinterpret_cast<const char*>(m_p), static_cast<qsizetype>(n));
        m_p += n;
        return out;
    }
    QString text() { return QString::fromUtf8(view()); }
    // A map key or a short text: what documents hold over and over is shared, not built each time.
    // A small table indexed by a hash of the bytes, each slot holding the last text that fell there:
    // its size is fixed, and a look-up costs one short hash and one compare.
    QString key() {
        QByteArrayView raw;
        return key(raw);
    }
    // The same, also giving the text's bytes (they stay valid while the buffer does).
    QString key(QByteArrayView& raw) {
        raw = view();
        if (raw.size() > kMaxSharedKey) return QString::fromUtf8(raw);
        quint32 h = 2166136261u;  // FNV-1a
        for (const char c : raw) h = (h ^ static_cast<quint8>(c)) * 16777619u;
        if (!m_slots) m_slots = sharedTexts().data();
        Slot& slot = m_slots[h % kSharedKeySlots];
        if (slot.size != raw.size() || std::memcmp(slot.raw, raw.data(), static_cast<size_t>(raw.size())) != 0) {
            std::memcpy(slot.raw, raw.data(), static_cast<size_t>(raw.size()));
            slot.size = raw.size();
            slot.text = raw.isEmpty() ? QString::fromUtf8(raw) : InternedTexts::instance().text(raw);
        }
        return slot.text;
    }

    QVariant value(int depth) {
        if (depth > kMaxDecodeDepth) fail();
        switch (byte()) {
        case TagNull: return QVariant();
        case TagFalse: return QVariant(false);
        case TagTrue: return QVariant(true);
        case TagInt: return QVariant::fromValue(unzigzag(varint()));
        case TagDouble: {
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i) bits |= static_cast<quint64>(byte()) << (8 * i);
            double d;
            std::memcpy(&d, &bits, 8);
            return QVariant(d);
        }
        case TagString: {  // short texts repeat (states, roles, ids): shared too
            QByteArrayView raw;
            return QVariant(peekLength() <= kMaxSharedText ? key(raw) : QString::fromUtf8(view()));
        }
        case TagBytes: return QVariant(bytes());
        case TagTimestamp: {
            Timestamp t;
            t.seconds = unzigzag(varint());
            const quint64 nanos = varint();
            if (nanos > 999'999'999) fail();
            t.nanoseconds = static_cast<qint32>(nanos);
            return QVariant::fromValue(t);
        }
        case TagReference: return QVariant::fromValue(DocumentReference{text()});
        case TagArray: {
            const quint64 n = varint();
            if (n > static_cast<quint64>(remaining())) fail();  // every element takes a byte at least
            QVariantList list;
            list.reserve(static_cast<qsizetype>(n));
            for (quint64 i = 0; i < n; ++i) list.append(value(depth + 1));
            return list;
        }
        case TagMap: return map(depth + 1);
        default: fail();
        }
    }

    QVariantMap map(int depth) {
        if (depth > kMaxDecodeDepth) fail();
        const quint64 n = varint();
        if (n > static_cast<quint64>(remaining()) / 2) fail();  // a key length and a tag at least
        std::map<QString, QVariant> out;  // built in place, then handed to the map without copies
        QByteArrayView previous;
        for (quint64 i = 0; i < n; ++i) {
            QByteArrayView raw;
            QString k = key(raw);
            const size_t size = out.size();
            // Stored maps are written in key order: each key goes at the end. The bytes say so cheaply;
            // where they do not (or the text order differs), the hint is only a hint.
            bool after = true;
            if (i > 0) {
                const int c = std::memcmp(previous.data(), raw.data(), static_cast<size_t>(std::min(previous.size(), raw.size())));
                after = c < 0 || (c == 0 && previous.size() < raw.size());
            }
            if (after) out.emplace_hint(out.end(), std::move(k), value(depth + 1));
            else out.emplace(std::move(k), value(depth + 1));
            if (out.size() == size) fail();  // a key twice
            previous = raw;
        }
        return QVariantMap(std::move(out));
    }

    void skip(qsizetype n) {
        if (n > remaining()) fail();
        m_p += n;
    }
    QByteArray peekBytes() {
        const quint64 n = varint();
        if (n > static_cast<quint64>(remaining())) fail();
        QByteArray out = QByteArray::fromRawData(reinterpret_cast<const char*>(m_p), static_cast<qsizetype>(n));
        m_p += n;
        return out;
    }
    void skipValue(int depth) {
        if (depth > kMaxDecodeDepth) fail();
        switch (byte()) {
        case TagNull:
        case TagFalse:
        case TagTrue: return;
        case TagInt: varint(); return;
        case TagDouble: skip(8); return;
        case TagString:
        case TagBytes:
        case TagReference: peekBytes(); return;
        case TagTimestamp:
            varint();
            varint();
            return;
        case TagArray: {
            const quint64 n = varint();
            if (n > static_cast<quint64>(remaining())) fail();
            for (quint64 i = 0; i < n; ++i) skipValue(depth + 1);
            return;
        }
        case TagMap: {
            const quint64 n = varint();
            if (n > static_cast<quint64>(remaining()) / 2) fail();
            for (quint64 i = 0; i < n; ++i) {
                peekBytes();
                skipValue(depth + 1);
            }
            return;
        }
        default: fail();
        }
    }

    // The length of the next text or bytes, without reading past it.
    quint64 peekLength() {
        const quint8* at = m_p;
        const quint64 n = varint();
        m_p = at;
        return n;
    }
    QByteArrayView view() {
        const quint64 n = varint();
        if (n > static_cast<quint64>(remaining())) fail();
        const QByteArrayView out(reinterpret_cast<const char*>(m_p), static_cast<qsizetype>(n));
        m_p += n;
        return out;
    }
    // The order key of the next value, read without building it (maps excepted: their keys are
    // ordered by UTF-8 bytes, not as stored, so they are built and keyed like any value).
    void appendKey(QByteArray& out, int depth);
    void readFieldKey(StoredFieldKey& f, int depth);

    [[noreturn]] static void fail() { throw Error(ErrorCode::DataLoss, u"Stored value is corrupt"_s); }

private:
    // The bytes are kept in the slot itself: a text seen once costs no more than building it.
    struct Slot {
        qsizetype size = -1;
        char raw[kMaxSharedKey];
        QString text;
    };
    static std::array<Slot, kSharedKeySlots>& sharedTexts() {
        thread_local std::array<Slot, kSharedKeySlots> slots;
        return slots;
    }

    const quint8* m_p;
    const quint8* m_end;
    Slot* m_slots = nullptr;  // this thread's shared texts, looked up once per reader
};

// ---- order keys ------------------------------------------------------------------------------

enum KeyTag : quint8 {
    KeyEnd = 0x01,
    KeyEntry = 0x02,
    KeyNull = 0x10,
    KeyBool = 0x20,
    KeyNumber = 0x30,
    KeyTimestamp = 0x40,
    KeyString = 0x50,
    KeyBytes = 0x60,
    KeyReference = 0x70,
    KeyArray = 0x80,
    KeyMap = 0x90,
};

void putBigEndian(QByteArray& out, quint64 v, int bytes) {
    char buffer[8];
    for (int i = bytes - 1; i >= 0; --i) buffer[bytes - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out.append(buffer, bytes);
}

// Bytes escaped so that a terminated string orders before every longer string with its prefix:
// 0x00 becomes 0x00 0xFF, the end is 0x00 0x01.
void putEscaped(QByteArray& out, QByteArrayView bytes) {
    while (true) {
        const qsizetype zero = bytes.indexOf('\0');
        if (zero < 0) break;
        out.append(bytes.first(zero + 1));
        out.append(static_cast<char>(0xFF));
        bytes = bytes.sliced(zero + 1);
    }
    out.append(bytes);
    out.append("\0\x01", 2);
}

quint64 orderedDoubleBits(double d) {
    if (d == 0) d = 0;  // -0.0 and 0.0 are the same number
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    return (bits & 0x8000000000000000ULL) ? ~bits : (bits | 0x8000000000000000ULL);
}

void putNumber(QByteArray& out, double approx, __int128 remainder) {
    out.append(static_cast<char>(KeyNumber));
    if (std::isnan(approx)) {
        out.append('\0');
        return;
    }
    out.append(static_cast<char>(0x01));
    putBigEndian(out, orderedDoubleBits(approx), 8);
    // Integers that round to the same double are told apart by their exact distance from it.
    const qint64 r = static_cast<qint64>(remainder);
    putBigEndian(out, static_cast<quint64>(r) ^ 0x8000000000000000ULL, 8);
}

bool utf8Less(const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); }

void putInteger(QByteArray& out, qint64 i) {
    const double d = static_cast<double>(i);
    __int128 rem = static_cast<__int128>(i) - static_cast<__int128>(d);
    putNumber(out, d, rem);
}

void putTimestamp(QByteArray& out, qint64 seconds, qint32 nanoseconds) {
    out.append(static_cast<char>(KeyTimestamp));
    putBigEndian(out, static_cast<quint64>(seconds) ^ 0x8000000000000000ULL, 8);
    putBigEndian(out, static_cast<quint64>(nanoseconds), 4);
}

void putReference(QByteArray& out, QByteArrayView path) {
    out.append(static_cast<char>(KeyReference));
    qsizetype from = 0;
    while (true) {
        const qsizetype slash = path.indexOf('/', from);
        out.append(static_cast<char>(KeyEntry));
        putEscaped(out, path.sliced(from, (slash < 0 ? path.size() : slash) - from));
        if (slash < 0) break;
        from = slash + 1;
    }
    out.append(static_cast<char>(KeyEnd));
}

}  // namespace

void appendOrderKey(QByteArray& out, const QVariant& value) {
    switch (valueType(value)) {
    case ValueType::Null: out.append(static_cast<char>(KeyNull)); return;
    case ValueType::Boolean:
        out.append(static_cast<char>(KeyBool));
        out.append(static_cast<char>(value.toBool() ? 1 : 0));
        return;
    case ValueType::Integer: putInteger(out, value.toLongLong()); return;
    case ValueType::Double: putNumber(out, value.toDouble(), 0); return;
    case ValueType::Timestamp: {
        const Timestamp t = value.metaType().id() == QMetaType::QDateTime ? Timestamp::fromDateTime(value.toDateTime())
                                                                          : value.value<Timestamp>();
        putTimestamp(out, t.seconds, t.nanoseconds);
        return;
    }
    case ValueType::String:
        out.append(static_cast<char>(KeyString));
        if (value.metaType().id() == QMetaType::QString) {
            // ASCII without NUL is its own UTF-8 and needs no escapes.
            const QString& text = *static_cast<const QString*>(value.constData());
            const char16_t* p = QStringView(text).utf16();
            const qsizetype n = text.size();
            qsizetype i = 0;
            while (i < n && p[i] != 0 && p[i] < 0x80) ++i;
            if (i == n) {
                const qsizetype at = out.size();
                out.resize(at + n);
                char* dst = out.data() + at;
                for (i = 0; i < n; ++i) dst[i] = static_cast<char>(p[i]);
                out.append("\0\x01", 2);
                return;
            }
        }
        putEscaped(out, value.toString().toUtf8());
        return;
    case ValueType::Bytes:
        out.append(static_cast<char>(KeyBytes));
        putEscaped(out, value.toByteArray());
        return;
    case ValueType::Reference: putReference(out, value.value<DocumentReference>().path.toUtf8()); return;
    case ValueType::Array:
        out.append(static_cast<char>(KeyArray));
        for (const QVariant& v : value.toList()) appendOrderKey(out, v);
        out.append(static_cast<char>(KeyEnd));
        return;
    case ValueType::Map: {
        out.append(static_cast<char>(KeyMap));
        const QVariantMap map = value.toMap();
        // The store orders map keys by UTF-8 bytes; that is the map's own order unless a key holds
        // a character beyond U+D7FF (UTF-16 puts surrogates before U+E000, UTF-8 after).
        bool mapOrder = true;
        for (auto it = map.constBegin(); it != map.constEnd() && mapOrder; ++it)
            for (const QChar c : it.key())
                if (c.unicode() >= 0xD800) {
                    mapOrder = false;
                    break;
                }
        if (mapOrder) {
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                out.append(static_cast<char>(KeyEntry));
                putEscaped(out, it.key().toUtf8());
                appendOrderKey(out, it.value());
            }
        } else {
            QStringList keys = map.keys();
            std::sort(keys.begin(), keys.end(), utf8Less);
            for (const QString& key : keys) {
                out.append(static_cast<char>(KeyEntry));
                putEscaped(out, key.toUtf8());
                appendOrderKey(out, map.value(key));
            }
        }
        out.append(static_cast<char>(KeyEnd));
        return;
    }
    case ValueType::Sentinel:
    case ValueType::Unsupported: break;
    }
    throw Error(ErrorCode::InvalidArgument, u"Value has no place in the order"_s);
}

QByteArray orderKey(const QVariant& value) {
    QByteArray out;
    appendOrderKey(out, value);
    return out;
}

QByteArray documentKey(const QString& path) { return orderKey(QVariant::fromValue(DocumentReference{path})); }

QByteArray documentKeyPrefix(const QString& collectionPath) {
    QByteArray key = documentKey(collectionPath);
    key.chop(1);  // the end mark: the id's entry follows
    return key;
}

void appendDocumentKeyId(QByteArray& out, QByteArrayView idUtf8) {
    out.append(static_cast<char>(KeyEntry));
    putEscaped(out, idUtf8);
    out.append(static_cast<char>(KeyEnd));
}

void Reader::appendKey(QByteArray& out, int depth) {
    if (depth > kMaxDecodeDepth) fail();
    const quint8* start = m_p;
    switch (byte()) {
    case TagNull: out.append(static_cast<char>(KeyNull)); return;
    case TagFalse:
    case TagTrue:
        out.append(static_cast<char>(KeyBool));
        out.append(static_cast<char>(m_p[-1] == TagTrue ? 1 : 0));
        return;
    case TagInt: putInteger(out, unzigzag(varint())); return;
    case TagDouble: {
        quint64 bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<quint64>(byte()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, 8);
        putNumber(out, d, 0);
        return;
    }
    case TagString:
        out.append(static_cast<char>(KeyString));
        putEscaped(out, view());
        return;
    case TagBytes:
        out.append(static_cast<char>(KeyBytes));
        putEscaped(out, view());
        return;
    case TagTimestamp: {
        const qint64 seconds = unzigzag(varint());
        const quint64 nanos = varint();
        if (nanos > 999'999'999) fail();
        putTimestamp(out, seconds, static_cast<qint32>(nanos));
        return;
    }
    case TagReference: putReference(out, view()); return;
    case TagArray: {
        const quint64 n = varint();
        if (n > static_cast<quint64>(remaining())) fail();
        out.append(static_cast<char>(KeyArray));
        for (quint64 i = 0; i < n; ++i) appendKey(out, depth + 1);
        out.append(static_cast<char>(KeyEnd));
        return;
    }
    case TagMap: {
        m_p = start;
        appendOrderKey(out, value(depth));
        return;
    }
    default: fail();
    }
}

void Reader::readFieldKey(StoredFieldKey& f, int depth) {
    f.present = true;
    if (m_p == m_end || *m_p != TagArray) {
        appendKey(f.key, depth);
        return;
    }
    ++m_p;
    const quint64 n = varint();
    if (n > static_cast<quint64>(remaining())) fail();
    f.isArray = true;
    f.key.append(static_cast<char>(KeyArray));
    for (quint64 i = 0; i < n; ++i) {
        if (f.elements.size() <= f.elementCount) f.elements.emplace_back();
        QByteArray& e = f.elements[f.elementCount++];
        e.truncate(0);
        appendKey(e, depth + 1);
        f.key.append(e);
    }
    f.key.append(static_cast<char>(KeyEnd));
}

void readStoredFieldKeys(QByteArrayView bytes, const QList<QByteArray>& fields, QList<StoredFieldKey>& out) {
    out.resize(fields.size());
    for (StoredFieldKey& f : out) {
        f.present = false;
        f.isArray = false;
        f.key.truncate(0);
        f.elementCount = 0;
    }
    Reader reader(bytes);
    const quint64 n = reader.varint();
    if (n > static_cast<quint64>(reader.remaining()) / 2) Reader::fail();
    // The rest of the document is not read once every named field was met: a query judges many
    // candidates on a few fields that come early, and the ones it keeps are decoded whole later.
    qsizetype found = 0;
    for (quint64 i = 0; i < n && found < fields.size(); ++i) {
        const QByteArrayView name = reader.view();
        qsizetype slot = -1;
        for (qsizetype k = 0; k < fields.size() && slot < 0; ++k)
            if (fields[k] == name) slot = k;
        if (slot < 0 || out[slot].present) {
            reader.skipValue(1);
        } else {
            reader.readFieldKey(out[slot], 1);
            ++found;
        }
    }
}

QByteArray typeKeyLow(const QVariant& value) {
    QByteArray key = orderKey(value);
    return key.left(1);
}

QByteArray typeKeyHigh(const QVariant& value) {
    QByteArray key = orderKey(value).left(1);
    key[0] = static_cast<char>(static_cast<quint8>(key[0]) + 1);
    return key;
}

QByteArray encodeDocument(const QVariantMap& data) {
    QByteArray out;
    out.reserve(512);
    encodeMapInto(out, data);
    return out;
}

QVariantMap decodeDocument(const QByteArray& bytes) {
    Reader reader(bytes);
    QVariantMap out = reader.map(0);
    if (!reader.atEnd()) Reader::fail();
    return out;
}

QVariantMap decodeDocumentFields(const QByteArray& bytes, const QList<QByteArray>& fields) {
    Reader reader(bytes);
    const quint64 n = reader.varint();
    if (n > static_cast<quint64>(reader.remaining()) / 2) Reader::fail();
    QVariantMap out;
    for (quint64 i = 0; i < n; ++i) {
        const QByteArray key = reader.peekBytes();
        if (fields.contains(key)) out.insert(QString::fromUtf8(key), reader.value(1));
        else reader.skipValue(1);
    }
    return out;
}

QByteArray encodeValue(const QVariant& value) {
    QByteArray out;
    encodeInto(out, value);
    return out;
}

QVariant decodeValue(const QByteArray& bytes) {
    Reader reader(bytes);
    QVariant out = reader.value(0);
    if (!reader.atEnd()) Reader::fail();
    return out;
}

}  // namespace docstore
