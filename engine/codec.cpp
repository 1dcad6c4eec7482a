/*
 * Turns QVariant values into tagged bytes and back, throwing CodecError for anything it cannot
 * handle. CodecWriter and CodecReader each walk one value recursively, asking the StandardCodec
 * for registered records before the built-in kinds, while DepthGuard bounds nesting on both sides.
 * Sizes are base-128 varints, and integers and doubles are eight little-endian bytes.
 */
#include "engine/codec.h"

#include <QStringDecoder>
#include <QStringList>

#include <cstring>

namespace engine {

namespace {
// The constructor undoes its own increment before throwing, since a constructor that throws gets
// no destructor call.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) {
        if (++depth > StandardCodec::kMaxDepth) {
            --depth;
            throw CodecError("value nested too deeply");
        }
    }
    ~DepthGuard() { --depth; }
};
}  // namespace

// Seven bits per byte, lowest first, high bit set while more follow: 300 becomes 0xAC then 0x02,
// and zero still writes one byte 0x00.
void CodecWriter::writeSize(quint64 size) {
    do {
        quint8 b = size & 0x7f;
        size >>= 7;
        if (size) b |= 0x80;
        writeByte(b);
    } while (size);
}

// Little-endian two's complement, so -1 is eight 0xFF bytes.
void CodecWriter::writeInt64(qint64 v) {
    const quint64 u = quint64(v);
    for (int i = 0; i < 8; ++i) writeByte(quint8(u >> (8 * i)));
}

// Copies the bit pattern, so negative zero and NaN payloads survive the round trip.
void CodecWriter::writeDouble(double v) {
    quint64 u;
    std::memcpy(&u, &v, sizeof u);
    writeInt64(qint64(u));
}

void CodecWriter::writeRaw(const QByteArray& bytes) {
    writeSize(quint64(bytes.size()));
    _out.append(bytes);
}

void CodecWriter::writeValue(const QVariant& value) {
    DepthGuard guard(_depth);
    const int type = value.metaType().id();
    if (!value.isValid() || type == QMetaType::Nullptr) {
        writeByte(StandardCodec::Null);
        return;
    }
    // Records are tried before the built-in kinds, so a record registered for a built-in metatype
    // takes it over.
    if (const auto* record = _codec.recordForType(type)) {
        writeByte(record->tag);
        record->write(*this, value);
        return;
    }
    switch (type) {
    case QMetaType::Bool:
        writeByte(value.toBool() ? StandardCodec::True : StandardCodec::False);
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        writeByte(StandardCodec::Int64);
        writeInt64(value.toLongLong());
        return;
    case QMetaType::ULongLong: {
        const quint64 u = value.toULongLong();
        // Values above the int64 maximum would turn negative on the wire, so they throw.
        if (u > quint64(std::numeric_limits<qint64>::max())) throw CodecError("unsigned value out of int64 range");
        writeByte(StandardCodec::Int64);
        writeInt64(qint64(u));
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        writeByte(StandardCodec::Double);
        writeDouble(value.toDouble());
        return;
    case QMetaType::QString:
        writeByte(StandardCodec::String);
        writeRaw(value.toString().toUtf8());
        return;
    case QMetaType::QByteArray:
        writeByte(StandardCodec::Bytes);
        writeRaw(value.toByteArray());
        return;
    // A QStringList goes out as a plain List and decodes as a QVariantList of strings.
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        writeByte(StandardCodec::List);
        writeSize(quint64(list.size()));
        for (const auto& item : list) writeValue(item);
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        writeByte(StandardCodec::Map);
        writeSize(quint64(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Each key carries its own String tag, which the reader checks for each entry.
            writeByte(StandardCodec::String);
            writeRaw(it.key().toUtf8());
            writeValue(it.value());
        }
        return;
    }
    case QMetaType::QVariantHash: {
        // Written in key order so equal hashes encode to equal bytes.
        const QVariantHash hash = value.toHash();
        QVariantMap ordered;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) ordered.insert(it.key(), it.value());
        // The hash and its ordered copy are one nesting level, so the depth is lowered around the
        // recursive call to keep it from being counted twice.
        --_depth;
        writeValue(ordered);
        ++_depth;
        return;
    }
    default:
        throw CodecError(std::string("cannot encode a value of type ") + value.metaType().name());
    }
}

quint8 CodecReader::readByte() {
    if (_pos >= _in.size()) throw CodecError("message truncated");
    return quint8(_in[_pos++]);
}

