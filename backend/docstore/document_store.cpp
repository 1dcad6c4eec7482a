#include "docstore/document_store.h"

#include "docstore/access_rules.h"
#include "docstore/composite_index.h"
#include "docstore/field_path.h"
#include "docstore/group_indexes.h"
#include "docstore/query_plan.h"
#include "docstore/resource_path.h"
#include "docstore/seed_data.h"
#include "docstore/sqlite_database.h"
#include "docstore/value.h"
#include "docstore/value_codec.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace docstore {

namespace {

constexpr qsizetype kMaxIndexKey = 1024;  // longer values are indexed by a prefix and re-checked
constexpr qint64 kEstimateCap = 2000;     // an equality that matches more is not worth driving
constexpr qint64 kEnoughCandidatesPerResult = 4;  // an equality yielding this many per result row is taken as it is
constexpr int kCheckpointSoonFrames = 1000;
constexpr int kCheckpointNowFrames = 8000;
constexpr int kIndexingChunk = 250;  // documents given their composite entries in one step of a late build
constexpr int kCompositeBuildRetryMs = 250;

struct StoredDoc {
    qint64 rowid = 0;
    QVariantMap data;
    Timestamp createTime;
    Timestamp updateTime;
};

struct Change {
    QString path;
    ResourcePath resource;
    std::optional<StoredDoc> before;
    std::optional<StoredDoc> after;
    mutable QByteArray key;  // documentKey(path), made when a listener first needs it

    const QByteArray& documentKey() const {
        if (key.isEmpty()) key = docstore::documentKey(path);
        return key;
    }
    // The sort keys of the document after the change when the plan takes it, else empty.
    QList<QByteArray> keysIn(const QueryPlan& plan) const {
        return after ? plan.matchingSortKeys(documentKey(), after->data) : QList<QByteArray>();
    }
};

struct ResultRow {
    QString path;
    QVariantMap data;
    Timestamp createTime;
    Timestamp updateTime;
    QList<QByteArray> keys;
};

struct Transform {
    FieldPath path;
    FieldValue value;
};

// A document a query found, kept in its stored form until it is known to be part of the result.
struct Candidate {
    qint64 coll = 0;
    QByteArray name;   // the document id, UTF-8
    QByteArray bytes;  // the stored form
    qint64 ctime = 0, mtime = 0;
    QList<QByteArray> keys;
};

// The candidates that can still be part of a limited result. Past twice the limit the list is cut
// back to the limit, and what sorts after its last entry is turned away from then on without being
// kept (keys end with the document key, so no two candidates tie).
class Selection {
public:
    explicit Selection(const QueryPlan& plan) : m_plan(plan) {
        if (plan.limit() >= 0) m_rows.reserve(2 * static_cast<size_t>(std::max(plan.limit(), 16)));
    }

    bool turnsAway(const QList<QByteArray>& keys) const {
        return !m_cutoff.isEmpty() && m_plan.compareKeys(keys, m_cutoff) > 0;
    }
    void add(Candidate&& c) {
        m_rows.push_back(std::move(c));
        const int limit = m_plan.limit();
        if (limit >= 0 && m_rows.size() >= 2 * static_cast<size_t>(std::max(limit, 16))) cut();
    }
    // The result in the plan's order, at most the limit.
    std::vector<Candidate> take() {
        cut();
        return std::move(m_rows);
    }

private:
    void cut() {
        std::sort(m_rows.begin(), m_rows.end(),
                  [&](const Candidate& a, const Candidate& b) { return m_plan.compareKeys(a.keys, b.keys) < 0; });
        const int limit = m_plan.limit();
        if (limit < 0 || m_rows.size() < static_cast<size_t>(limit)) return;
        m_rows.resize(static_cast<size_t>(limit));
        if (limit > 0) m_cutoff = m_rows.back().keys;
    }

    const QueryPlan& m_plan;
    std::vector<Candidate> m_rows;
    QList<QByteArray> m_cutoff;
};

// Row id -> whether the query took the document, for every candidate already judged.
using Seen = QHash<qint64, bool>;

using IndexEntry = std::pair<QString, QByteArray>;  // field name ("a.b", "[]tags"), truncated key

qint64 toNanos(const Timestamp& t) { return t.seconds * 1'000'000'000LL + t.nanoseconds; }
Timestamp fromNanos(qint64 n) {
    qint64 s = n / 1'000'000'000LL, ns = n % 1'000'000'000LL;
    if (ns < 0) {
        ns += 1'000'000'000LL;
        --s;
    }
    return {s, static_cast<qint32>(ns)};
}

[[noreturn]] void invalid(const QString& message) { throw Error(ErrorCode::InvalidArgument, message); }

bool isSentinel(const QVariant& v) { return v.metaType() == QMetaType::fromType<FieldValue>(); }

QString canonicalSegment(const QString& s) { return FieldPath::canonicalSegment(s); }

// The index rows a document has for the wanted field names ("a.b", "[]tags"): a field's own key,
// and one key per element of an array under the "[]" form of its name.
using WantedFields = std::function<bool(const QString&)>;

void collectEntries(const QString& prefix, const QVariantMap& map, const WantedFields& wanted, std::vector<IndexEntry>& out) {
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString name = prefix.isEmpty() ? canonicalSegment(it.key()) : prefix + u'.' + canonicalSegment(it.key());
        if (wanted(name)) out.emplace_back(name, orderKey(it.value()).left(kMaxIndexKey));
        const int type = it.value().metaType().id();
        if (type == QMetaType::QVariantMap) {
            collectEntries(name, *static_cast<const QVariantMap*>(it.value().constData()), wanted, out);
        } else if (type == QMetaType::QVariantList) {
            const QString arrayName = u"[]"_s + name;
            if (!wanted(arrayName)) continue;
            for (const QVariant& e : *static_cast<const QVariantList*>(it.value().constData()))
                out.emplace_back(arrayName, orderKey(e).left(kMaxIndexKey));
        }
    }
}

std::vector<IndexEntry> indexEntries(const QVariantMap& data, const WantedFields& wanted) {
    std::vector<IndexEntry> out;
    collectEntries(QString(), data, wanted, out);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int containerDepth(const QVariant& v) {
    const int type = v.metaType().id();
    if (type == QMetaType::QVariantMap) {
        int d = 0;
        for (const QVariant& c : *static_cast<const QVariantMap*>(v.constData())) d = std::max(d, containerDepth(c));
        return d + 1;
    }
    if (type == QMetaType::QVariantList) {
        int d = 0;
        for (const QVariant& c : *static_cast<const QVariantList*>(v.constData())) d = std::max(d, containerDepth(c));
        return d + 1;
    }
    return 0;
}

// Whether a (normalized) value holds a sentinel: only maps can.
bool holdsSentinel(const QVariant& value) {
    if (isSentinel(value)) return true;
    if (value.metaType().id() != QMetaType::QVariantMap) return false;
    for (const QVariant& v : *static_cast<const QVariantMap*>(value.constData()))
        if (holdsSentinel(v)) return true;
    return false;
}

// Takes the sentinels out of a (normalized) value, noting them as transforms at their paths.
QVariant stripSentinels(const QVariant& value, const FieldPath& at, QList<Transform>& transforms) {
    if (value.metaType().id() != QMetaType::QVariantMap || !holdsSentinel(value)) return value;
    QVariantMap out;
    const QVariantMap in = value.toMap();
    for (auto it = in.constBegin(); it != in.constEnd(); ++it) {
        const FieldPath p = at.child(it.key());
        if (isSentinel(it.value())) {
            const FieldValue fv = it.value().value<FieldValue>();
            if (fv.kind == FieldValue::Kind::Delete)
                invalid(u"Field deletion can only be used in an update or a merge: "_s + p.canonical());
            transforms.append({p, fv});
            continue;
        }
        out.insert(it.key(), stripSentinels(it.value(), p, transforms));
    }
    return out;
}

void mergeLeaves(const QVariantMap& data, const FieldPath& prefix, QVariantMap& result, QList<Transform>& transforms) {
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        const FieldPath p = prefix.child(it.key());
        const QVariant& v = it.value();
        if (isSentinel(v)) {
            const FieldValue fv = v.value<FieldValue>();
            if (fv.kind == FieldValue::Kind::Delete) p.remove(result);
            else transforms.append({p, fv});
        } else if (v.metaType().id() == QMetaType::QVariantMap && !v.toMap().isEmpty()) {
            mergeLeaves(v.toMap(), p, result, transforms);
        } else {
            p.set(result, v);
        }
    }
}

void applyTransforms(QVariantMap& result, const QList<Transform>& transforms, const Timestamp& now) {
    for (const Transform& t : transforms) {
        const QVariant* current = t.path.find(result);
        switch (t.value.kind) {
        case FieldValue::Kind::ServerTimestamp: t.path.set(result, QVariant::fromValue(now)); break;
        case FieldValue::Kind::Increment: {
            const ValueType ct = current ? valueType(*current) : ValueType::Null;
            const ValueType ot = valueType(t.value.operand);
            QVariant next;
            if (ct == ValueType::Integer && ot == ValueType::Integer) {
                const qint64 a = current->toLongLong(), b = t.value.operand.toLongLong();
                qint64 sum;
                if (__builtin_add_overflow(a, b, &sum))
                    sum = b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
                next = QVariant::fromValue(sum);
            } else if (ct == ValueType::Integer || ct == ValueType::Double) {
                next = QVariant(current->toDouble() + t.value.operand.toDouble());
            } else {
                next = t.value.operand;  // a missing or non-numeric field starts from the operand
            }
            t.path.set(result, next);
            break;
        }
        case FieldValue::Kind::ArrayUnion: {
            QVariantList list = (current && current->metaType().id() == QMetaType::QVariantList) ? current->toList() : QVariantList();
            for (const QVariant& e : t.value.elements) {
                bool present = false;
                for (const QVariant& have : std::as_const(list)) present = present || valuesEqual(have, e);
                if (!present) list.append(e);
            }
            t.path.set(result, list);
            break;
        }
        case FieldValue::Kind::ArrayRemove: {
            QVariantList list = (current && current->metaType().id() == QMetaType::QVariantList) ? current->toList() : QVariantList();
            list.removeIf([&](const QVariant& have) {
                for (const QVariant& e : t.value.elements)
                    if (valuesEqual(have, e)) return true;
                return false;
            });
            t.path.set(result, list);
            break;
        }
        case FieldValue::Kind::Delete: t.path.remove(result); break;
        }
    }
}

struct Listener {
    enum class Kind { Document, Query };

    Kind kind = Kind::Document;
    AuthContext auth;
    QString path;
    ResourcePath resource;
    std::optional<QueryPlan> plan;
    DocumentStore::DocumentCallback onDocument;
    DocumentStore::QueryCallback onQuery;
    DocumentStore::ErrorCallback onError;
    bool lastExists = false;
    QVariantMap lastData;
    QList<ResultRow> lastRows;
    QSet<QString> lastPaths;
    QString thread;  // the thread whose membership decides what this listener may read, if any
    bool failed = false;
};

}  // namespace

