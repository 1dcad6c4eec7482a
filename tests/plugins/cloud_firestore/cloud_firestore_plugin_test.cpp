// The database service end to end: the App-side client calls the host bridge over the real
// engine channels, and the bridge serves the embedded store with the caller's access rights.
#include "plugin_test_fixture.h"

#include "docstore/document_store.h"
#include "docstore/value.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "plugins/cloud_firestore/host/cloud_firestore_plugin.h"
#include "plugins/cloud_firestore/protocol.h"

#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace plugins::cloud_firestore;
using vornix_test::run;
using vornix_test::waitUntil;

namespace {

// Each test gets a fresh store in a temporary folder, installed as the shared store. The host
// plugin answers as the user set through the test hook. TearDown unhooks both, so no later test
// sees this store or this user.
class FirestorePlugin : public vornix_test::PluginFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The store file lives in the temporary directory, which is removed with the fixture, so
        // tests never share data.
        store.open(dir.filePath(u"store.sqlite"_s));
        docstore::DocumentStore::setShared(&store);
        CloudFirestorePlugin::setTestAuthContext(docstore::AuthContext::user(u"alice"_s));
        CloudFirestorePlugin::registerWithRegistrar(registrar(QString::fromLatin1(kRegistrarName)));
    }
    void TearDown() override {
        docstore::DocumentStore::setShared(nullptr);
        CloudFirestorePlugin::setTestAuthContext({});
    }
    // One client instance serves every test and reaches whichever host plugin is registered at the
    // time.
    static FirebaseFirestore& db() { return FirebaseFirestore::instance(); }

    // The code of the FirestoreException a call ends with ("" when it succeeds).
    template <typename T>
    static QString failureCode(QCoro::Task<T> task) {
        try {
            run(std::move(task));
        } catch (const FirestoreException& e) {
            return e.code;
        }
        return {};
    }

    QTemporaryDir dir;
    docstore::DocumentStore store;
};