quint64 CodecReader::readSize() {
    quint64 result = 0;
    // Reads at most ten bytes; at shift 63 only bit 0 fits the result, so a tenth byte with bits 1
    // to 6 set throws, and one that still asks to continue ends the loop and throws too.
    for (int shift = 0; shift < 64; shift += 7) {
        const quint8 b = readByte();
        if (shift == 63 && (b & 0x7e)) throw CodecError("size out of range");
        result |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80)) return result;
    }
    throw CodecError("size out of range");
}

qint64 CodecReader::readInt64() {
    // All eight bytes are checked before any is read, so a short tail throws without moving _pos.
    if (remaining() < 8) throw CodecError("message truncated");
    quint64 u = 0;
    for (int i = 0; i < 8; ++i) u |= quint64(quint8(_in[_pos + i])) << (8 * i);
    _pos += 8;
    return qint64(u);
}

double CodecReader::readDouble() {
    const quint64 u = quint64(readInt64());
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

QByteArray CodecReader::readRaw(quint64 size) {
    // Compared as quint64, so a huge declared size is rejected before being narrowed to qsizetype.
    if (size > quint64(remaining())) throw CodecError("message truncated");
    QByteArray out = _in.mid(_pos, qsizetype(size));
    _pos += qsizetype(size);
    return out;
}

QString CodecReader::readString() {
    const QByteArray utf8 = readRaw(readSize());
    // Stateless decoding of the whole slice; a malformed or cut-off sequence sets hasError and
    // throws.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(utf8);
    if (decoder.hasError()) throw CodecError("string is not valid UTF-8");
    return text;
}

QVariant CodecReader::readValue() {
    DepthGuard guard(_depth);
    return readValueOfType(readByte());
}

QVariant CodecReader::readValueOfType(quint8 tag) {
    switch (tag) {
    case StandardCodec::Null:
        return {};
    case StandardCodec::True:
        return true;
    case StandardCodec::False:
        return false;
    case StandardCodec::Int64:
        return QVariant::fromValue<qint64>(readInt64());
    case StandardCodec::Double:
        return readDouble();
    case StandardCodec::String:
        return readString();
    case StandardCodec::Bytes:
        return readRaw(readSize());
    case StandardCodec::List: {
        const quint64 count = readSize();
        // Each item needs at least its tag byte, so a count larger than the bytes left is refused
        // before reserve can allocate for it.
        if (count > quint64(remaining())) throw CodecError("message truncated");  // each item takes a byte
        QVariantList list;
        list.reserve(qsizetype(count));
        for (quint64 i = 0; i < count; ++i) list.append(readValue());
        return list;
    }
    case StandardCodec::Map: {
        const quint64 count = readSize();
        // Each entry needs at least a key tag and a value tag, two bytes.
        if (count > quint64(remaining()) / 2) throw CodecError("message truncated");
        QVariantMap map;
        for (quint64 i = 0; i < count; ++i) {
            if (readByte() != StandardCodec::String) throw CodecError("map key is not a string");
            const QString key = readString();
            // A key that repeats replaces the earlier value.
            map.insert(key, readValue());
        }
        return map;
    }
    default:
        // Other tags go to registered records; a tag under 128 never matches one, since
        // registerRecord refuses them.
        if (const auto* record = _codec.recordForTag(tag)) return record->read(*this);
        throw CodecError("unknown value tag " + std::to_string(tag));
    }
}

const StandardCodec& StandardCodec::standard() {
    // Built on first use; being const, it never gets records.
    static const StandardCodec codec;
    return codec;
}

void StandardCodec::registerRecord(Record record) {
    if (record.tag < 128) throw CodecError("record tags start at 128");
    // Tags must be unique, but metatypes are not checked, and recordForType returns the first
    // match.
    if (recordForTag(record.tag)) throw CodecError("record tag already registered");
    _records.push_back(std::move(record));
}

const StandardCodec::Record* StandardCodec::recordForTag(quint8 tag) const {
    for (const auto& r : _records)
        if (r.tag == tag) return &r;
    return nullptr;
}

const StandardCodec::Record* StandardCodec::recordForType(int metaType) const {
    for (const auto& r : _records)
        if (r.metaType == metaType) return &r;
    return nullptr;
}

QByteArray StandardCodec::encode(const QVariant& value) const {
    QByteArray out;
    CodecWriter writer(*this, out);
    writer.writeValue(value);
    return out;
}

// An empty array throws from the first readByte.
QVariant StandardCodec::decode(const QByteArray& bytes) const {
    CodecReader reader(*this, bytes);
    QVariant value = reader.readValue();
    if (!reader.atEnd()) throw CodecError("trailing bytes after value");
    return value;
}

}  // namespace engine