namespace {

DocumentSnapshot toSnapshot(const QString& path, const std::optional<QVariantMap>& data, const Timestamp& c, const Timestamp& m) {
    DocumentSnapshot s;
    s.path = path;
    s.exists = data.has_value();
    if (data) {
        s.data = *data;
        s.createTime = c;
        s.updateTime = m;
    }
    return s;
}

// collection + "/" + id in one allocation when the id is ASCII, as ids mostly are.
QString documentPath(const QString& collection, QByteArrayView idUtf8) {
    for (const char c : idUtf8)
        if (static_cast<quint8>(c) >= 0x80) return collection + u'/' + QString::fromUtf8(idUtf8);
    QString path;
    path.reserve(collection.size() + 1 + idUtf8.size());
    path.append(collection).append(u'/').append(QLatin1StringView(idUtf8));
    return path;
}

DocumentSnapshot rowSnapshot(const ResultRow& r) { return toSnapshot(r.path, r.data, r.createTime, r.updateTime); }

}  // namespace

struct DocumentStore::Impl {
    AccessRules::UrlCheck storedUrl;
    SqliteDatabase db;
    QHash<QString, qint64> collectionIds;
    QHash<qint64, qint64> collectionGroups;
    QHash<qint64, QString> collectionPaths;
    QHash<qint64, QByteArray> collectionKeyPrefixes;  // documentKeyPrefix of the collection's path
    // Reused between candidates: their stored field keys, document key and sort keys.
    QList<StoredFieldKey> scratchFields;
    QByteArray scratchDocumentKey;
    QList<QByteArray> scratchKeys;
    qint64 queryGroup = -1;  // the group of the group query being run
    QHash<QString, qint64> groupIds;
    QHash<QString, qint64> fieldIds;
    GroupIndexes groupIndexes;
    QHash<qint64, QSet<QString>> groupFieldsById;  // group id -> indexed field names (with "[]" forms)
    // The configured composite indexes. Writes keep the entries of all of them; queries use one only
    // once every document stored before it was configured has its entries (`ready`).
    struct Composite {
        CompiledComposite index;
        qint64 id = -1;      // its row in cindexes, and its entries' ix
        bool ready = false;
    };
    std::vector<Composite> composites;
    int indexingGeneration = 0;  // a build step scheduled for an earlier open does nothing
    // Collection id -> the field names its index holds. A collection's field is indexed from the
    // first query that reaches its documents through it on; until then writes spend nothing on it.
    QHash<qint64, QSet<QString>> collectionFieldsById;
    qint64 dataVersion = -1;  // changes when another connection commits
    std::map<ListenerId, Listener> listeners;
    ListenerId nextListener = 1;
    QList<std::pair<ListenerId, std::function<void()>>> pending;
    bool deliveryScheduled = false;
    bool cacheReleaseScheduled = false;
    int checkpointRequestedAt = 0;  // the log's size at the last background checkpoint asked for

    void clearCaches() {
        groupFieldsById.clear();
        collectionFieldsById.clear();
        dataVersion = -1;
        collectionIds.clear();
        collectionGroups.clear();
        collectionPaths.clear();
        collectionKeyPrefixes.clear();
        groupIds.clear();
        fieldIds.clear();
    }

    // The id of `name` in one of the store's tables of names (its statements `select` and `insert`),
    // added there when `create` is set (-1 otherwise); `known` holds the ids already looked up.
    qint64 nameId(QHash<QString, qint64>& known, const char* select, const char* insert, const QString& name,
                  bool create) {
        auto it = known.constFind(name);
        if (it != known.constEnd()) return *it;
        auto& q = db.prepare(select);
        q.bindText(1, name);
        qint64 id = -1;
        if (q.step()) id = q.int64(0);
        q.reset();
        if (id < 0) {
            if (!create) return -1;
            db.prepare(insert).bindText(1, name).run();
            id = db.lastInsertId();
        }
        known.insert(name, id);
        return id;
    }

    qint64 groupId(const QString& name, bool create) {
        return nameId(groupIds, "SELECT id FROM groups WHERE name = ?1", "INSERT INTO groups(name) VALUES (?1)", name,
                      create);
    }

    const QSet<QString>& groupFields(qint64 grp, const QString& name) {
        auto it = groupFieldsById.find(grp);
        if (it == groupFieldsById.end()) {
            QSet<QString> fields;
            for (const QString& f : groupIndexes.value(name)) {
                const QString canonical = FieldPath::parse(f).canonical();
                fields.insert(canonical);
                fields.insert(u"[]"_s + canonical);
            }
            it = groupFieldsById.insert(grp, fields);
        }
        return *it;
    }

    const QSet<QString>& collectionFields(qint64 coll) {
        auto it = collectionFieldsById.find(coll);
        if (it == collectionFieldsById.end()) {
            QSet<QString> fields;
            auto& q = db.prepare("SELECT f.name FROM idxfields i JOIN fields f ON f.id = i.field WHERE i.coll = ?1");
            q.bind(1, coll);
            while (q.step()) fields.insert(q.text(0));
            q.reset();
            it = collectionFieldsById.insert(coll, fields);
        }
        return *it;
    }

    // Another process may have indexed more fields of a collection since they were read: they are
    // read again then, so that this connection's writes keep those index rows too.
    void noticeOtherWriters() {
        auto& q = db.prepare("PRAGMA data_version");
        const qint64 version = q.step() ? q.int64(0) : -1;
        q.reset();
        if (version != dataVersion) collectionFieldsById.clear();
        dataVersion = version;
    }

    // The collection index fields a query of one collection reads through: the fields of its
    // equality and range conditions and its first order.
    static QStringList fieldsReadThroughIndex(const QueryPlan& plan) {
        QStringList names;
        for (const auto& conj : plan.disjuncts()) {
            for (const Condition& c : conj) {
                if (c.field.isDocumentId()) continue;
                const bool arrayOp = c.op == FilterOp::ArrayContains || c.op == FilterOp::ArrayContainsAny;
                if (c.isEqualityLike()) names.append((arrayOp ? u"[]"_s : QString()) + c.field.canonical());
                else if (c.isRange()) names.append(c.field.canonical());
            }
        }
        const Order& first = plan.orders().first();
        if (!first.field.isDocumentId()) names.append(first.field.canonical());
        return names;
    }

    // Indexes the fields the query needs within its collection when they are not yet: one pass
    // over the collection's documents, after which every write keeps those rows up to date.
    void ensureCollectionFields(const QueryPlan& plan) {
        const qint64 coll = collectionId(plan.parent().toString(), false);
        if (coll < 0) return;
        const QStringList needed = fieldsReadThroughIndex(plan);
        auto missingFrom = [&](const QSet<QString>& have) {
            QSet<QString> missing;
            for (const QString& n : needed)
                if (!have.contains(n)) missing.insert(n);
            return missing;
        };
        const QSet<QString>& have = collectionFields(coll);
        if (std::all_of(needed.cbegin(), needed.cend(), [&](const QString& n) { return have.contains(n); })) return;
        const bool ownTransaction = !db.inTransaction();
        if (ownTransaction) db.run("BEGIN IMMEDIATE");
        try {
            noticeOtherWriters();
            const QSet<QString> missing = missingFrom(collectionFields(coll));
            if (!missing.isEmpty()) indexCollectionFields(coll, missing);
            if (ownTransaction) db.run("COMMIT");
        } catch (...) {
            if (ownTransaction) {
                try {
                    db.exec("ROLLBACK");
                } catch (...) {
                }
            }
            clearCaches();
            throw;
        }
    }

    void indexCollectionFields(qint64 coll, const QSet<QString>& names) {
        for (const QString& n : names)
            db.prepare("INSERT OR IGNORE INTO idxfields(coll, field) VALUES (?1, ?2)").bind(1, coll).bind(2, fieldId(n, true)).run();
        QList<std::pair<qint64, QByteArray>> docs;
        auto& q = db.prepare("SELECT id, data FROM docs WHERE coll = ?1");
        q.bind(1, coll);
        while (q.step()) docs.append({q.int64(0), q.blob(1)});
        q.reset();
        const WantedFields wanted = [&](const QString& name) { return names.contains(name); };
        for (const auto& [rowid, bytes] : std::as_const(docs))
            for (const IndexEntry& e : indexEntries(decodeDocument(bytes), wanted)) insertEntry(coll, -1, rowid, e, false, true);
        collectionFieldsById[coll].unite(names);
    }

    qint64 collectionId(const QString& path, bool create) {
        auto it = collectionIds.constFind(path);
        if (it != collectionIds.constEnd()) return *it;
        auto& q = db.prepare("SELECT id, grp FROM colls WHERE path = ?1");
        q.bindText(1, path);
        qint64 id = -1, grp = -1;
        if (q.step()) {
            id = q.int64(0);
            grp = q.int64(1);
        }
        q.reset();
        if (id < 0) {
            if (!create) return -1;
            grp = groupId(path.section(u'/', -1), true);
            db.prepare("INSERT INTO colls(path, grp) VALUES (?1, ?2)").bindText(1, path).bind(2, grp).run();
            id = db.lastInsertId();
        }
        collectionIds.insert(path, id);
        collectionGroups.insert(id, grp);
        collectionPaths.insert(id, path);
        return id;
    }

    // The path of a collection by its id (its group lands in collectionGroups).
    const QString& collectionPath(qint64 coll) {
        auto it = collectionPaths.constFind(coll);
        if (it != collectionPaths.constEnd()) return *it;
        auto& q = db.prepare("SELECT path, grp FROM colls WHERE id = ?1");
        q.bind(1, coll);
        QString path;
        qint64 grp = -1;
        if (q.step()) {
            path = q.text(0);
            grp = q.int64(1);
        }
        q.reset();
        collectionGroups.insert(coll, grp);
        return *collectionPaths.insert(coll, path);
    }

    const QByteArray& collectionKeyPrefix(qint64 coll) {
        auto it = collectionKeyPrefixes.constFind(coll);
        if (it != collectionKeyPrefixes.constEnd()) return *it;
        return *collectionKeyPrefixes.insert(coll, documentKeyPrefix(collectionPath(coll)));
    }

    qint64 fieldId(const QString& name, bool create) {
        return nameId(fieldIds, "SELECT id FROM fields WHERE name = ?1", "INSERT INTO fields(name) VALUES (?1)", name,
                      create);
    }

    std::optional<StoredDoc> load(const ResourcePath& path) {
        const qint64 coll = collectionId(path.parent().toString(), false);
        if (coll < 0) return std::nullopt;
        auto& q = db.prepare("SELECT id, data, ctime, mtime FROM docs WHERE coll = ?1 AND name = ?2");
        q.bind(1, coll).bindText(2, path.lastSegment());
        std::optional<StoredDoc> out;
        if (q.step()) {
            StoredDoc doc;
            doc.rowid = q.int64(0);
            const QByteArray bytes = q.blob(1);
            doc.createTime = fromNanos(q.int64(2));
            doc.updateTime = fromNanos(q.int64(3));
            q.reset();
            doc.data = decodeDocument(bytes);
            out = std::move(doc);
        }
        q.reset();
        return out;
    }

