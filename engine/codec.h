// The standard message codec: how values cross the engine boundary as bytes.
//
// Values are QVariant: invalid/null, bool, qint64 (int and friends widen), double, QString (UTF-8 on the
// wire), QByteArray (bytes), QVariantList/QStringList, QVariantMap/QVariantHash (string keys), and typed
// records that a plugin registers on its own codec instance.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>
#include <vector>

namespace engine {

// Raised for bytes that cannot be decoded (truncated, unknown tag, bad UTF-8, too deep) and for values
// that cannot be encoded. Never a crash, never a read past the end.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StandardCodec;

class CodecWriter {
public:
    CodecWriter(const StandardCodec& codec, QByteArray& out) : _codec(codec), _out(out) {}
    void writeByte(quint8 b) { _out.append(char(b)); }
    void writeSize(quint64 size);
    void writeInt64(qint64 v);
    void writeDouble(double v);
    void writeRaw(const QByteArray& bytes);
    void writeValue(const QVariant& value);

private:
    const StandardCodec& _codec;
    QByteArray& _out;
    int _depth = 0;
};

class CodecReader {
public:
    CodecReader(const StandardCodec& codec, const QByteArray& in) : _codec(codec), _in(in) {}
    quint8 readByte();
    quint64 readSize();
    qint64 readInt64();
    double readDouble();
    QByteArray readRaw(quint64 size);
    QString readString();
    QVariant readValue();
    bool atEnd() const { return _pos >= _in.size(); }
    qsizetype remaining() const { return _in.size() - _pos; }

private:
    QVariant readValueOfType(quint8 tag);
    const StandardCodec& _codec;
    const QByteArray& _in;
    qsizetype _pos = 0;
    int _depth = 0;
};

class StandardCodec {
public:
    // Wire tags of the built-in kinds; records use tags 128..255.
    enum Tag : quint8 {
        Null = 0, True = 1, False = 2, Int64 = 4, Double = 6, String = 7, Bytes = 8, List = 12, Map = 13,
    };
    static constexpr int kMaxDepth = 128;

    struct Record {
        quint8 tag = 0;
        int metaType = 0;
        std::function<void(CodecWriter&, const QVariant&)> write;
        std::function<QVariant(CodecReader&)> read;
    };

    // The plain codec with no records.
    static const StandardCodec& standard();

    // Registers a typed record. The tag must be in 128..255 and unused; the QVariant's metatype picks it.
    void registerRecord(Record record);

    template <typename T>
    void registerRecord(quint8 tag, std::function<void(CodecWriter&, const T&)> write,
                        std::function<T(CodecReader&)> read) {
        registerRecord(Record{tag, QMetaType::fromType<T>().id(),
                              [write](CodecWriter& w, const QVariant& v) { write(w, v.value<T>()); },
                              [read](CodecReader& r) { return QVariant::fromValue(read(r)); }});
    }

    QByteArray encode(const QVariant& value) const;
    // Throws CodecError unless the bytes hold exactly one value.
    QVariant decode(const QByteArray& bytes) const;

    const Record* recordForTag(quint8 tag) const;
    const Record* recordForType(int metaType) const;

private:
    std::vector<Record> _records;
};

}  // namespace engine
