/*
 * Turns the backend's export answer into JSON bytes, a file name and a file on disk. encode picks
 * the payload or the whole answer and hands it to JsonWriter, which walks the QVariant tree and
 * appends straight into one byte buffer. fileName derives the name used when no path was chosen.
 * write puts the bytes either at the chosen path through QSaveFile or into a new file in the
 * fallback folder, always with owner-only permissions, and throws std::runtime_error on any
 * failure.
 */
#include "app/services/data_export_file.h"

#include "app/utils/safe_file_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QSaveFile>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace data_export {

namespace {

// Writes JSON straight from the variant tree, in the form Qt's indented writer gives (keys in map
// order, numbers in their shortest form, the same escapes) but indented by two spaces, without
// building a QJsonDocument first.
class JsonWriter {
public:
    explicit JsonWriter(QByteArray& out) : _out(out) {}

    // level is the nesting depth of v. container uses it for indentation, and each nested value is
    // written at level + 1.
    void value(const QVariant& v, int level) {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            _out += "null";
            return;
        case QMetaType::Bool:
            _out += v.toBool() ? "true" : "false";
            return;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            _out += QByteArray::number(v.toLongLong());
            return;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // An unsigned value up to qint64's maximum is written as an integer. A larger one goes
            // through double, so 2^64-1 prints as 1.8446744073709552e+19.
            if (v.toULongLong() <= quint64(std::numeric_limits<qint64>::max())) {
                _out += QByteArray::number(v.toLongLong());
                return;
            }
            number(v.toDouble());
            return;
        case QMetaType::Float:
        case QMetaType::Double:
            number(v.toDouble());
            return;
        case QMetaType::QString:
            // The string is read in place through constData; the cast is valid because typeId was
            // just checked.
            string(*static_cast<const QString*>(v.constData()));
            return;
        case QMetaType::QStringList: {
            const QStringList& list = *static_cast<const QStringList*>(v.constData());
            container('[', ']', list.size(), level, [&](qsizetype i) { string(list.at(i)); });
            return;
        }
        case QMetaType::QVariantList: {
            const QVariantList& list = *static_cast<const QVariantList*>(v.constData());
            container('[', ']', list.size(), level, [&](qsizetype i) { value(list.at(i), level + 1); });
            return;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap& map = *static_cast<const QVariantMap*>(v.constData());
            auto it = map.constBegin();
            // The index is ignored. The iterator advances itself, which relies on container
            // calling item exactly size times in order, so keys come out in QVariantMap's sorted
            // order.
            container('{', '}', map.size(), level, [&](qsizetype) {
                member(it.key());
                value(it.value(), level + 1);
                ++it;
            });
            return;
        }
        default:
            // Anything rarer takes Qt's own conversion, so it reads as it always did.
            json(QJsonValue::fromVariant(v), level);
        }
    }

private:
    void json(const QJsonValue& v, int level) {
        if (v.isArray()) {
            const QJsonArray array = v.toArray();
            container('[', ']', array.size(), level, [&](qsizetype i) { json(array.at(i), level + 1); });
        } else if (v.isObject()) {
            const QJsonObject object = v.toObject();
            auto it = object.constBegin();
            container('{', '}', object.size(), level, [&](qsizetype) {
                member(it.key());
                json(it.value(), level + 1);
                ++it;
            });
        } else if (v.isString()) {
            string(v.toString());
        } else {
            // Null arrives as a Nullptr or invalid variant, and value() prints both as "null".
            value(v.toVariant(), level);   // a number keeps its integer or double form
        }
    }

    // "{\n", each item on its own line one level in, then the closing mark on the opening's level.
    template <typename Item>
    void container(char open, char close, qsizetype size, int level, Item item) {
        // With size 0 no item line is written, so an empty list at level 1 gives "[", a newline,
        // two spaces, then "]".
        _out += open;
        _out += '\n';
        for (qsizetype i = 0; i < size; ++i) {
            // Items at level L are indented 2*(L+1) spaces: members of the top-level map get two,
            // the items nested in them four.
            _out.append(2 * (level + 1), ' ');
            item(i);
            _out += i + 1 < size ? ",\n" : "\n";
        }
        _out.append(2 * level, ' ');
        _out += close;
    }

    void member(const QString& key) {
        string(key);
        _out += ": ";
    }

    void number(double d) {
        // Shortest round-trip form, so 0.1 prints as 0.1. NaN and infinities have no JSON form and
        // become null.
        if (std::isfinite(d)) _out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        else _out += "null";
    }

    static char hex(uint u) { return char(u < 10 ? '0' + u : 'a' + u - 10); }