    // Reads one document by row id and keeps it while it can be part of the result; true when the
    // plan accepts it (kept or not).
    bool consider(qint64 rowid, const QueryPlan& plan, Seen& seen, Selection& selection, bool filterHolds = false) {
        if (const auto it = seen.constFind(rowid); it != seen.constEnd()) return *it;
        auto& q = db.prepare("SELECT coll, name, data, ctime, mtime FROM docs WHERE id = ?1");
        q.bind(1, rowid);
        bool accepted = false;
        if (q.step()) accepted = judge(rowid, q, 0, plan, seen, selection, filterHolds);
        q.reset();
        return accepted;
    }

    // A document already read by the statement `q` (its coll, name, data, ctime and mtime from
    // column `at` on), as an index walk joined with the documents reads it: kept while it can be part
    // of the result; true when the plan accepts it. Filters and orders are judged on keys read
    // straight from the stored form where the plan allows, so most candidates never become values.
    // filterHolds: the way the candidate was found proves it matches the filter (only the order
    // fields and the cursors are left to judge).
    bool judge(qint64 rowid, const SqliteStatement& q, int at, const QueryPlan& plan, Seen& seen, Selection& selection,
               bool filterHolds = false) {
        // A document met again (another branch of an OR, another element of an array) keeps its
        // verdict, so that a branch's walk counts it towards its limit without keeping it twice.
        if (const auto it = seen.constFind(rowid); it != seen.constEnd()) return *it;
        auto verdict = seen.insert(rowid, false);
        const qint64 coll = q.int64(at);
        const QByteArrayView name = q.blobView(at + 1);
        const QByteArrayView bytes = q.blobView(at + 2);
        if (plan.isGroup()) {
            auto grp = collectionGroups.constFind(coll);
            if (grp == collectionGroups.constEnd()) {
                collectionPath(coll);  // brings the collection's group into collectionGroups
                grp = collectionGroups.constFind(coll);
            }
            if (*grp != queryGroup) return false;
        }
        scratchKeys.clear();  // drops the last candidate's hold on the scratch buffers
        // A new buffer each time (the last one is held by the kept candidate's keys), sized once.
        const QByteArray& prefix = collectionKeyPrefix(coll);
        scratchDocumentKey = QByteArray();
        scratchDocumentKey.reserve(prefix.size() + name.size() + 4);
        scratchDocumentKey.append(prefix);
        appendDocumentKeyId(scratchDocumentKey, name);
        bool accepted;
        if (filterHolds && plan.judgesStoredKeys()) {
            readStoredFieldKeys(bytes, plan.orderFields(), scratchFields);
            accepted = plan.sortKeysStored(scratchFields, scratchDocumentKey, scratchKeys);
        } else if (plan.judgesStoredKeys()) {
            readStoredFieldKeys(bytes, plan.topLevelFields(), scratchFields);
            accepted = plan.matchesStored(scratchFields, scratchDocumentKey, scratchKeys);
        } else {
            const QString path = collectionPath(coll) + u'/' + QString::fromUtf8(name);
            const QVariantMap data = decodeDocumentFields(bytes.toByteArray(), plan.topLevelFields());
            accepted = plan.matchesFilter(path, data);
            if (accepted) {
                scratchKeys = plan.sortKeys(path, data);
                accepted = !scratchKeys.isEmpty() && plan.withinCursors(scratchKeys);
            }
        }
        *verdict = accepted;
        if (accepted && !selection.turnsAway(scratchKeys))
            selection.add({coll, name.toByteArray(), bytes.toByteArray(), q.int64(at + 3), q.int64(at + 4), scratchKeys});
        return accepted;
    }

    // Every document under one index key, read in the same walk as the key (a join with the
    // documents instead of one more statement per candidate).
    void considerKey(bool group, qint64 scope, qint64 field, const QByteArray& key, const QueryPlan& plan,
                     Seen& seen, Selection& selection) {
        auto& q = group ? db.prepare("SELECT i.doc, d.coll, d.name, d.data, d.ctime, d.mtime FROM gidx i CROSS JOIN docs d"
                                     " ON d.id = i.doc WHERE i.grp = ?1 AND i.field = ?2 AND i.val = ?3")
                        : db.prepare("SELECT i.doc, d.coll, d.name, d.data, d.ctime, d.mtime FROM idx i CROSS JOIN docs d"
                                     " ON d.id = i.doc WHERE i.coll = ?1 AND i.field = ?2 AND i.val = ?3");
        q.bind(1, scope).bind(2, field).bind(3, key);
        while (q.step()) judge(q.int64(0), q, 1, plan, seen, selection);
        q.reset();
    }

    // Counts the documents with this index key up to cap (the index alone: no document is read).
    qint64 estimate(bool group, qint64 scope, qint64 field, const QByteArray& key, qint64 cap) {
        auto& q = group ? db.prepare("SELECT doc FROM gidx WHERE grp = ?1 AND field = ?2 AND val = ?3 LIMIT ?4")
                        : db.prepare("SELECT doc FROM idx WHERE coll = ?1 AND field = ?2 AND val = ?3 LIMIT ?4");
        q.bind(1, scope).bind(2, field).bind(3, key).bind(4, cap);
        qint64 n = 0;
        while (q.step()) ++n;
        q.reset();
        return n;
    }

    QList<qint64> lookup(bool group, qint64 scope, qint64 field, const QByteArray& lo, const QByteArray& hi) {
        auto& q = group ? db.prepare("SELECT doc FROM gidx WHERE grp = ?1 AND field = ?2 AND val >= ?3 AND val <= ?4")
                        : db.prepare("SELECT doc FROM idx WHERE coll = ?1 AND field = ?2 AND val >= ?3 AND val <= ?4");
        q.bind(1, scope).bind(2, field).bind(3, lo).bind(4, hi);
        QList<qint64> out;
        while (q.step()) out.append(q.int64(0));
        q.reset();
        return out;
    }

    // How one conjunction reaches its candidates through the index.
    struct Access {
        enum class Kind { None, Keys, Range, Composite } kind = Kind::None;
        qint64 field = -1;
        QList<QByteArray> keys;  // Keys: exact index keys
        QByteArray lo, hi;       // Range: inclusive bounds
        qint64 estimate = 0;
        bool counted = false;      // Keys: the estimate is the exact count (it stayed under its cap)
        bool impossible = false;  // a field never indexed: the conjunction matches nothing
        qint64 composite = -1;    // Composite: the index's id, and how it is walked
        CompiledComposite::Walk walk;
    };

    // A ready composite index that serves the conjunction in the plan's order, if any. Only worth it
    // with a limit: the walk then stops after that many documents of each equality.
    Access compositeAccess(const QueryPlan& plan, const QList<Condition>& conj) {
        Access a;
        if (!plan.isGroup() || plan.limit() < 0) return a;
        for (const Composite& c : composites) {
            if (!c.ready) continue;
            std::optional<CompiledComposite::Walk> walk = c.index.walkFor(plan, conj);
            if (!walk) continue;
            a.kind = Access::Kind::Composite;
            a.composite = c.id;
            a.walk = std::move(*walk);
            break;
        }
        return a;
    }

    // The documents of one equality part of a composite index in the plan's order (the entries
    // are sorted that way), stopping once the limit is reached: no document after that place can
    // come before the ones taken. Documents that share an order part (ties, or values cut at the
    // same long prefix) are all read; Selection puts them in order.
    // The first walk of a query reads the documents in the same statement (a join); later ones
    // (the other branches of an OR) meet documents already judged, mostly, and read only the
    // entries, fetching a document only when it is new.
    void walkComposite(const Access& a, const QByteArray& eq, const QueryPlan& plan, Seen& seen, Selection& selection) {
#define VX_JOINED "SELECT c.doc, c.ord, d.coll, d.name, d.data, d.ctime, d.mtime FROM cidx c CROSS JOIN docs d ON d.id = c.doc"
#define VX_ENTRIES "SELECT c.doc, c.ord FROM cidx c"
#define VX_WHERE " WHERE c.ix = ?1 AND c.eq = ?2 AND c.ord >= ?3"
#define VX_BOUND " AND c.ord < ?4"
        static const char* const statements[2][2][2] = {
            {{VX_ENTRIES VX_WHERE " ORDER BY c.ord ASC", VX_ENTRIES VX_WHERE VX_BOUND " ORDER BY c.ord ASC"},
             {VX_ENTRIES VX_WHERE " ORDER BY c.ord DESC", VX_ENTRIES VX_WHERE VX_BOUND " ORDER BY c.ord DESC"}},
            {{VX_JOINED VX_WHERE " ORDER BY c.ord ASC", VX_JOINED VX_WHERE VX_BOUND " ORDER BY c.ord ASC"},
             {VX_JOINED VX_WHERE " ORDER BY c.ord DESC", VX_JOINED VX_WHERE VX_BOUND " ORDER BY c.ord DESC"}},
        };
#undef VX_JOINED
#undef VX_ENTRIES
#undef VX_WHERE
#undef VX_BOUND
        const bool joined = seen.isEmpty();
        const bool bounded = !a.walk.hi.isEmpty();
        auto& q = db.prepare(statements[joined ? 1 : 0][a.walk.descending ? 1 : 0][bounded ? 1 : 0]);
        q.bind(1, a.composite).bind(2, eq).bind(3, a.walk.lo);
        if (bounded) q.bind(4, a.walk.hi);
        qsizetype matched = 0;
        QByteArray lastKept;
        while (q.step()) {
            const QByteArrayView order = q.blobView(1);
            if (matched >= plan.limit() && !CompiledComposite::orderTie(order, lastKept)) break;
            const bool proven = a.walk.entriesProveFilter;
            const bool accepted = joined ? judge(q.int64(0), q, 2, plan, seen, selection, proven)
                                         : consider(q.int64(0), plan, seen, selection, proven);
            if (accepted) {
                ++matched;
                lastKept = order.toByteArray();
            }
        }
        q.reset();
    }