TEST_F(FirestorePlugin, ValuesKeepTheirTypesAcrossTheBoundary) {
    // The int and double entries both hold 7, so this passes only if the integer and floating
    // kinds stay apart. The other entries cover null, non-ASCII text, bytes containing a zero
    // byte, a timestamp, a document reference and a nested list.
    const QVariantMap data{{u"int"_s, QVariant::fromValue(qint64(7))},
                           {u"double"_s, 7.0},
                           {u"null"_s, QVariant()},
                           {u"text"_s, u"h\u00e9llo"_s},
                           {u"bytes"_s, QByteArray("\0\1", 2)},
                           {u"when"_s, QVariant::fromValue(Timestamp{1'700'000'000, 123})},
                           {u"ref"_s, db().doc(u"users/bob"_s).toValue()},
                           {u"nested"_s, QVariantMap{{u"list"_s, QVariantList{true, 1.5}}}}};
    run(db().doc(u"users/alice/projects/a"_s).set(data));
    const DocumentSnapshot s = run(db().doc(u"users/alice/projects/a"_s).get());
    ASSERT_TRUE(s.exists());
    EXPECT_TRUE(docstore::documentsIdentical(s.data(), data));
    // A dotted path reaches into nested maps: "nested.list" is the two-element list.
    EXPECT_EQ(s.get(u"nested.list"_s).toList().size(), 2);
    // A missing document reads back as a snapshot with exists false, not as an error.
    EXPECT_FALSE(run(db().doc(u"users/alice/projects/none"_s).get()).exists());
}

// One refused call for the table: a label that becomes the test name, the call to make, and the
// error code it must end with.
struct FailureCase {
    const char* name;
    std::function<QCoro::Task<>()> call;
    QString code;
};
// GoogleTest prints a parameter through a PrintTo found beside its type, so a failure shows the
// case's label instead of raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FirestoreFailures : public FirestorePlugin, public ::testing::WithParamInterface<FailureCase> {};

// Each case's lambda runs inside the test, after SetUp has registered the plugin and set the user.
TEST_P(FirestoreFailures, CarryTheStoreCode) { EXPECT_EQ(failureCode(GetParam().call()), GetParam().code); }

// Updating a missing document is not-found. Writing under another user's tree, or into the
// languages catalogue, is permission-denied. A three-segment path, which names a collection rather
// than a document, is invalid-argument, and so is a field value inside an array.
INSTANTIATE_TEST_SUITE_P(
    Codes, FirestoreFailures,
    ::testing::Values(
        FailureCase{"update_missing", [] { return FirebaseFirestore::instance().doc(u"users/alice/projects/x"_s).update({{u"a"_s, 1}}); },
                    u"not-found"_s},
        FailureCase{"someone_elses_tree", [] { return FirebaseFirestore::instance().doc(u"users/bob/projects/x"_s).set({{u"a"_s, 1}}); },
                    u"permission-denied"_s},
        FailureCase{"catalogue_write", [] { return FirebaseFirestore::instance().doc(u"languages/xx"_s).set({}); }, u"permission-denied"_s},
        FailureCase{"bad_path", [] { return FirebaseFirestore::instance().doc(u"users/alice/projects"_s).set({}); }, u"invalid-argument"_s},
        FailureCase{"field_value_inside_array",
                    [] { return FirebaseFirestore::instance().doc(u"users/alice/projects/x"_s).set({{u"a"_s, QVariantList{serverTimestamp()}}}); },
                    u"invalid-argument"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirestorePlugin, BatchIsAllOrNothingAndTransformsResolveOnTheHost) {
    const DocumentReference a = db().doc(u"users/alice/projects/a"_s);
    run(a.set({{u"count"_s, 1}, {u"tags"_s, QVariantList{u"x"_s}}}));
    WriteBatch bad = db().batch();
    // The second update targets a missing document, so the whole batch fails with not-found. The
    // increment on the first document is not applied either, and count stays 1.
    bad.update(a, {{u"count"_s, increment(1)}}).update(db().doc(u"users/alice/projects/missing"_s), {{u"a"_s, 1}});
    EXPECT_EQ(failureCode(bad.commit()), u"not-found"_s);
    EXPECT_EQ(run(a.get()).data().value(u"count"_s), QVariant::fromValue(qint64(1)));

    WriteBatch good = db().batch();
    // The transforms are resolved on the host: increment turns 1 into 2, arrayUnion adds only "y"
    // because "x" is already present, and serverTimestamp becomes a stored Timestamp.
    good.update(a, {{u"count"_s, increment(1)}, {u"tags"_s, arrayUnion({u"x"_s, u"y"_s})}, {u"at"_s, serverTimestamp()}});
    run(good.commit());
    const QVariantMap after = run(a.get()).data();
    EXPECT_EQ(after.value(u"count"_s), QVariant::fromValue(qint64(2)));
    EXPECT_EQ(after.value(u"tags"_s).toList(), (QVariantList{u"x"_s, u"y"_s}));
    EXPECT_EQ(after.value(u"at"_s).metaType(), QMetaType::fromType<Timestamp>());
}

TEST_F(FirestorePlugin, AddCreatesWithARandomId) {
    const DocumentReference ref = run(db().collection(u"feedbacks"_s).add({{u"authorId"_s, u"alice"_s}, {u"feedback"_s, u"ok"_s}}));
    // The generated id must be 20 characters long. Existence is checked directly on the store with
    // admin rights, not through the plugin.
    EXPECT_EQ(ref.id().size(), 20);
    EXPECT_TRUE(store.get(docstore::AuthContext::admin(), ref.path()).exists);
}

TEST_F(FirestorePlugin, RecentThreadsQueryWithCompositeFilter) {
    // Writes each thread straight into the store with admin rights, so setup is not limited by the
    // signed-in user's access rules.
    auto thread = [&](const QString& path, const QString& owner, const QVariantList& members, bool pinned, qint64 at, bool incognito) {
        store.commit(docstore::AuthContext::admin(),
                     {docstore::Write::set(path, {{u"userId"_s, owner}, {u"members"_s, members}, {u"isPinned"_s, pinned},
                                                  {u"isIncognito"_s, incognito}, {u"createdAt"_s, QVariant::fromValue(Timestamp{at, 0})}})});
    };
    thread(u"users/alice/threads/a1"_s, u"alice"_s, {u"alice"_s}, false, 10, false);
    thread(u"users/alice/threads/a2"_s, u"alice"_s, {u"alice"_s}, false, 20, true);
    thread(u"users/bob/threads/b1"_s, u"bob"_s, {u"bob"_s, u"alice"_s}, true, 5, false);
    thread(u"users/bob/threads/b2"_s, u"bob"_s, {u"bob"_s}, false, 30, false);
    // Worked through: a1 matches (owned by the caller, not incognito); a2 is incognito; b1 lists
    // the caller as a member; b2 matches neither branch. Ordering by isPinned and then createdAt
    // puts pinned b1 before a1.
    const Query recent = db().collectionGroup(u"threads"_s)
                             .where(Filter::and_({Filter::or_({Filter(u"userId"_s, Op::isEqualTo, u"alice"_s),
                                                               Filter(u"members"_s, Op::arrayContains, u"alice"_s)}),
                                                  Filter(u"isIncognito"_s, Op::isEqualTo, false)}))
                             .orderBy(u"isPinned"_s, true)
                             .orderBy(u"createdAt"_s, true)
                             .limit(30);
    QStringList ids;
    const QuerySnapshot result = run(recent.get());
    for (const DocumentSnapshot& d : result.docs()) ids.append(d.id());
    EXPECT_EQ(ids, (QStringList{u"b1"_s, u"a1"_s}));
    // Without the constraint on the caller the same group query is refused as a whole.
    EXPECT_EQ(failureCode(db().collectionGroup(u"threads"_s).where(u"isIncognito"_s, Op::isEqualTo, false).get()),
              u"permission-denied"_s);
}

TEST_F(FirestorePlugin, LiveQueryDeliversChangesAndStopsWhenRemoved) {
    const CollectionReference items = db().collection(u"users/alice/projects"_s);
    run(items.doc(u"a"_s).set({{u"n"_s, 1}}));
    QList<QuerySnapshot> got;
    // The registration is held in an optional so the test can drop it at a chosen moment, which
    // ends the listener.
    std::optional<ListenerRegistration> registration;
    registration.emplace(items.orderBy(u"n"_s).snapshots([&](const QuerySnapshot& s) { got.append(s); }));
    // The first snapshot arrives asynchronously and holds the current result, here the single
    // document a.
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].size(), 1);

    run(items.doc(u"b"_s).set({{u"n"_s, 0}}));
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
    ASSERT_EQ(got[1].docChanges().size(), 1);
    EXPECT_EQ(got[1].docChanges()[0].type, DocumentChange::Type::added);
    // b has n = 0, below a's 1, so when ordered by n it enters at index 0.
    EXPECT_EQ(got[1].docChanges()[0].newIndex, 0);
    EXPECT_EQ(got[1].docs()[0].id(), u"b"_s);

    registration.reset();  // removed: nothing more arrives
    run(items.doc(u"c"_s).set({{u"n"_s, 2}}));
    run(items.doc(u"a"_s).get());  // a round trip, so anything sent meanwhile would have arrived
    QCoreApplication::processEvents();
    EXPECT_EQ(got.size(), 2);
    // A listener count of zero shows that the removal reached the store, not only the client.
    EXPECT_EQ(store.listenerCount(), 0);
}

TEST_F(FirestorePlugin, DocumentListenerReportsRefusalAsError) {
    std::optional<QString> code;
    int snapshots = 0;
    // The caller may not read another user's thread, so the error callback fires and no snapshot
    // is delivered.
    ListenerRegistration r = db().doc(u"users/bob/threads/t1"_s).snapshots([&](const DocumentSnapshot&) { ++snapshots; },
                                                                           [&](const FirestoreException& e) { code = e.code; });
    ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
    EXPECT_EQ(*code, u"permission-denied"_s);
    EXPECT_EQ(snapshots, 0);
    // Once the error has been delivered, the registration no longer counts as active.
    EXPECT_FALSE(r.isActive());
}

// A program (or a test run) may make a new engine and App messenger where an earlier one stood: the
// client's listeners must hear the new one, not take it for the old one by its address.
TEST(FirestoreListeners, HearANewMessengerMadeWhereAnEarlierOneStood) {
    // This test builds its own store, engine and registry instead of using the fixture, because it
    // must replace the engine and messenger between rounds.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    docstore::DocumentStore store;
    store.open(dir.filePath(u"store.sqlite"_s));
    docstore::DocumentStore::setShared(&store);
    CloudFirestorePlugin::setTestAuthContext(docstore::AuthContext::user(u"alice"_s));
    store.commit(docstore::AuthContext::admin(), {docstore::Write::set(u"users/alice"_s, {{u"name"_s, u"Alice"_s}})});

    // Each object sits in an optional, so emplace builds the next round's object in the same
    // storage. That puts the new messenger at the address the old one had.
    std::optional<engine::Engine> eng;
    std::optional<engine::AbiMessenger> app;   // each round's messenger in the same place
    std::optional<engine::BasicPluginRegistry> registry;
    for (int round = 0; round < 2; ++round) {
        eng.emplace();
        app.emplace(eng->api());
        registry.emplace(eng->messenger(), nullptr);
        engine::setAppMessenger(&*app);
        CloudFirestorePlugin::registerWithRegistrar(registry->registrarForPlugin(QString::fromLatin1(kRegistrarName)));
        std::optional<QString> name;
        {
            // The registration lives in an inner block, so it is removed before the round tears
            // down its engine.
            ListenerRegistration r = FirebaseFirestore::instance().doc(u"users/alice"_s).snapshots(
                [&](const DocumentSnapshot& s) { name = s.get(u"name"_s).toString(); });
            EXPECT_TRUE(waitUntil([&] { return name.has_value(); })) << "round " << round << ": no first snapshot";
        }
        // Teardown runs in reverse order of construction. The App messenger is unset first so
        // nothing still points at it, then the registry, messenger and engine go.
        engine::setAppMessenger(nullptr);
        registry.reset();
        app.reset();
        eng.reset();
    }
    docstore::DocumentStore::setShared(nullptr);
    CloudFirestorePlugin::setTestAuthContext({});
}

TEST(FirestoreCodec, RecordsRoundTripAndBadBytesAreRefused) {
    docstore::QuerySnapshot q;
    // The document has create and update times as well as a Timestamp field, and the change has
    // old index 2. Each of these values shows whether that field survived the codec.
    docstore::DocumentSnapshot d{u"users/a/items/x"_s, true, {{u"t"_s, QVariant::fromValue(Timestamp{5, 6})}}, Timestamp{1, 2}, Timestamp{3, 4}};
    q.documents = {d};
    q.changes = {docstore::DocumentChange{docstore::DocumentChange::Type::Modified, d, 2, 0}};
    const QVariantMap value{{u"q"_s, QVariant::fromValue(q)},
                            {u"f"_s, FieldValue::arrayRemove({QVariantMap{{u"k"_s, 1}}}).toVariant()},
                            {u"r"_s, QVariant::fromValue(ReferenceValue{u"users/a"_s})}};
    const QByteArray bytes = codec().encode(value);
    const QVariantMap back = codec().decode(bytes).toMap();
    const auto q2 = back.value(u"q"_s).value<docstore::QuerySnapshot>();
    ASSERT_EQ(q2.changes.size(), 1);
    EXPECT_EQ(q2.changes[0].oldIndex, 2);
    EXPECT_EQ(q2.documents[0].createTime, (Timestamp{1, 2}));
    EXPECT_EQ(q2.documents[0].data.value(u"t"_s).value<Timestamp>(), (Timestamp{5, 6}));
    EXPECT_EQ(back.value(u"f"_s).value<FieldValue>().kind, FieldValue::Kind::ArrayRemove);
    EXPECT_EQ(back.value(u"r"_s).value<ReferenceValue>().path, u"users/a"_s);
    // Every third prefix length (1, 4, 7, and so on, up to one byte short of the whole) must be
    // refused with CodecError rather than decoded as a partial value.
    for (qsizetype cut = 1; cut < bytes.size(); cut += 3)
        EXPECT_THROW(codec().decode(bytes.left(cut)), engine::CodecError) << cut;
}

}  // namespace