    void escaped(char16_t u) {
        _out += '\\';
        switch (u) {
        case u'"': _out += '"'; return;
        case u'\\': _out += '\\'; return;
        case u'\b': _out += 'b'; return;
        case u'\f': _out += 'f'; return;
        case u'\n': _out += 'n'; return;
        case u'\r': _out += 'r'; return;
        case u'\t': _out += 't'; return;
        default: {
            const char code[] = {'u', hex((u >> 12) & 0xF), hex((u >> 8) & 0xF), hex((u >> 4) & 0xF), hex(u & 0xF)};
            _out.append(code, 5);
        }
        }
    }

    // UTF-8, with '"', '\\' and control characters escaped; a lone surrogate, which has no UTF-8
    // form, as its \u escape.
    void string(QStringView s) {
        _out += '"';
        const char16_t* p = s.utf16();
        const char16_t* const end = p + s.size();
        while (p < end) {
            // A run of plain ASCII goes in at once.
            const char16_t* run = p;
            while (p < end && *p < 0x80 && *p >= 0x20 && *p != u'"' && *p != u'\\') ++p;
            if (p > run) {
                const qsizetype n = p - run;
                const qsizetype at = _out.size();
                // Each unit is narrowed to one byte, which is exact because every unit in the run
                // is below 0x80.
                _out.resize(at + n);
                char* dst = _out.data() + at;
                for (qsizetype i = 0; i < n; ++i) dst[i] = char(run[i]);
            }
            if (p == end) break;
            const char16_t u = *p++;
            // Below 0x80 at this point means a control character, a quote or a backslash.
            if (u < 0x80) {
                escaped(u);
            } else if (u < 0x800) {
                // Two-byte form, e.g. U+00E9 becomes C3 A9.
                const char two[] = {char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F))};
                _out.append(two, 2);
            } else if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
                // A valid pair forms one code point written in four bytes, e.g. U+1F600 becomes F0
                // 9F 98 80.
                const char32_t c = QChar::surrogateToUcs4(u, *p++);
                const char four[] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                                     char(0x80 | (c & 0x3F))};
                _out.append(four, 4);
            } else if (QChar::isSurrogate(u)) {
                escaped(u);
            } else {
                // Three-byte form, e.g. U+20AC becomes E2 82 AC.
                const char three[] = {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)), char(0x80 | (u & 0x3F))};
                _out.append(three, 3);
            }
        }
        _out += '"';
    }

    QByteArray& _out;
};

}  // namespace

QByteArray encode(const QVariant& result) {
    const QVariantMap map = result.toMap();
    // Only a map holding a "payload" key is unwrapped, even when that payload is null. For a
    // non-map, toMap is empty and the whole result is written.
    const QVariant content = result.typeId() == QMetaType::QVariantMap && map.contains(u"payload"_s) ? map.value(u"payload"_s)
                                                                                                    : result;
    QByteArray out;
    // 64 KiB is reserved up front to cut reallocations; the buffer still grows past it.
    out.reserve(1 << 16);
    JsonWriter(out).value(content, 0);
    return out;
}

QString fileName(const QVariant& result, qint64 nowMs) {
    // nowMs makes the fallback name differ between exports made at different moments.
    const QString fallback = u"vornix-data-export-"_s + QString::number(nowMs) + u".json"_s;
    const QVariantMap map = result.toMap();
    const QString given = result.typeId() == QMetaType::QVariantMap ? map.value(u"filename"_s).toString() : QString();
    if (given.isEmpty()) return fallback;
    QString name = sanitizedFileName(given, fallback);
    // The check ignores case, so a name already ending in ".JSON" keeps it, while "export" becomes
    // "export.json".
    if (!name.endsWith(u".json"_s, Qt::CaseInsensitive)) name += u".json"_s;
    return name;
}

QString write(const QByteArray& bytes, const QString& name, const std::optional<QString>& chosenPath,
              const QDir& fallback) {
    // A whole account's data is for its owner's eyes only, whatever the umask or the replaced file allowed.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // An empty chosen path is treated as no choice.
    if (chosenPath && !chosenPath->isEmpty()) {
        // Written beside the target and moved into place at the end: a failure leaves the old file.
        QSaveFile file(*chosenPath);
        // Permissions are set before any byte is written. Any failed step throws with QSaveFile's
        // error, and without a commit the target stays untouched.
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly) || file.write(bytes) != bytes.size() ||
            !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        return *chosenPath;
    }
    QString error;
    std::unique_ptr<QFile> file = createNewFile(fallback, name, &error, ownerOnly);
    // A null file means creation failed, and error holds the reason.
    if (!file) throw std::runtime_error(error.toStdString());
    // Checking flush catches buffered bytes that failed to reach the disk before success is
    // reported.
    if (file->write(bytes) != bytes.size() || !file->flush()) {
        const QString reason = file->errorString();
        file->close();
        file->remove();   // no half-written export stays behind
        throw std::runtime_error(reason.toStdString());
    }
    file->close();
    // The name actually created, which may differ from name.
    return file->fileName();
}

}  // namespace data_export