    // enough: an equality with at most this many candidates is taken without counting the others
    // (reading that few costs less than counting another condition's matches).
    Access chooseAccess(const QList<Condition>& conj, bool group, qint64 scope, const QSet<QString>& indexed, qint64 enough) {
        Access best;
        for (const Condition& c : conj) {
            if (best.kind != Access::Kind::None && best.counted && best.estimate <= enough) break;
            if (!c.isEqualityLike() || c.field.isDocumentId()) continue;
            const bool arrayOp = c.op == FilterOp::ArrayContains || c.op == FilterOp::ArrayContainsAny;
            const QString name = (arrayOp ? u"[]"_s : QString()) + c.field.canonical();
            if (group && !indexed.contains(name)) continue;
            const qint64 field = fieldId(name, false);
            Access a;
            a.kind = Access::Kind::Keys;
            a.field = field;
            if (field < 0) {
                a.impossible = true;
                return a;
            }
            const QList<QByteArray> keys = (c.op == FilterOp::In || c.op == FilterOp::ArrayContainsAny) ? c.keys : QList<QByteArray>{c.key};
            // Counting stops at the best count so far: only the smallest matters.
            const qint64 cap = best.kind == Access::Kind::None ? kEstimateCap : best.estimate;
            for (const QByteArray& k : keys) {
                a.keys.append(k.left(kMaxIndexKey));
                if (a.estimate < cap) a.estimate += estimate(group, scope, field, a.keys.last(), cap - a.estimate);
            }
            a.counted = a.estimate < cap;
            if (best.kind == Access::Kind::None || a.estimate < best.estimate) best = a;
        }
        if (best.kind != Access::Kind::None) return best;
        for (const Condition& c : conj) {
            if (!c.isRange() || c.field.isDocumentId()) continue;
            if (group && !indexed.contains(c.field.canonical())) continue;
            const qint64 field = fieldId(c.field.canonical(), false);
            Access a;
            a.kind = Access::Kind::Range;
            a.field = field;
            if (field < 0) {
                a.impossible = true;
                return a;
            }
            a.lo = typeKeyLow(c.value);
            a.hi = typeKeyHigh(c.value);
            for (const Condition& other : conj) {
                if (!(other.field == c.field) || !other.isRange()) continue;
                const QByteArray k = other.key.left(kMaxIndexKey);
                if (other.op == FilterOp::Greater || other.op == FilterOp::GreaterOrEqual) a.lo = std::max(a.lo, k);
                else a.hi = std::min(a.hi, k);
            }
            a.estimate = kEstimateCap;
            return a;
        }
        return best;
    }

    // One read transaction for the whole query: a consistent view, and one lock instead of one
    // per statement.
    QList<ResultRow> execute(const QueryPlan& plan) {
        if (!plan.isGroup()) ensureCollectionFields(plan);
        if (db.inTransaction()) return executeInTransaction(plan);
        db.run("BEGIN");
        try {
            QList<ResultRow> rows = executeInTransaction(plan);
            db.run("COMMIT");
            return rows;
        } catch (...) {
            try {
                db.exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    }

    QList<ResultRow> executeInTransaction(const QueryPlan& plan) {
        const bool group = plan.isGroup();
        const qint64 scope = group ? groupId(plan.collectionId(), false) : collectionId(plan.parent().toString(), false);
        QList<ResultRow> rows;
        if (scope < 0) return rows;
        queryGroup = group ? scope : -1;
        Seen seen;
        if (plan.limit() >= 0) seen.reserve(4 * std::max(plan.limit(), 16));
        Selection selection(plan);
        const QSet<QString> noFields;
        const QSet<QString>& indexed = group ? groupFields(scope, plan.collectionId()) : noFields;

        QList<Access> accesses;
        bool allSmall = true, allReachable = true;
        for (const auto& conj : plan.disjuncts()) {
            Access a = compositeAccess(plan, conj);
            if (a.kind == Access::Kind::Composite) {
                accesses.append(std::move(a));  // at most the limit per equality part: small
                continue;
            }
            a = chooseAccess(conj, group, scope, indexed, kEnoughCandidatesPerResult * std::max(plan.limit(), 16));
            if (a.impossible) continue;  // matches nothing: no candidates needed
            if (a.kind == Access::Kind::None) allReachable = false;
            if (a.kind != Access::Kind::Keys || a.estimate >= kEstimateCap) allSmall = false;
            accesses.append(a);
        }
        if (accesses.isEmpty()) return rows;
        const Order& first = plan.orders().first();
        const bool canScanOrder = !first.field.isDocumentId() && (!group || indexed.contains(first.field.canonical()));
        bool hasFilters = false;
        for (const auto& conj : plan.disjuncts()) hasFilters = hasFilters || !conj.isEmpty();
        if (group && !allReachable && !canScanOrder && (hasFilters || !first.field.isDocumentId()))
            throw Error(ErrorCode::FailedPrecondition,
                        u"The query needs a collection-group index on a field of \""_s + plan.collectionId() + u"\""_s);

        if (allSmall || (allReachable && !(canScanOrder && plan.limit() >= 0))) {
            for (const Access& a : std::as_const(accesses)) {
                if (a.kind == Access::Kind::Composite) {
                    for (const QByteArray& eq : a.walk.equalityKeys) walkComposite(a, eq, plan, seen, selection);
                    continue;
                }
                if (a.kind == Access::Kind::Keys) {
                    for (const QByteArray& k : a.keys) considerKey(group, scope, a.field, k, plan, seen, selection);
                    continue;
                }
                const QList<qint64> ids = lookup(group, scope, a.field, a.lo, a.hi);
                for (qint64 id : ids) consider(id, plan, seen, selection);
            }
        } else if (canScanOrder) {
            scanInOrder(plan, group, scope, seen, selection);
        } else {
            scanScope(plan, group, scope, seen, selection);
        }

        std::vector<Candidate> chosen = selection.take();
        rows.reserve(static_cast<qsizetype>(chosen.size()));
        for (Candidate& c : chosen) {
            ResultRow r;
            r.path = documentPath(collectionPath(c.coll), c.name);
            r.data = decodeDocument(c.bytes);
            r.createTime = fromNanos(c.ctime);
            r.updateTime = fromNanos(c.mtime);
            r.keys = std::move(c.keys);
            rows.append(std::move(r));
        }
        if (plan.reverseResult()) std::reverse(rows.begin(), rows.end());
        return rows;
    }

    // Walks the index of the first order field in query order; with a limit it stops as soon as
    // enough documents matched and the next key differs (ties are settled by the later orders).
    void scanInOrder(const QueryPlan& plan, bool group, qint64 scope, Seen& seen, Selection& selection) {
        const Order& first = plan.orders().first();
        const qint64 field = fieldId(first.field.canonical(), false);
        if (field < 0) return;
        bool inclusive = true;
        QByteArray lo = plan.firstOrderLowKey(inclusive).left(kMaxIndexKey);
        QByteArray hi = plan.firstOrderHighKey(inclusive).left(kMaxIndexKey);
        if (plan.disjuncts().size() == 1) {
            for (const Condition& c : plan.disjuncts().first()) {
                if (!(c.field == first.field)) continue;
                const QByteArray k = c.key.left(kMaxIndexKey);
                if (c.op == FilterOp::Equal) {
                    lo = std::max(lo, k);
                    hi = hi.isEmpty() ? k : std::min(hi, k);
                } else if (c.op == FilterOp::Greater || c.op == FilterOp::GreaterOrEqual) {
                    lo = std::max(lo, k);
                    const QByteArray th = typeKeyHigh(c.value);
                    hi = hi.isEmpty() ? th : std::min(hi, th);
                } else if (c.op == FilterOp::Less || c.op == FilterOp::LessOrEqual) {
                    lo = std::max(lo, typeKeyLow(c.value));
                    hi = hi.isEmpty() ? k : std::min(hi, k);
                }
            }
        }
        if (hi.isEmpty()) hi = QByteArray(1, static_cast<char>(0xFF));
        // The documents are read in the same walk (a join), in the index's order.
        const char* sqlAsc = group ? "SELECT i.doc, i.val, d.coll, d.name, d.data, d.ctime, d.mtime FROM gidx i CROSS JOIN docs d"
                                     " ON d.id = i.doc WHERE i.grp = ?1 AND i.field = ?2 AND i.val >= ?3 AND i.val <= ?4 ORDER BY i.val ASC"
                                   : "SELECT i.doc, i.val, d.coll, d.name, d.data, d.ctime, d.mtime FROM idx i CROSS JOIN docs d"
                                     " ON d.id = i.doc WHERE i.coll = ?1 AND i.field = ?2 AND i.val >= ?3 AND i.val <= ?4 ORDER BY i.val ASC";
        const char* sqlDesc = group ? "SELECT i.doc, i.val, d.coll, d.name, d.data, d.ctime, d.mtime FROM gidx i CROSS JOIN docs d"
                                      " ON d.id = i.doc WHERE i.grp = ?1 AND i.field = ?2 AND i.val >= ?3 AND i.val <= ?4 ORDER BY i.val DESC"
                                    : "SELECT i.doc, i.val, d.coll, d.name, d.data, d.ctime, d.mtime FROM idx i CROSS JOIN docs d"
                                      " ON d.id = i.doc WHERE i.coll = ?1 AND i.field = ?2 AND i.val >= ?3 AND i.val <= ?4 ORDER BY i.val DESC";
        auto& q = db.prepare(first.descending ? sqlDesc : sqlAsc);
        q.bind(1, scope).bind(2, field).bind(3, lo).bind(4, hi);
        qsizetype matched = 0;
        QByteArray lastKey;
        while (q.step()) {
            const QByteArrayView key = q.blobView(1);
            if (plan.limit() >= 0 && matched >= plan.limit() && key != QByteArrayView(lastKey)) break;
            if (judge(q.int64(0), q, 2, plan, seen, selection)) {
                ++matched;
                lastKey = key.toByteArray();
            }
        }
        q.reset();
    }

    void scanScope(const QueryPlan& plan, bool group, qint64 scope, Seen& seen, Selection& selection) {
        if (group) {
            auto& q = db.prepare("SELECT d.id FROM docs d JOIN colls c ON c.id = d.coll WHERE c.grp = ?1");
            q.bind(1, scope);
            QList<qint64> ids;
            while (q.step()) ids.append(q.int64(0));
            q.reset();
            for (qint64 id : std::as_const(ids)) consider(id, plan, seen, selection);
            return;
        }
        // Within one collection the document key order is the id order.
        const bool desc = plan.orders().first().descending;
        auto& q = db.prepare(desc ? "SELECT id FROM docs WHERE coll = ?1 ORDER BY name DESC"
                                  : "SELECT id FROM docs WHERE coll = ?1 ORDER BY name ASC");
        q.bind(1, scope);
        QList<qint64> ids;
        while (q.step()) ids.append(q.int64(0));
        q.reset();
        qsizetype matched = 0;
        for (qint64 id : std::as_const(ids)) {
            if (plan.limit() >= 0 && matched >= plan.limit()) break;
            if (consider(id, plan, seen, selection)) ++matched;
        }
    }

    void persist(const Change& change, const Timestamp& now) {
        const QString parentPath = change.resource.parent().toString();
        const qint64 coll = collectionId(parentPath, true);
        const qint64 grp = collectionGroups.value(coll);
        const QSet<QString>& indexed = collectionFields(coll);
        const QSet<QString>& grouped = groupFields(grp, change.resource.segment(change.resource.size() - 2));
        const WantedFields wanted = [&](const QString& name) { return indexed.contains(name) || grouped.contains(name); };
        const bool anyIndexed = !indexed.isEmpty() || !grouped.isEmpty();
        const std::vector<IndexEntry> oldEntries = change.before && anyIndexed ? indexEntries(change.before->data, wanted) : std::vector<IndexEntry>{};
        const std::vector<IndexEntry> newEntries = change.after && anyIndexed ? indexEntries(change.after->data, wanted) : std::vector<IndexEntry>{};
        qint64 rowid = change.before ? change.before->rowid : -1;
        if (change.after) {
            const QByteArray bytes = encodeDocument(change.after->data);
            if (change.before) {
                db.prepare("UPDATE docs SET data = ?1, mtime = ?2 WHERE id = ?3").bind(1, bytes).bind(2, toNanos(now)).bind(3, rowid).run();
            } else {
                db.prepare("INSERT INTO docs(coll, name, data, ctime, mtime) VALUES (?1, ?2, ?3, ?4, ?4)")
                    .bind(1, coll).bindText(2, change.resource.lastSegment()).bind(3, bytes).bind(4, toNanos(now)).run();
                rowid = db.lastInsertId();
            }
        } else {
            db.prepare("DELETE FROM docs WHERE id = ?1").bind(1, rowid).run();
        }
        std::vector<IndexEntry> removed, added;
        std::set_difference(oldEntries.begin(), oldEntries.end(), newEntries.begin(), newEntries.end(), std::back_inserter(removed));
        std::set_difference(newEntries.begin(), newEntries.end(), oldEntries.begin(), oldEntries.end(), std::back_inserter(added));
        for (const IndexEntry& e : removed) {
            const qint64 field = fieldId(e.first, true);
            if (indexed.contains(e.first))
                db.prepare("DELETE FROM idx WHERE coll = ?1 AND field = ?2 AND val = ?3 AND doc = ?4")
                    .bind(1, coll).bind(2, field).bind(3, e.second).bind(4, rowid).run();
            if (grouped.contains(e.first))
                db.prepare("DELETE FROM gidx WHERE grp = ?1 AND field = ?2 AND val = ?3 AND doc = ?4")
                    .bind(1, grp).bind(2, field).bind(3, e.second).bind(4, rowid).run();
        }
        for (const IndexEntry& e : added) insertEntry(coll, grp, rowid, e, grouped.contains(e.first), indexed.contains(e.first));
        const QString& groupName = change.resource.segment(change.resource.size() - 2);
        for (const Composite& c : composites) {
            if (c.index.collectionId() != groupName) continue;
            using Entries = std::vector<std::pair<QByteArray, QByteArray>>;
            Entries before = change.before ? c.index.entries(change.before->data) : Entries{};
            Entries after = change.after ? c.index.entries(change.after->data) : Entries{};
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            Entries gone, come;
            std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
            std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(come));
            for (const auto& [eq, order] : gone)
                db.prepare("DELETE FROM cidx WHERE ix = ?1 AND eq = ?2 AND ord = ?3 AND doc = ?4")
                    .bind(1, c.id).bind(2, eq).bind(3, order).bind(4, rowid).run();
            for (const auto& [eq, order] : come) insertComposite(c.id, eq, order, rowid);
        }
    }

    void insertComposite(qint64 ix, const QByteArray& eq, const QByteArray& order, qint64 rowid) {
        // OR IGNORE: a late build and the writes meanwhile may both give a document its entries.
        db.prepare("INSERT OR IGNORE INTO cidx(ix, eq, ord, doc) VALUES (?1, ?2, ?3, ?4)")
            .bind(1, ix).bind(2, eq).bind(3, order).bind(4, rowid).run();
    }

    // Brings the file's composite indexes in line with the configured ones: entries of indexes no
    // longer configured are dropped; a new one is ready at once when no document can need it yet,
    // and otherwise is built later, in steps (buildCompositesStep), so that opening stays quick.
    void openComposites(const CompositeIndexes& configured) {
        composites.clear();
        for (const CompositeIndex& c : configured) composites.push_back({CompiledComposite(c), -1, false});
        db.exec("BEGIN IMMEDIATE");
        try {
            QHash<QString, std::pair<qint64, bool>> stored;  // description -> id, built
            {
                auto& q = db.prepare("SELECT id, def, built >= until FROM cindexes");
                while (q.step()) stored.insert(q.text(1), {q.int64(0), q.int64(2) != 0});
                q.reset();
            }
            for (Composite& c : composites) {
                const QString def = c.index.definition().describe();
                auto it = stored.constFind(def);
                if (it != stored.constEnd()) {
                    c.id = it->first;
                    c.ready = it->second;
                    stored.erase(it);
                    continue;
                }
                // Every document stored so far has a row id at most this one; later ones get their
                // entries from the writes that store them.
                qint64 until = 0;
                {
                    auto& q = db.prepare("SELECT coalesce(max(id), 0) FROM docs");
                    if (q.step()) until = q.int64(0);
                    q.reset();
                }
                db.prepare("INSERT INTO cindexes(def, built, until) VALUES (?1, 0, ?2)").bindText(1, def).bind(2, until).run();
                c.id = db.lastInsertId();
                c.ready = until == 0;
            }
            for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
                db.prepare("DELETE FROM cidx WHERE ix = ?1").bind(1, it->first).run();
                db.prepare("DELETE FROM cindexes WHERE id = ?1").bind(1, it->first).run();
            }
            db.exec("COMMIT");
        } catch (...) {
            try {
                db.exec("ROLLBACK");
            } catch (...) {
            }
            composites.clear();
            clearCaches();
            throw;
        }
    }

