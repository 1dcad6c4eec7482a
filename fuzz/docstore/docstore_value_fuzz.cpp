// Random bytes into the stored-value decoder: it must either refuse them with data-loss or
// return a document that encodes back to the same bytes and has a place in the value order.
#include "docstore/error.h"
#include "docstore/value.h"
#include "docstore/value_codec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> some{QByteArrayLiteral("a"), QByteArrayLiteral("title")};
    QVariantMap doc, part;
    bool partOk = true;
    try {
        part = docstore::decodeDocumentFields(bytes, some);
    } catch (const docstore::Error& e) {
        if (e.code() != docstore::ErrorCode::DataLoss) std::abort();
        partOk = false;
    }
    try {
        doc = docstore::decodeDocument(bytes);
    } catch (const docstore::Error& e) {
        if (e.code() != docstore::ErrorCode::DataLoss) std::abort();
        return 0;
    }
    // Whatever decodes whole also decodes in part, to exactly the named fields.
    if (!partOk) std::abort();
    QVariantMap expected;
    for (const QByteArray& k : some)
        if (doc.contains(QString::fromUtf8(k))) expected.insert(QString::fromUtf8(k), doc.value(QString::fromUtf8(k)));
    if (!docstore::documentsIdentical(part, expected)) std::abort();
    const QByteArray again = docstore::encodeDocument(doc);
    const QVariantMap back = docstore::decodeDocument(again);
    if (!docstore::documentsIdentical(doc, back)) std::abort();
    // Text that is not valid UTF-8 is read leniently, so only the re-encoded form must be stable.
    if (docstore::encodeDocument(back) != again) std::abort();
    // Keys read straight from the stored form equal those of the built values.
    QList<QByteArray> names;
    for (auto it = back.constBegin(); it != back.constEnd(); ++it) names.append(it.key().toUtf8());
    names.append(QByteArrayLiteral("missing"));
    QList<docstore::StoredFieldKey> stored;
    docstore::readStoredFieldKeys(again, names, stored);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = QString::fromUtf8(names[i]);
        if (stored[i].present != back.contains(name)) std::abort();
        if (!stored[i].present) continue;
        const QVariant v = back.value(name);
        if (stored[i].key != docstore::orderKey(v)) std::abort();
        if (stored[i].isArray != (v.metaType().id() == QMetaType::QVariantList)) std::abort();
        if (stored[i].isArray) {
            const QVariantList list = v.toList();
            if (stored[i].elementCount != list.size()) std::abort();
            for (qsizetype e = 0; e < list.size(); ++e)
                if (stored[i].elements[e] != docstore::orderKey(list[e])) std::abort();
        }
    }
    const QByteArray key = docstore::orderKey(QVariant(doc));
    if (key.isEmpty() || docstore::compareValues(QVariant(doc), QVariant(back)) != 0) std::abort();
    return 0;
}