    bool compositesReady() const {
        return std::all_of(composites.cbegin(), composites.cend(), [](const Composite& c) { return c.ready; });
    }

    // One step of a late build: the next documents (at most kIndexingChunk of the group) get their
    // entries, in one short transaction, for every index not yet ready of the first such index's
    // group that has come as far (indexes configured together are built in one pass: each
    // document is decoded once). True when more steps are needed.
    bool buildCompositesStep() {
        auto first = std::find_if(composites.begin(), composites.end(), [](const Composite& c) { return !c.ready; });
        if (first == composites.end()) return false;
        db.run("BEGIN IMMEDIATE");
        try {
            noticeOtherWriters();
            auto progress = [&](const Composite& c) {
                std::pair<qint64, qint64> out{0, 0};  // built, until
                auto& q = db.prepare("SELECT built, until FROM cindexes WHERE id = ?1");
                q.bind(1, c.id);
                if (q.step()) out = {q.int64(0), q.int64(1)};
                q.reset();
                return out;
            };
            const auto [built, until] = progress(*first);
            std::vector<Composite*> batch;
            for (Composite& c : composites)
                if (!c.ready && c.index.collectionId() == first->index.collectionId() && progress(c) == std::make_pair(built, until))
                    batch.push_back(&c);
            const qint64 grp = groupId(first->index.collectionId(), false);
            qint64 last = until;  // nothing of the group left: the build is done
            if (grp >= 0 && built < until) {
                struct Row { qint64 id; QByteArray data; };
                QList<Row> rows;
                // "+d.coll": walk the documents by row id from where the last step stopped, rather
                // than every collection of the group (which would make each step cost the whole group).
                auto& q = db.prepare("SELECT d.id, d.data FROM docs d WHERE d.id > ?1 AND d.id <= ?2 "
                                     "AND +d.coll IN (SELECT id FROM colls WHERE grp = ?3) ORDER BY d.id LIMIT ?4");
                q.bind(1, built).bind(2, until).bind(3, grp).bind(4, kIndexingChunk);
                while (q.step()) rows.append({q.int64(0), q.blob(1)});
                q.reset();
                if (rows.size() == kIndexingChunk) last = rows.last().id;
                for (const Row& r : std::as_const(rows)) {
                    const QVariantMap data = decodeDocument(r.data);
                    for (const Composite* c : batch)
                        for (const auto& [eq, order] : c->index.entries(data)) insertComposite(c->id, eq, order, r.id);
                }
            }
            for (const Composite* c : batch)
                db.prepare("UPDATE cindexes SET built = ?1 WHERE id = ?2").bind(1, last).bind(2, c->id).run();
            db.run("COMMIT");
            for (Composite* c : batch) c->ready = last >= until;
        } catch (...) {
            try {
                db.exec("ROLLBACK");
            } catch (...) {
            }
            clearCaches();
            throw;
        }
        return !compositesReady();
    }

    void insertEntry(qint64 coll, qint64 grp, qint64 rowid, const IndexEntry& e, bool grouped, bool collection) {
        const qint64 field = fieldId(e.first, true);
        if (collection)
            db.prepare("INSERT INTO idx(coll, field, val, doc) VALUES (?1, ?2, ?3, ?4)")
                .bind(1, coll).bind(2, field).bind(3, e.second).bind(4, rowid).run();
        if (grouped)
            db.prepare("INSERT INTO gidx(grp, field, val, doc) VALUES (?1, ?2, ?3, ?4)")
                .bind(1, grp).bind(2, field).bind(3, e.second).bind(4, rowid).run();
    }

    // Rebuilds the group index from the documents; run when the configured group indexes changed.
    void rebuildGroupIndex() {
        db.exec("DELETE FROM gidx");
        struct Row { qint64 id, coll, grp; QString group; QByteArray data; };
        QList<Row> rows;
        auto& q = db.prepare("SELECT d.id, d.coll, c.grp, c.path, d.data FROM docs d JOIN colls c ON c.id = d.coll");
        while (q.step()) rows.append({q.int64(0), q.int64(1), q.int64(2), q.text(3).section(u'/', -1), q.blob(4)});
        q.reset();
        for (const Row& r : std::as_const(rows)) {
            const QSet<QString>& grouped = groupFields(r.grp, r.group);
            if (grouped.isEmpty()) continue;
            const WantedFields wanted = [&](const QString& name) { return grouped.contains(name); };
            for (const IndexEntry& e : indexEntries(decodeDocument(r.data), wanted)) insertEntry(r.coll, r.grp, r.id, e, true, false);
        }
    }

    // ---- listeners ---------------------------------------------------------------------------

    DocumentStore* owner = nullptr;

    void queue(ListenerId id, std::function<void()> call) {
        pending.append({id, std::move(call)});
        owner->scheduleDelivery();
    }

    void fail(ListenerId id, Listener& l, const Error& error) {
        l.failed = true;
        ErrorCallback onError = l.onError;
        queue(id, [this, id, onError, error] {
            listeners.erase(id);
            if (onError) onError(error);
        });
    }

    AccessRules::Loader loader() {
        return [this](const QString& p) { return loadData(p); };
    }

    void evaluateDocument(ListenerId id, Listener& l, bool first) {
        std::optional<StoredDoc> doc;
        AccessRules::ReadAccess access = AccessRules::ReadAccess::Denied;
        try {
            doc = load(l.resource);
            access = AccessRules::documentRead(l.auth, l.resource, doc ? std::optional<QVariantMap>(doc->data) : std::nullopt, loader());
        } catch (const Error& e) {
            fail(id, l, e);
            return;
        }
        if (access == AccessRules::ReadAccess::Denied) {
            fail(id, l, Error(ErrorCode::PermissionDenied, AccessRules::kRefused));
            return;
        }
        const std::optional<QVariantMap> view =
            !doc ? std::nullopt
                 : std::optional<QVariantMap>(access == AccessRules::ReadAccess::PublicProfile ? AccessRules::publicProfile(doc->data) : doc->data);
        if (!first && view.has_value() == l.lastExists && (!view || documentsIdentical(*view, l.lastData))) return;
        l.lastExists = view.has_value();
        l.lastData = view.value_or(QVariantMap());
        const DocumentSnapshot snapshot = toSnapshot(l.path, view, doc ? doc->createTime : Timestamp{}, doc ? doc->updateTime : Timestamp{});
        DocumentCallback callback = l.onDocument;
        queue(id, [callback, snapshot] { callback(snapshot); });
    }

    // The new result from the previous one and the changed documents, when that is certain to
    // equal running the query again: always without a limit or when the previous result was not
    // full; for a full limited result only while none of its documents left it or moved past its
    // last place (documents outside it all sort after that place).
    std::optional<QList<ResultRow>> applyChanges(const Listener& l, const QList<Change>& changes) {
        const QueryPlan& plan = *l.plan;
        QList<ResultRow> rows = l.lastRows;
        if (plan.reverseResult()) std::reverse(rows.begin(), rows.end());  // back to the plan's order
        const bool wasFull = plan.limit() >= 0 && rows.size() >= plan.limit();
        const QList<QByteArray> boundary = rows.isEmpty() ? QList<QByteArray>() : rows.last().keys;
        const auto byKeys = [&](const QList<QByteArray>& keys, const ResultRow& r) { return plan.compareKeys(keys, r.keys) < 0; };
        for (const Change& c : changes) {
            if (!plan.inScope(c.resource)) continue;
            const qsizetype at = l.lastPaths.contains(c.path)
                                     ? std::find_if(rows.begin(), rows.end(), [&](const ResultRow& r) { return r.path == c.path; }) - rows.begin()
                                     : -1;
            QList<QByteArray> keys = c.keysIn(plan);
            if (at >= 0) rows.removeAt(at);
            if (keys.isEmpty()) {
                if (at >= 0 && wasFull) return std::nullopt;
                continue;
            }
            if (at >= 0 && wasFull && plan.compareKeys(keys, boundary) > 0) return std::nullopt;
            // The rows stay in the plan's order (keys end with the document key: no two tie).
            const auto pos = std::upper_bound(rows.begin(), rows.end(), keys, byKeys);
            rows.insert(pos - rows.begin(), ResultRow{c.path, c.after->data, c.after->createTime, c.after->updateTime, std::move(keys)});
        }
        if (plan.limit() >= 0 && rows.size() > plan.limit()) rows.resize(plan.limit());
        if (plan.reverseResult()) std::reverse(rows.begin(), rows.end());
        return rows;
    }

    // What a listener's result lost, gained and saw change, by comparing it with the last one.
    static void diffFull(const Listener& l, const QList<ResultRow>& rows, QList<const ResultRow*>& removed,
                         QList<const ResultRow*>& added, QList<const ResultRow*>& modified) {
        QSet<QString> paths;
        paths.reserve(rows.size());
        for (const ResultRow& r : rows) paths.insert(r.path);
        QHash<QString, qsizetype> oldPos;
        for (qsizetype i = 0; i < l.lastRows.size(); ++i) oldPos.insert(l.lastRows[i].path, i);
        for (const ResultRow& r : l.lastRows)
            if (!paths.contains(r.path)) removed.append(&r);
        for (const ResultRow& r : rows) {
            auto it = oldPos.constFind(r.path);
            if (it == oldPos.constEnd()) added.append(&r);
            else if (!documentsIdentical(l.lastRows[*it].data, r.data)) modified.append(&r);
        }
    }

    // The same for a result that applyChanges made from the last one: only the changed documents
    // can enter it or differ, and of the others it keeps all but those its limit cut off, which
    // are the last of them in the plan's order.
    static void diffApplied(const Listener& l, const QList<ResultRow>& rows, const QList<Change>& committed,
                            QList<const ResultRow*>& removed, QList<const ResultRow*>& added, QList<const ResultRow*>& modified) {
        QSet<QString> changedSet;
        if (committed.size() > 8)
            for (const Change& c : committed) changedSet.insert(c.path);
        auto isChanged = [&](const QString& path) {
            if (!changedSet.isEmpty()) return changedSet.contains(path);
            for (const Change& c : committed)
                if (c.path == path) return true;
            return false;
        };
        auto findIn = [](const QList<ResultRow>& list, const QString& path) -> const ResultRow* {
            for (const ResultRow& r : list)
                if (r.path == path) return &r;
            return nullptr;
        };
        qsizetype changedKept = 0;
        for (const ResultRow& r : rows) {
            if (!isChanged(r.path)) continue;
            ++changedKept;
            const ResultRow* old = l.lastPaths.contains(r.path) ? findIn(l.lastRows, r.path) : nullptr;
            if (!old) added.append(&r);
            else if (!documentsIdentical(old->data, r.data)) modified.append(&r);
        }
        const qsizetype unchangedKept = rows.size() - changedKept;
        std::vector<char> oldChanged(static_cast<size_t>(l.lastRows.size()));
        qsizetype unchangedOld = 0;
        for (qsizetype i = 0; i < l.lastRows.size(); ++i) {
            oldChanged[static_cast<size_t>(i)] = isChanged(l.lastRows[i].path);
            if (!oldChanged[static_cast<size_t>(i)]) ++unchangedOld;
        }
        const bool reversed = l.plan->reverseResult();  // rows are in delivered order
        qsizetype j = 0;
        for (qsizetype i = 0; i < l.lastRows.size(); ++i) {
            const ResultRow& r = l.lastRows[i];
            if (oldChanged[static_cast<size_t>(i)]) {
                if (!findIn(rows, r.path)) removed.append(&r);
                continue;
            }
            const qsizetype inPlanOrder = reversed ? unchangedOld - 1 - j : j;
            ++j;
            if (inPlanOrder >= unchangedKept) removed.append(&r);
        }
    }

    void evaluateQuery(ListenerId id, Listener& l, bool first, const QList<Change>* committed = nullptr) {
        QList<ResultRow> rows;
        bool incremental = false;
        try {
            AccessRules::checkQuery(l.auth, *l.plan, loader());
            std::optional<QList<ResultRow>> applied = committed ? applyChanges(l, *committed) : std::nullopt;
            incremental = applied.has_value();
            rows = incremental ? std::move(*applied) : execute(*l.plan);
        } catch (const Error& e) {
            fail(id, l, e);
            return;
        }
        const QueryPlan& plan = *l.plan;
        const int direction = plan.reverseResult() ? -1 : 1;  // rows are delivered in this order
        auto before = [&](const QList<QByteArray>& a, const QList<QByteArray>& b) { return direction * plan.compareKeys(a, b) < 0; };

        QList<DocumentChange> changes;
        QList<const ResultRow*> removed, added, modified;
        if (first) {
            for (qsizetype i = 0; i < rows.size(); ++i)
                changes.append({DocumentChange::Type::Added, rowSnapshot(rows[i]), -1, static_cast<int>(i)});
        } else {
            if (incremental) diffApplied(l, rows, *committed, removed, added, modified);
            else diffFull(l, rows, removed, added, modified);
            if (removed.isEmpty() && added.isEmpty() && modified.isEmpty()) return;
            // Indexes as if the changes were applied one by one to the previous list: removals,
            // then additions, then modifications.
            std::vector<const ResultRow*> tracker;
            tracker.reserve(static_cast<size_t>(l.lastRows.size() + added.size()));
            for (const ResultRow& r : std::as_const(l.lastRows)) tracker.push_back(&r);
            auto indexOf = [&](const QString& path) {
                for (size_t i = 0; i < tracker.size(); ++i)
                    if (tracker[i]->path == path) return static_cast<qsizetype>(i);
                return qsizetype(-1);
            };
            auto insertSorted = [&](const ResultRow& r) {
                size_t pos = 0;
                while (pos < tracker.size() && before(tracker[pos]->keys, r.keys)) ++pos;
                tracker.insert(tracker.begin() + static_cast<std::ptrdiff_t>(pos), &r);
                return static_cast<qsizetype>(pos);
            };
            for (const ResultRow* r : std::as_const(removed)) {
                const qsizetype at = indexOf(r->path);
                tracker.erase(tracker.begin() + at);
                changes.append({DocumentChange::Type::Removed, rowSnapshot(*r), static_cast<int>(at), -1});
            }
            for (const ResultRow* r : std::as_const(added)) {
                const qsizetype at = insertSorted(*r);
                changes.append({DocumentChange::Type::Added, rowSnapshot(*r), -1, static_cast<int>(at)});
            }
            for (const ResultRow* r : std::as_const(modified)) {
                const qsizetype from = indexOf(r->path);
                tracker.erase(tracker.begin() + from);
                const qsizetype to = insertSorted(*r);
                changes.append({DocumentChange::Type::Modified, rowSnapshot(*r), static_cast<int>(from), static_cast<int>(to)});
            }
        }
        if (first || !incremental) {
            l.lastPaths.clear();
            l.lastPaths.reserve(rows.size());
            for (const ResultRow& r : std::as_const(rows)) l.lastPaths.insert(r.path);
        } else {
            for (const ResultRow* r : std::as_const(removed)) l.lastPaths.remove(r->path);
            for (const ResultRow* r : std::as_const(added)) l.lastPaths.insert(r->path);
        }
        QuerySnapshot snapshot;
        snapshot.documents.reserve(rows.size());
        for (const ResultRow& r : std::as_const(rows)) snapshot.documents.append(rowSnapshot(r));
        snapshot.changes = std::move(changes);
        l.lastRows = std::move(rows);
        QueryCallback callback = l.onQuery;
        queue(id, [callback, snapshot = std::move(snapshot)] { callback(snapshot); });
    }

    static QString threadOf(const ResourcePath& p) {
        // users/{o}/threads/{t}/chats[/{c}]: the thread whose membership decides access.
        if (p.size() >= 5 && p.segment(0) == u"users"_s && p.segment(2) == u"threads"_s && p.segment(4) == u"chats"_s)
            return p.segment(0) + u'/' + p.segment(1) + u'/' + p.segment(2) + u'/' + p.segment(3);
        return QString();
    }

    void notify(const QList<Change>& changes) {
        for (auto& [id, l] : listeners) {
            if (l.failed) continue;
            bool relevant = false;
            if (l.kind == Listener::Kind::Document) {
                const QString& thread = l.thread;
                for (const Change& c : changes) relevant = relevant || c.path == l.path || (!thread.isEmpty() && c.path == thread);
                if (relevant) evaluateDocument(id, l, false);
            } else {
                const QString& thread = l.thread;
                for (const Change& c : changes) {
                    if (relevant) break;
                    if (!thread.isEmpty() && c.path == thread) relevant = true;
                    else if (l.plan->inScope(c.resource))
                        relevant = l.lastPaths.contains(c.path) || !c.keysIn(*l.plan).isEmpty();
                }
                if (relevant) evaluateQuery(id, l, false, &changes);
            }
        }
    }

    std::optional<QVariantMap> loadData(const QString& path) {
        const auto doc = load(ResourcePath::parseDocument(path));
        return doc ? std::optional<QVariantMap>(doc->data) : std::nullopt;
    }
};


DocumentStore::DocumentStore(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    registerValueMetaTypes();
    d->owner = this;
}

DocumentStore::~DocumentStore() = default;

QString DocumentStore::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vornix/docstore.sqlite"_s;
}

namespace {
DocumentStore* g_sharedOverride = nullptr;
std::atomic<DocumentStore*> g_default{nullptr};
}  // namespace

DocumentStore& DocumentStore::shared() {
    if (g_sharedOverride) return *g_sharedOverride;
    static DocumentStore* store = [] {
        auto* s = new DocumentStore();  // lives as long as the process
        s->open(defaultFilePath());
        g_default = s;
        return s;
    }();
    return *store;
}

void DocumentStore::closeDefault() {
    if (DocumentStore* store = g_default.load()) store->close();
}

void DocumentStore::setShared(DocumentStore* store) { g_sharedOverride = store; }

const char* DocumentStore::schema() {
    return R"sql(
        CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS groups(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
        CREATE TABLE IF NOT EXISTS colls(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, grp INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS fields(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
        CREATE TABLE IF NOT EXISTS docs(id INTEGER PRIMARY KEY, coll INTEGER NOT NULL, name TEXT NOT NULL,
                                        data BLOB NOT NULL, ctime INTEGER NOT NULL, mtime INTEGER NOT NULL,
                                        UNIQUE(coll, name));
        CREATE TABLE IF NOT EXISTS idx(coll INTEGER NOT NULL, field INTEGER NOT NULL, val BLOB NOT NULL,
                                       doc INTEGER NOT NULL, PRIMARY KEY(coll, field, val, doc)) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS gidx(grp INTEGER NOT NULL, field INTEGER NOT NULL, val BLOB NOT NULL,
                                        doc INTEGER NOT NULL, PRIMARY KEY(grp, field, val, doc)) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS idxfields(coll INTEGER NOT NULL, field INTEGER NOT NULL,
                                             PRIMARY KEY(coll, field)) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS cindexes(id INTEGER PRIMARY KEY, def TEXT NOT NULL UNIQUE,
                                            built INTEGER NOT NULL, until INTEGER NOT NULL);
        CREATE TABLE IF NOT EXISTS cidx(ix INTEGER NOT NULL, eq BLOB NOT NULL, ord BLOB NOT NULL,
                                        doc INTEGER NOT NULL, PRIMARY KEY(ix, eq, ord, doc)) WITHOUT ROWID;
    )sql";
}

void DocumentStore::open(const QString& filePath, const GroupIndexes& groupIndexes, const CompositeIndexes& compositeIndexes) {
    close();
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    d->db.open(filePath);
    // WAL with synchronous NORMAL: a commit is in the log file before commit() returns, so it
    // survives the process being killed (only a power cut could lose the newest commits).
    d->db.exec("PRAGMA journal_mode=WAL");
    d->db.exec("PRAGMA synchronous=NORMAL");
    d->db.exec("PRAGMA temp_store=MEMORY");
    // What an update or a delete frees inside a page is zeroed as it is written anyway.
    d->db.exec("PRAGMA secure_delete=FAST");
    // Checkpoints (which wait for the disk) run on a thread of their own once the log holds some
    // thousand pages, so a commit does not wait for one; only a log grown far beyond that (writes
    // coming faster than checkpoints) is checkpointed by the writer.
    // One background checkpoint per thousand pages the log grows by: each one ends with a flush.
    d->checkpointRequestedAt = 0;
    d->db.setWalHook([this](int frames) {
        if (frames < d->checkpointRequestedAt) d->checkpointRequestedAt = 0;  // the log started over
        if (frames >= kCheckpointNowFrames) {
            d->db.checkpoint();
        } else if (frames >= d->checkpointRequestedAt + kCheckpointSoonFrames) {
            d->checkpointRequestedAt = frames;
            d->db.checkpointInBackground();
        }
    });
    d->db.exec("PRAGMA cache_size=-32000");
    // The first layout kept collection and group entries in one table; such files are re-indexed.
    bool oldLayout = false;
    {
        auto& q = d->db.prepare("SELECT 1 FROM pragma_table_info('idx') WHERE name = 'grp'");
        oldLayout = q.step();
        q.reset();
    }
    if (oldLayout)
        d->db.exec("DROP INDEX IF EXISTS idx_group; DROP TABLE idx; DELETE FROM meta WHERE key = 'group_indexes'; "
                   "DELETE FROM meta WHERE key = 'layout'");
    d->db.exec(schema());
    // Files written before collection fields were indexed on demand hold index rows for every
    // field of every document, kept by no list: they are dropped, and each collection's fields
    // are indexed again by the first query that needs them.
    QString layout;
    {
        auto& q = d->db.prepare("SELECT value FROM meta WHERE key = 'layout'");
        if (q.step()) layout = q.text(0);
        q.reset();
    }
    if (layout != u"2"_s) {
        d->db.exec("BEGIN IMMEDIATE");
        try {
            d->db.exec("DELETE FROM idx; DELETE FROM idxfields; INSERT OR REPLACE INTO meta(key, value) VALUES ('layout', '2')");
            d->db.exec("COMMIT");
        } catch (...) {
            d->db.exec("ROLLBACK");
            throw;
        }
    }
    d->groupIndexes = groupIndexes;
    QStringList described;
    for (auto it = groupIndexes.constBegin(); it != groupIndexes.constEnd(); ++it) {
        QStringList fields = it.value();
        fields.sort();
        described.append(it.key() + u':' + fields.join(u','));
    }
    described.sort();
    const QString config = described.join(u';');
    QString stored;
    {
        auto& q = d->db.prepare("SELECT value FROM meta WHERE key = 'group_indexes'");
        if (q.step()) stored = q.text(0);
        q.reset();
    }
    if (stored != config) {
        d->db.exec("BEGIN IMMEDIATE");
        try {
            d->rebuildGroupIndex();
            d->db.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES ('group_indexes', ?1)").bindText(1, config).run();
            d->db.exec("COMMIT");
        } catch (...) {
            d->db.exec("ROLLBACK");
            d->clearCaches();
            throw;
        }
    }
    d->openComposites(compositeIndexes);
    bool seeded = false;
    {
        auto& q = d->db.prepare("SELECT value FROM meta WHERE key = 'seeded'");
        seeded = q.step();
        q.reset();
    }
    if (!seeded) {
        const QList<Write> writes = seedWrites();
        for (qsizetype i = 0; i < writes.size(); i += kMaxWritesPerBatch)
            commit(AuthContext::admin(), writes.mid(i, kMaxWritesPerBatch));
        d->db.exec("INSERT OR REPLACE INTO meta(key, value) VALUES ('seeded', '1')");
    }
    if (!d->compositesReady()) scheduleCompositeBuild(0);
}

void DocumentStore::scheduleCompositeBuild(int delayMs) {
    const int generation = d->indexingGeneration;
    QTimer::singleShot(delayMs, this, [this, generation] {
        if (generation != d->indexingGeneration || !d->db.isOpen()) return;
        try {
            if (d->buildCompositesStep()) scheduleCompositeBuild(0);
        } catch (const Error&) {
            scheduleCompositeBuild(kCompositeBuildRetryMs);  // the file was busy (another process): later
        }
    });
}

bool DocumentStore::compositeIndexesReady() const { return d->compositesReady(); }

void DocumentStore::close() {
    ++d->indexingGeneration;
    d->composites.clear();
    d->db.close();
    d->clearCaches();
}

bool DocumentStore::isOpen() const { return d->db.isOpen(); }

namespace {
void requireOpen(const SqliteDatabase& db) {
    if (!db.isOpen()) throw Error(ErrorCode::FailedPrecondition, u"The document store is not open"_s);
}
}  // namespace

void DocumentStore::setStoredUrlCheck(std::function<bool(const QString&)> check) { d->storedUrl = std::move(check); }

DocumentSnapshot DocumentStore::get(const AuthContext& auth, const QString& documentPath) {
    requireOpen(d->db);
    const ResourcePath path = ResourcePath::parseDocument(documentPath);
    const std::optional<StoredDoc> doc = d->load(path);
    const std::optional<QVariantMap> data = doc ? std::optional<QVariantMap>(doc->data) : std::nullopt;
    const auto access = AccessRules::documentRead(auth, path, data, [this](const QString& p) { return d->loadData(p); });
    if (access == AccessRules::ReadAccess::Denied)
        throw Error(ErrorCode::PermissionDenied, AccessRules::kRefused);
    if (!doc) return toSnapshot(documentPath, std::nullopt, {}, {});
    return toSnapshot(documentPath,
                      access == AccessRules::ReadAccess::PublicProfile ? AccessRules::publicProfile(doc->data) : doc->data,
                      doc->createTime, doc->updateTime);
}

QList<DocumentSnapshot> DocumentStore::runQuery(const AuthContext& auth, const Query& query) {
    requireOpen(d->db);
    const QueryPlan plan = QueryPlan::build(query);
    AccessRules::checkQuery(auth, plan, [this](const QString& p) { return d->loadData(p); });
    // The rows are this call's own: their paths and values move into the snapshots.
    QList<ResultRow> rows = d->execute(plan);
    QList<DocumentSnapshot> out;
    out.reserve(rows.size());
    for (ResultRow& r : rows) out.append(DocumentSnapshot{std::move(r.path), true, std::move(r.data), r.createTime, r.updateTime});
    return out;
}

QString DocumentStore::newDocumentId() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    id.reserve(20);
    for (int i = 0; i < 20; ++i) id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
    return id;
}

QString DocumentStore::add(const AuthContext& auth, const QString& collectionPath, const QVariantMap& data) {
    ResourcePath::parseCollection(collectionPath);
    const QString path = collectionPath + u'/' + newDocumentId();
    commit(auth, {Write::create(path, data)});
    return path;
}

Timestamp DocumentStore::commit(const AuthContext& auth, const QList<Write>& writes) {
    requireOpen(d->db);
    if (writes.size() > kMaxWritesPerBatch)
        invalid(u"A batch holds at most 500 writes"_s);

    // Everything that can be checked without the database is checked before anything is written.
    struct Prepared {
        Write::Kind kind;
        ResourcePath path;
        QVariantMap data;
        bool merge;
        QList<FieldPath> mergeFields;
        bool mustNotExist;
    };
    QList<Prepared> prepared;
    prepared.reserve(writes.size());
    for (const Write& w : writes) {
        Prepared p{w.kind, ResourcePath::parseDocument(w.path), {}, w.merge, {}, w.mustNotExist};
        if (w.kind != Write::Kind::Delete) {
            if (w.kind == Write::Kind::Update) {
                QVariantMap normalized;
                QList<FieldPath> paths;
                for (auto it = w.data.constBegin(); it != w.data.constEnd(); ++it) {
                    const FieldPath fp = FieldPath::parse(it.key());
                    for (const QString& s : fp.segments())
                        if (s.size() >= 4 && s.startsWith(u"__"_s) && s.endsWith(u"__"_s))
                            invalid(u"Field name \""_s + s + u"\" is reserved"_s);
                    for (const FieldPath& other : std::as_const(paths))
                        if (other.isPrefixOf(fp) || fp.isPrefixOf(other))
                            invalid(u"Update names a field and a field inside it: "_s + it.key());
                    paths.append(fp);
                    normalized.insert(it.key(), normalizeValue(it.value(), true, fp.segments().size() - 1));
                }
                p.data = normalized;
            } else {
                p.data = normalizeMap(w.data, true);
                for (const QString& f : w.mergeFields) p.mergeFields.append(FieldPath::parse(f));
            }
        }
        prepared.append(std::move(p));
    }

    const Timestamp now = Timestamp::now();
    QHash<QString, std::optional<StoredDoc>> original;  // state before the batch
    QHash<QString, std::optional<StoredDoc>> current;   // state as the batch goes on
    QList<std::pair<QString, ResourcePath>> touched;
    auto stateOf = [&](const ResourcePath& path) -> std::optional<StoredDoc> {
        const QString key = path.toString();
        auto it = current.constFind(key);
        if (it != current.constEnd()) return *it;
        std::optional<StoredDoc> doc = d->load(path);
        original.insert(key, doc);
        current.insert(key, doc);
        touched.append({key, path});
        return doc;
    };
    const AccessRules::Loader loader = [&](const QString& p) -> std::optional<QVariantMap> {
        const auto doc = stateOf(ResourcePath::parseDocument(p));
        return doc ? std::optional<QVariantMap>(doc->data) : std::nullopt;
    };

    d->db.run("BEGIN IMMEDIATE");
    QList<Change> changes;
    try {
        d->noticeOtherWriters();
        for (const Prepared& w : std::as_const(prepared)) {
            const std::optional<StoredDoc> before = stateOf(w.path);
            std::optional<StoredDoc> after;
            const QString where = w.path.toString();
            if (w.kind != Write::Kind::Delete) {
                QVariantMap result;
                QList<Transform> transforms;
                if (w.kind == Write::Kind::Update) {
                    if (!before) throw Error(ErrorCode::NotFound, u"No document to update: "_s + where);
                    result = before->data;
                    for (auto it = w.data.constBegin(); it != w.data.constEnd(); ++it) {
                        const FieldPath fp = FieldPath::parse(it.key());
                        if (isSentinel(it.value())) {
                            const FieldValue fv = it.value().value<FieldValue>();
                            if (fv.kind == FieldValue::Kind::Delete) fp.remove(result);
                            else transforms.append({fp, fv});
                        } else {
                            fp.set(result, stripSentinels(it.value(), fp, transforms));
                        }
                    }
                } else if (w.merge) {
                    if (w.mustNotExist && before) throw Error(ErrorCode::AlreadyExists, u"Document already exists: "_s + where);
                    result = before ? before->data : QVariantMap();
                    if (w.mergeFields.isEmpty()) {
                        mergeLeaves(w.data, FieldPath(), result, transforms);
                    } else {
                        for (const FieldPath& fp : w.mergeFields) {
                            const QVariant* v = fp.find(w.data);
                            if (!v) invalid(u"Merge field is missing from the data: "_s + fp.canonical());
                            if (isSentinel(*v)) {
                                const FieldValue fv = v->value<FieldValue>();
                                if (fv.kind == FieldValue::Kind::Delete) fp.remove(result);
                                else transforms.append({fp, fv});
                            } else {
                                fp.set(result, stripSentinels(*v, fp, transforms));
                            }
                        }
                    }
                } else {
                    if (w.mustNotExist && before) throw Error(ErrorCode::AlreadyExists, u"Document already exists: "_s + where);
                    result = stripSentinels(w.data, FieldPath(), transforms).toMap();
                }
                applyTransforms(result, transforms, now);
                if (containerDepth(QVariant(result)) > kMaxNestingDepth + 1) invalid(u"Document is nested too deeply: "_s + where);
                if (documentStorageSize(where, result) > kMaxDocumentSize)
                    invalid(u"Document is larger than 1 MiB: "_s + where);
                StoredDoc doc;
                doc.rowid = before ? before->rowid : 0;
                doc.data = std::move(result);
                doc.createTime = before ? before->createTime : now;
                doc.updateTime = now;
                after = std::move(doc);
            }
            AccessRules::checkWrite(auth, w.path, before ? std::optional<QVariantMap>(before->data) : std::nullopt,
                                    after ? std::optional<QVariantMap>(after->data) : std::nullopt, loader,
                                    d->storedUrl);
            current.insert(where, after);
        }
        for (const auto& [key, resource] : std::as_const(touched)) {
            const auto& before = original.value(key);
            const auto& after = current.value(key);
            if (!before && !after) continue;
            if (before && after && documentsIdentical(before->data, after->data)) continue;  // nothing changes
            Change c{key, resource, before, after, {}};
            if (c.after && c.before) c.after->rowid = c.before->rowid;
            d->persist(c, now);
            changes.append(std::move(c));
        }
        d->db.run("COMMIT");
    } catch (...) {
        try {
            d->db.exec("ROLLBACK");
        } catch (...) {
        }
        d->clearCaches();  // ids created inside the rolled-back transaction are gone
        throw;
    }
    if (!changes.isEmpty()) d->notify(changes);
    return now;
}

DocumentStore::ListenerId DocumentStore::listenDocument(const AuthContext& auth, const QString& documentPath,
                                                       DocumentCallback onSnapshot, ErrorCallback onError) {
    requireOpen(d->db);
    Listener l;
    l.kind = Listener::Kind::Document;
    l.auth = auth;
    l.path = documentPath;
    l.resource = ResourcePath::parseDocument(documentPath);
    l.onDocument = std::move(onSnapshot);
    l.onError = std::move(onError);
    l.thread = Impl::threadOf(l.resource);
    const ListenerId id = d->nextListener++;
    auto [it, inserted] = d->listeners.emplace(id, std::move(l));
    d->evaluateDocument(id, it->second, true);
    return id;
}

DocumentStore::ListenerId DocumentStore::listenQuery(const AuthContext& auth, const Query& query, QueryCallback onSnapshot,
                                                    ErrorCallback onError) {
    requireOpen(d->db);
    Listener l;
    l.kind = Listener::Kind::Query;
    l.auth = auth;
    l.plan = QueryPlan::build(query);
    l.onQuery = std::move(onSnapshot);
    l.onError = std::move(onError);
    l.thread = l.plan->isGroup() ? QString() : Impl::threadOf(l.plan->parent());
    const ListenerId id = d->nextListener++;
    auto [it, inserted] = d->listeners.emplace(id, std::move(l));
    d->evaluateQuery(id, it->second, true);
    return id;
}

void DocumentStore::removeListener(ListenerId id) {
    if (d->listeners.erase(id) > 0) scheduleCacheRelease();
}

void DocumentStore::scheduleCacheRelease() {
    if (d->cacheReleaseScheduled) return;
    d->cacheReleaseScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            d->cacheReleaseScheduled = false;
            d->db.releaseCachedPages();
        },
        Qt::QueuedConnection);
}

qint64 DocumentStore::cachedPageBytes() const { return d->db.cachedPageBytes(); }

void DocumentStore::setListenerAuth(ListenerId id, const AuthContext& auth) {
    auto it = d->listeners.find(id);
    if (it == d->listeners.end() || it->second.failed) return;
    Listener& l = it->second;
    if (l.auth.kind == auth.kind && l.auth.uid == auth.uid) return;
    l.auth = auth;
    if (l.kind == Listener::Kind::Document) d->evaluateDocument(id, l, false);
    else d->evaluateQuery(id, l, false);
}

int DocumentStore::listenerCount() const { return static_cast<int>(d->listeners.size()); }

void DocumentStore::scheduleDelivery() {
    if (d->deliveryScheduled) return;
    d->deliveryScheduled = true;
    QMetaObject::invokeMethod(this, [this] { deliverPending(); }, Qt::QueuedConnection);
}

void DocumentStore::deliverPending() {
    d->deliveryScheduled = false;
    const auto batch = std::exchange(d->pending, {});
    for (const auto& [id, call] : batch) {
        if (d->listeners.count(id) == 0) continue;  // cancelled meanwhile: nothing more reaches it
        call();
    }
}

void DocumentStore::setScrubbing(bool on) { d->db.exec(on ? "PRAGMA secure_delete=ON" : "PRAGMA secure_delete=FAST"); }

void DocumentStore::forgetEmptyCollectionsUnder(const QString& pathPrefix) {
    if (pathPrefix.isEmpty()) return;
    QList<qint64> ids;
    auto& q = d->db.prepare("SELECT c.id FROM colls c WHERE substr(c.path, 1, length(?1)) = ?1 "
                            "AND NOT EXISTS (SELECT 1 FROM docs WHERE coll = c.id)");
    q.bindText(1, pathPrefix);
    while (q.step()) ids.append(q.int64(0));
    q.reset();
    if (!ids.isEmpty()) {
        d->db.exec("BEGIN IMMEDIATE");
        try {
            for (qint64 id : std::as_const(ids)) {
                d->db.prepare("DELETE FROM idxfields WHERE coll = ?1").bind(1, id).run();
                d->db.prepare("DELETE FROM idx WHERE coll = ?1").bind(1, id).run();
                d->db.prepare("DELETE FROM colls WHERE id = ?1").bind(1, id).run();
            }
            d->db.exec("COMMIT");
        } catch (...) {
            d->db.exec("ROLLBACK");
            throw;
        }
        for (qint64 id : std::as_const(ids)) {
            d->collectionIds.remove(d->collectionPaths.value(id));
            d->collectionPaths.remove(id);
            d->collectionGroups.remove(id);
            d->collectionKeyPrefixes.remove(id);
            d->collectionFieldsById.remove(id);
        }
        // A path cached without its id being known here is looked up again.
        d->collectionIds.removeIf([&](QHash<QString, qint64>::iterator it) { return ids.contains(it.value()); });
    }
    d->db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace docstore
