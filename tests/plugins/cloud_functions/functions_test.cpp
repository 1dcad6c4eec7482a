// The backend functions through the real channels: payload checks, the caller checks (a stranger is
// refused), the streamed answer's event order and a failure mid-stream, and each function's effect.
#include "backend/analytics/analytics_log.h"
#include "backend/auth/auth_service.h"
#include "backend/auth/outbox.h"
#include "backend/common/service_error.h"
#include "backend/functions/answer_review.h"
#include "backend/functions/functions_service.h"
#include "backend/messaging/messaging_service.h"
#include "backend/functions/offline_responder.h"
#include "backend/functions/session_location.h"
#include "backend/functions/support_agent.h"
#include "backend/functions/user_data.h"
#include "backend/messaging/messaging_service.h"
#include "backend/presence/realtime_database.h"
#include "backend/runtime/style_samples.h"
#include "backend/storage/storage_service.h"
#include "docstore/document_store.h"
#include "docstore/field_value.h"
#include "docstore/timestamp.h"
#include "plugins/auth/client/firebase_auth.h"
#include "plugins/cloud_functions/client/firebase_functions.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "plugins/storage/client/firebase_storage.h"
#include "plugins/storage/client/upload_task.h"
#include "tests/backend/support/backend_fixture.h"
#include "tests/backend/support/fake_http_server.h"

#include <QHostAddress>
#include <QImage>
#include <QJsonDocument>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using docstore::AuthContext;
using docstore::Write;
using plugins::cloud_functions::FirebaseFunctions;
using plugins::cloud_functions::StreamEvent;
using testing_support::httpGet;

namespace {

// Admin rights for the tests' own reads and writes of the store, so setup and checks never depend
// on which user the client is signed in as.
const AuthContext kAdmin = AuthContext::admin();

// Backend fixture plus a sign-in client on the App messenger; functions are called through the
// real channels as whoever is signed in.
class Functions : public testing_support::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        // A chunk delay of zero makes the offline responder stream its canned answer at once, so
        // streamed tests finish without waiting.
        backend::functions::FunctionsService::setOfflineChunkDelayMs(0);
        // The client needs the App messenger, which exists only after BackendFixture::SetUp.
        auth = std::make_unique<plugins::auth::FirebaseAuth>(appMessenger());
    }
    void TearDown() override {
        // The client goes first because it was built on the backend's messenger.
        auth.reset();
        BackendFixture::TearDown();
    }
    // A guest account, signed in; returns its uid.
    QString newUser() { return wait(auth->signInAnonymously()).user->uid; }
    // Signs in as an existing account.
    void actAs(const QString& uid) {
        // The backend mints the token itself for the given uid, with 60000 as its lifetime
        // argument, so a test can act as any existing account without a password.
        wait(auth->signInWithCustomToken(backend().auth().createCustomToken(uid, 60000)));
    }
    docstore::DocumentStore& store() { return backend().documentStore(); }
    // Builds a new client for each call, which uses the current sign-in, and returns only the
    // result's data.
    QVariant call(const QString& name, const QVariantMap& data = {}) {
        return wait(FirebaseFunctions(appMessenger()).httpsCallable(name).call(data)).data;
    }
    // The default is QVariantMap() rather than {}, so a call with no arguments sends an empty map,
    // not an invalid QVariant. errorOf yields the failure code, or an empty string when the call
    // succeeds.
    QString callError(const QString& name, const QVariant& data = QVariantMap()) {
        return errorOf(FirebaseFunctions(appMessenger()).httpsCallable(name).call(data));
    }
    // A thread of `owner` with the given members.
    QString makeThread(const QString& owner, const QStringList& members, QString id = {}) {
        // A random id unless one is passed. Passing the same id for two owners makes two threads
        // that share it.
        if (id.isEmpty()) id = docstore::DocumentStore::newDocumentId();
        QVariantList details;
        for (const QString& m : members) details.append(QVariantMap{{u"uid"_s, m}, {u"name"_s, m}});
        // isGroup is true only for more than one member, and memberDetails names each member by
        // its uid. createdAt is a server timestamp that the store fills in on commit.
        store().commit(kAdmin, {Write::set(u"users/%1/threads/%2"_s.arg(owner, id),
                                           {{u"id"_s, id}, {u"userId"_s, owner}, {u"title"_s, u"T"_s},
                                            {u"isGroup"_s, members.size() > 1}, {u"isIncognito"_s, false},
                                            {u"members"_s, QVariantList(members.begin(), members.end())},
                                            {u"memberDetails"_s, details},
                                            {u"createdAt"_s, docstore::FieldValue::serverTimestamp().toVariant()}})});
        return id;
    }
    // Ordered by createdAt, so a question precedes its answer and last() is the newest message.
    QList<docstore::DocumentSnapshot> chats(const QString& owner, const QString& thread) {
        auto docs = store().runQuery(kAdmin, docstore::Query::collection(u"users/%1/threads/%2/chats"_s.arg(owner, thread))
                                                 .orderedBy(u"createdAt"_s));
        return docs;
    }
    struct Streamed {
        QList<StreamEvent> events;
        std::optional<engine::StreamError> error;
        bool done = false;
        // Joins the streamed text, skipping result events and the COMPLETED_STREAMING marker.
        // Chunks "Mo ki " and "o!", followed by the marker and the result, give "Mo ki o!".
        QString chunkText() const {
            QString s;
            for (const auto& e : events)
                if (!e.isResult() && e.data.toString() != u"COMPLETED_STREAMING"_s) s += e.data.toString();
            return s;
        }
    };
    // The three callbacks share one Streamed through a shared pointer captured by value, so the
    // record outlives whichever callback runs last. The test spins until the stream completes or
    // fails, then returns a copy of what arrived.
    Streamed chat(const QVariantMap& payload) {
        auto r = std::make_shared<Streamed>();
        auto handle = FirebaseFunctions(appMessenger()).httpsCallable(u"chatWithAI"_s).stream(
            payload, [r](const StreamEvent& e) { r->events.append(e); }, [r](const engine::StreamError& e) { r->error = e; },
            [r] { r->done = true; });
        EXPECT_TRUE(spinUntil([&] { return r->done || r->error; }));
        return *r;
    }
    std::unique_ptr<plugins::auth::FirebaseAuth> auth;
};

// ---- payload checks ----------------------------------------------------------------------------------

struct BadPayload {
    const char* name;
    const char* function;
    QVariant payload;
};
class FunctionPayloads : public Functions, public ::testing::WithParamInterface<BadPayload> {};

// A refused payload must leave no thread under the caller; this is checked with admin rights after
// the call.
TEST_P(FunctionPayloads, WrongOrMissingTypesAreInvalidArguments) {
    const QString uid = newUser();
    EXPECT_EQ(callError(QString::fromLatin1(GetParam().function), GetParam().payload), u"invalid-argument"_s);
    EXPECT_TRUE(store().runQuery(kAdmin, docstore::Query::collection(u"users/%1/threads"_s.arg(uid))).isEmpty())
        << "a refused call leaves nothing behind";
}

// Each case pairs one function with a payload that has a missing, mistyped or malformed field, and
// the case name becomes the test name. The oversize import carries 1100 × 1024 = 1,126,400
// characters in one message, above 1 MiB, so the file is refused even though its first
// conversation is valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, FunctionPayloads,
    ::testing::Values(
        BadPayload{"NotAMap", "authSetup", QVariantList{1}},
        BadPayload{"AuthSetupWithoutSession", "authSetup", QVariantMap{}},
        BadPayload{"SessionAsNumber", "authSetup", QVariantMap{{u"session"_s, 42}}},
        BadPayload{"SessionWithSlash", "authSetup", QVariantMap{{u"session"_s, u"a/b"_s}}},
        BadPayload{"ChatWithoutThread", "chatWithAI", QVariantMap{{u"text"_s, u"hi"_s}}},
        BadPayload{"ChatTextAsList", "chatWithAI", QVariantMap{{u"text"_s, QVariantList{}}, {u"threadId"_s, u"t"_s}}},
        BadPayload{"ChatFileWithoutType", "chatWithAI", QVariantMap{{u"text"_s, u"hi"_s}, {u"threadId"_s, u"t"_s},
                                                                    {u"files"_s, QVariantList{QVariantMap{{u"url"_s, u"u"_s}, {u"name"_s, u"n"_s}}}}}},
        BadPayload{"AudioWithoutLocale", "generateAudio", QVariantMap{{u"threadId"_s, u"t"_s}, {u"chatId"_s, u"c"_s}, {u"text"_s, u"x"_s}}},
        BadPayload{"AudioBadLocale", "generateAudio", QVariantMap{{u"threadId"_s, u"t"_s}, {u"chatId"_s, u"c"_s}, {u"text"_s, u"x"_s}, {u"locale"_s, u"../x"_s}}},
        BadPayload{"DeleteThreadWithoutAuthor", "deleteThread", QVariantMap{{u"threadId"_s, u"t"_s}}},
        BadPayload{"ReportMediaNeitherYesNorNo", "reportResponse", QVariantMap{{u"authorId"_s, u"a"_s}, {u"threadId"_s, u"t"_s}, {u"chatId"_s, u"c"_s},
                                                                      {u"mediaGenerated"_s, u"maybe"_s}, {u"reason"_s, u"r"_s}, {u"other"_s, u""_s}}},
        BadPayload{"SupportBlank", "chatWithSupportAgent", QVariantMap{{u"text"_s, u"   "_s}}},
        BadPayload{"DeleteAccountWithoutReason", "deleteAccount", QVariantMap{{u"otherText"_s, u""_s}}},
        BadPayload{"EndSessionWithoutSession", "endAuthSession", QVariantMap{}},
        BadPayload{"ExportUnknownRange", "exportUserData", QVariantMap{{u"range"_s, u"forever"_s}}},
        BadPayload{"ExportCustomWithoutDates", "exportUserData", QVariantMap{{u"range"_s, u"custom"_s}}},
        BadPayload{"ExportBackwards", "exportUserData", QVariantMap{{u"range"_s, u"custom"_s}, {u"from"_s, u"2026-02-04T00:00:00"_s}, {u"to"_s, u"2025-02-04T00:00:00"_s}}},
        BadPayload{"ImportWithoutContent", "importAIData", QVariantMap{{u"provider"_s, u"other_ai"_s}, {u"filename"_s, u"a.json"_s}}},
        BadPayload{"ImportGarbage", "importAIData", QVariantMap{{u"provider"_s, u"other_ai"_s}, {u"filename"_s, u"a.txt"_s}, {u"content"_s, u"just some words"_s}}},
        BadPayload{"ImportJsonWithoutConversations", "importAIData", QVariantMap{{u"provider"_s, u"other_ai"_s}, {u"filename"_s, u"a.json"_s}, {u"content"_s, u"{\"a\": 1}"_s}}},
        // The first conversation is fine, the second holds a message too long to store.
        BadPayload{"ImportOversizeMessage", "importAIData",
                   QVariantMap{{u"provider"_s, u"other_ai"_s}, {u"filename"_s, u"a.json"_s},
                               {u"content"_s, QString(u"[{\"title\": \"ok\", \"messages\": [{\"role\": \"user\", \"text\": \"hi\"}]},"
                                                      u" {\"title\": \"big\", \"messages\": [{\"role\": \"user\", \"text\": \""_s +
                                                      QString(1100 * 1024, u'x') + u"\"}]}]"_s)}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Functions, WarmingAnswersAtOnceWithoutAUserAndUnknownNamesAreNotFound) {
    // No user is signed in yet, but warm-up calls (isWarm true) are still answered with warm true.
    // The same authSetup without isWarm is unauthenticated.
    EXPECT_EQ(call(u"chatWithAI"_s, {{u"isWarm"_s, true}}).toMap().value(u"warm"_s).toBool(), true);
    EXPECT_EQ(call(u"authSetup"_s, {{u"isWarm"_s, true}, {u"session"_s, u"s"_s}}).toMap().value(u"warm"_s).toBool(), true);
    EXPECT_EQ(callError(u"authSetup"_s, QVariantMap{{u"session"_s, u"s1"_s}}), u"unauthenticated"_s);
    // A name that no function carries gives not-found.
    EXPECT_EQ(callError(u"noSuchFunction"_s), u"not-found"_s);
}

// ---- sessions ------------------------------------------------------------------------------------------

TEST_F(Functions, AuthSetupRecordsTheSessionAndTheProfileAndEndAuthSessionEndsOnlyOwnSessions) {
    const QString uid = newUser();
    // Reporting a session creates users/<uid>/sessions/<id> marked active, with device, browser
    // and location filled in, and also creates the user's profile document.
    call(u"authSetup"_s, {{u"session"_s, u"s-1"_s}});
    const auto session = store().get(kAdmin, u"users/%1/sessions/s-1"_s.arg(uid));
    ASSERT_TRUE(session.exists);
    EXPECT_EQ(session.data.value(u"isActive"_s).toBool(), true);
    for (const char* key : {"device", "browser", "location"})
        EXPECT_FALSE(session.data.value(QLatin1StringView(key)).toString().isEmpty()) << key;
    const auto created = session.data.value(u"createdAt"_s);
    EXPECT_TRUE(store().get(kAdmin, u"users/"_s + uid).exists) << "the profile exists for later updates";

    // One minute later the same session is reported again, and createdAt must keep its first
    // value.
    clock().advance(60000);
    call(u"authSetup"_s, {{u"session"_s, u"s-1"_s}});
    const auto again = store().get(kAdmin, u"users/%1/sessions/s-1"_s.arg(uid));
    EXPECT_EQ(again.data.value(u"createdAt"_s), created) << "a second report keeps the creation time";

    // Ending a session marks it inactive rather than deleting it.
    call(u"endAuthSession"_s, {{u"session"_s, u"s-1"_s}});
    EXPECT_FALSE(store().get(kAdmin, u"users/%1/sessions/s-1"_s.arg(uid)).data.value(u"isActive"_s).toBool());
    // Ended means ended: its next call is refused, and reporting it again does not revive it, also once
    // the same user signs in again.
    EXPECT_EQ(callError(u"exportUserData"_s, QVariantMap{{u"session"_s, u"s-1"_s}, {u"range"_s, u"all_time"_s}}),
              u"unauthenticated"_s);
    // A fresh custom-token sign-in for the same uid still cannot use the ended session id.
    actAs(uid);
    EXPECT_EQ(callError(u"exportUserData"_s, QVariantMap{{u"session"_s, u"s-1"_s}, {u"range"_s, u"all_time"_s}}),
              u"unauthenticated"_s);
    EXPECT_EQ(callError(u"authSetup"_s, QVariantMap{{u"session"_s, u"s-1"_s}}), u"unauthenticated"_s);
    EXPECT_FALSE(store().get(kAdmin, u"users/%1/sessions/s-1"_s.arg(uid)).data.value(u"isActive"_s).toBool());
    // Calls that name no session are unaffected by the ended one.
    EXPECT_NO_THROW(call(u"exportUserData"_s, {{u"range"_s, u"all_time"_s}})) << "a call without that session still works";

    // Another user's session on another device.
    const QString other = newUser();
    // The other user's session is written directly, and the caller then tries to end it.
    store().commit(kAdmin, {Write::set(u"users/%1/sessions/s-2"_s.arg(other), {{u"isActive"_s, true}})});
    actAs(uid);
    // Another user's session is reported as not-found and stays active.
    EXPECT_EQ(callError(u"endAuthSession"_s, QVariantMap{{u"session"_s, u"s-2"_s}}), u"not-found"_s);
    EXPECT_TRUE(store().get(kAdmin, u"users/%1/sessions/s-2"_s.arg(other)).data.value(u"isActive"_s).toBool());
}

// "Last used" follows the use of this device's session: a message and any other call move it, not
// only the sign-in.
TEST_F(Functions, TheSessionsLastUseMovesWithItsUse) {
    const QString uid = newUser();
    call(u"authSetup"_s, {{u"session"_s, u"s-1"_s}});
    const QString path = u"users/%1/sessions/s-1"_s.arg(uid);
    // Reads the session's lastUsedAt as milliseconds since the epoch.
    const auto lastUsed = [&] { return store().get(kAdmin, path).data.value(u"lastUsedAt"_s).value<docstore::Timestamp>().toMSecsSinceEpoch(); };
    const qint64 signedIn = lastUsed();
    const QString thread = makeThread(uid, {uid});

    // Ten minutes on the test clock, then a streamed chat: lastUsedAt must equal the clock's
    // current time and be later than at sign-in.
    clock().advance(10 * 60000);
    ASSERT_FALSE(chat({{u"text"_s, u"hello"_s}, {u"threadId"_s, thread}}).error);
    EXPECT_EQ(lastUsed(), clock().nowMs());
    EXPECT_GT(lastUsed(), signedIn);

    clock().advance(5 * 60000);
    // Other calls move it too, here an export five minutes later.
    call(u"exportUserData"_s, {{u"range"_s, u"all_time"_s}});
    EXPECT_EQ(lastUsed(), clock().nowMs());

    call(u"endAuthSession"_s, {{u"session"_s, u"s-1"_s}});
    clock().advance(5 * 60000);
    // After the session ends, the value is frozen: a later sign-in and call leave it unchanged.
    const qint64 ended = lastUsed();
    actAs(uid);
    call(u"exportUserData"_s, {{u"range"_s, u"all_time"_s}});
    EXPECT_EQ(lastUsed(), ended) << "an ended session is not used again";
}

// A time zone id and the location text a session gets for it.
struct ZoneCase {
    const char* zone;
    const char* location;
};
class SessionLocation : public ::testing::TestWithParam<ZoneCase> {};

// Expected mapping: the last segment with underscores turned into spaces, then the first segment.
// So "America/Argentina/Buenos_Aires" gives "Buenos Aires, America", and a leading "posix/" is
// skipped. The UTC and GMT style zones and the empty id give "Unknown Location".
TEST_P(SessionLocation, NamesAPlaceOnlyWhenTheTimeZoneDoes) {
    EXPECT_EQ(backend::functions::sessionLocationFor(GetParam().zone), QString::fromUtf8(GetParam().location));
}

INSTANTIATE_TEST_SUITE_P(
    Zones, SessionLocation,
    ::testing::Values(ZoneCase{"Africa/Lagos", "Lagos, Africa"}, ZoneCase{"America/Argentina/Buenos_Aires", "Buenos Aires, America"},
                      ZoneCase{"posix/Europe/Berlin", "Berlin, Europe"}, ZoneCase{"Etc/UTC", "Unknown Location"},
                      ZoneCase{"Etc/GMT+1", "Unknown Location"}, ZoneCase{"UTC", "Unknown Location"},
                      ZoneCase{"Universal", "Unknown Location"}, ZoneCase{"", "Unknown Location"}));

TEST_F(Functions, EndingTheDevicesOwnSessionSignsItOutAndItsRequestsAreRefused) {
    const QString uid = newUser();
    call(u"authSetup"_s, {{u"session"_s, u"own"_s}});
    // Reads and a live listener go through the database client as this user.
    auto& db = plugins::cloud_firestore::FirebaseFirestore::instance();
    const QString project = u"users/%1/projects/p"_s.arg(uid);
    wait(db.doc(project).set({{u"title"_s, u"Plans"_s}}));
    int snapshots = 0;
    std::optional<QString> listenError;
    plugins::cloud_firestore::ListenerRegistration listener = db.doc(project).snapshots(
        [&](const plugins::cloud_firestore::DocumentSnapshot&) { ++snapshots; },
        [&](const plugins::cloud_firestore::FirestoreException& e) { listenError = e.code; });
    // The first snapshot confirms the listener is running before any session ends.
    ASSERT_TRUE(spinUntil([&] { return snapshots == 1; }));
    // Returns the read's error code, or an empty string if the read succeeds.
    const auto readError = [&] {
        try {
            wait(db.doc(project).get());
        } catch (const plugins::cloud_firestore::FirestoreException& e) {
            return e.code;
        }
        return QString();
    };

    // Another device's session ends: this one stays signed in and reads on.
    store().commit(kAdmin, {Write::set(u"users/%1/sessions/elsewhere"_s.arg(uid), {{u"isActive"_s, true}})});
    // A second session of the same user, standing for another device. Ending it leaves this device
    // signed in.
    call(u"endAuthSession"_s, {{u"session"_s, u"elsewhere"_s}});
    EXPECT_EQ(backend().auth().currentUid(), uid);
    EXPECT_EQ(readError(), QString());

    // Ending the session this device reported signs it out. From then on, reads, the live
    // listener, storage uploads and function calls are all refused.
    call(u"endAuthSession"_s, {{u"session"_s, u"own"_s}});
    EXPECT_EQ(backend().auth().currentUid(), QString()) << "ending the device's own session signs it out";
    EXPECT_EQ(readError(), u"permission-denied"_s);
    ASSERT_TRUE(spinUntil([&] { return listenError.has_value(); }));
    EXPECT_EQ(*listenError, u"permission-denied"_s);
    // An upload into the user's own folder; any error text at all counts as a refusal.
    const QString uploadError =
        errorOf(plugins::storage::FirebaseStorage(appMessenger()).ref(u"users/%1/a.bin"_s.arg(uid)).putData("x")->result());
    EXPECT_FALSE(uploadError.isEmpty()) << "storage refuses it too";
    EXPECT_EQ(callError(u"exportUserData"_s, QVariantMap{{u"range"_s, u"all_time"_s}}), u"unauthenticated"_s);
    listener.remove();
}

TEST_F(Functions, TheSessionEndsWithItsSignInAlsoAfterARestart) {
    // Fetches a session document, fails the test if it is missing, and returns its isActive flag.
    const auto active = [&](const QString& uid, const char* id) {
        const auto doc = store().get(kAdmin, u"users/%1/sessions/%2"_s.arg(uid, QLatin1StringView(id)));
        EXPECT_TRUE(doc.exists) << id;
        return doc.data.value(u"isActive"_s).toBool();
    };
    // Signing out ends the session the sign-in was tied to, also one tied before a restart.
    const QString ada = newUser();
    call(u"authSetup"_s, {{u"session"_s, u"a-1"_s}});
    // The client is dropped before the restart because it holds the old backend's messenger; a new
    // one is made on the new messenger afterwards.
    auth.reset();
    restart();
    auth = std::make_unique<plugins::auth::FirebaseAuth>(appMessenger());
    EXPECT_TRUE(active(ada, "a-1"));
    // Signing out after the restart still ends session a-1: it becomes inactive and gets an
    // endedAt stamp.
    wait(auth->signOut());
    EXPECT_FALSE(active(ada, "a-1"));
    EXPECT_TRUE(store().get(kAdmin, u"users/%1/sessions/a-1"_s.arg(ada)).data.contains(u"endedAt"_s));

    // A new id tied to the same sign-in ends the old one; another user's sign-in ends the last.
    const QString bea = newUser();
    call(u"authSetup"_s, {{u"session"_s, u"b-1"_s}});
    // Reporting b-1 a second time leaves it active. Then reporting b-2 under the same sign-in ends
    // b-1.
    call(u"authSetup"_s, {{u"session"_s, u"b-1"_s}});
    EXPECT_TRUE(active(bea, "b-1")) << "the same id again changes nothing";
    call(u"authSetup"_s, {{u"session"_s, u"b-2"_s}});
    EXPECT_FALSE(active(bea, "b-1"));
    EXPECT_TRUE(active(bea, "b-2"));
    // A new guest signing in on this device ends the previous user's latest session, b-2.
    newUser();
    EXPECT_FALSE(active(bea, "b-2"));
}

TEST_F(Functions, CustomTokensAreForAccountsNotGuests) {
    newUser();
    // A guest asking for a custom token is refused with permission-denied.
    EXPECT_EQ(callError(u"authCustomToken"_s), u"permission-denied"_s);
    const QString uid = wait(auth->createUserWithEmailAndPassword(u"ada@example.org"_s, u"secret1"_s)).user->uid;
    const QString token = call(u"authCustomToken"_s).toString();
    // A password account gets a token of at least 40 characters that maps back to its uid.
    EXPECT_GE(token.size(), 40);
    EXPECT_EQ(backend().auth().uidForCustomToken(token), uid);
    // Two hours later (7,200,000 ms), the backend no longer maps the token to any uid.
    clock().advance(2 * 60 * 60 * 1000);
    EXPECT_EQ(backend().auth().uidForCustomToken(token), QString()) << "short-lived";
}

// ---- the streamed answer -------------------------------------------------------------------------------

TEST_F(Functions, ChatStreamsChunksThenTheEndChunkThenTheResultAndStoresBothMessages) {
    const QString uid = newUser();
    const QString thread = makeThread(uid, {uid});
    // A file entry with url, name and type; the intent is sent as null.
    const QVariantList files{QVariantMap{{u"url"_s, u"http://127.0.0.1/x.png"_s}, {u"name"_s, u"x.png"_s}, {u"type"_s, u"image/png"_s}}};
    const auto r = chat({{u"text"_s, u"Tell me a folktale"_s}, {u"threadId"_s, thread}, {u"files"_s, files}, {u"intent"_s, QVariant()}});
    ASSERT_FALSE(r.error) << r.error->code.toStdString();
    ASSERT_GE(r.events.size(), 3);
    // With no model configured, the answer is the offline responder's canned text for this prompt,
    // so the streamed chunks can be compared with it exactly.
    const QString canned = backend::functions::OfflineResponder::cannedAnswer(u"Tell me a folktale"_s);
    EXPECT_EQ(r.chunkText(), canned);
    // Event order: text chunks first, then the COMPLETED_STREAMING marker as the next-to-last
    // event, then one result event last.
    EXPECT_EQ(r.events[r.events.size() - 2].data.toString(), u"COMPLETED_STREAMING"_s);
    EXPECT_TRUE(r.events.last().isResult());
    for (int i = 0; i + 1 < r.events.size(); ++i) EXPECT_FALSE(r.events[i].isResult());
    const QVariantMap result = r.events.last().data.toMap();

    const auto stored = chats(uid, thread);
    // Two messages are stored: the question with its one file, and the answer marked completed.
    // The answer's id is the chatId the result carries.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].data.value(u"role"_s).toString(), u"User"_s);
    EXPECT_EQ(stored[0].data.value(u"sender"_s).toString(), uid);
    EXPECT_EQ(stored[0].data.value(u"text"_s).toString(), u"Tell me a folktale"_s);
    EXPECT_EQ(stored[0].data.value(u"files"_s).toList().size(), 1);
    EXPECT_EQ(stored[1].data.value(u"sender"_s).toString(), u"Vornix"_s);
    EXPECT_EQ(stored[1].data.value(u"text"_s).toString(), canned);
    EXPECT_EQ(stored[1].data.value(u"status"_s).toString(), u"completed"_s);
    EXPECT_EQ(stored[1].id(), result.value(u"chatId"_s).toString());
}

// One media request: the prompt, an optional intent, the marker the stream starts with, the marker
// before the media URL, the answer's flag field, and bytes expected near the start of the served
// file.
struct MediaCase {
    const char* name;
    QString text;
    QString intent;
    const char* generating;
    const char* urlMarker;
    const char* flag;
    QByteArray magic;
};
class ChatMedia : public Functions, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(ChatMedia, AnswerWithShippedMediaBehindTheirMarkers) {
    const QString uid = newUser();
    const QString thread = makeThread(uid, {uid});
    // An empty intent is sent as a null QVariant rather than an empty string.
    const auto r = chat({{u"text"_s, GetParam().text}, {u"threadId"_s, thread}, {u"intent"_s, GetParam().intent.isEmpty() ? QVariant() : QVariant(GetParam().intent)}});
    ASSERT_FALSE(r.error);
    QString raw;
    // Unlike chunkText, this keeps every non-result event, so the markers stay in the searched
    // text.
    for (const auto& e : r.events)
        if (!e.isResult()) raw += e.data.toString();
    EXPECT_TRUE(raw.startsWith(QString::fromLatin1(GetParam().generating))) << raw.toStdString();
    const QString marker = QString::fromLatin1(GetParam().urlMarker);
    // The marker is escaped for the pattern, and the captured URL runs up to the next whitespace.
    const auto m = QRegularExpression(QRegularExpression::escape(marker) + u"(https?://[^\\s]+)"_s).match(raw);
    ASSERT_TRUE(m.hasMatch()) << raw.toStdString();
    const auto media = httpGet(m.captured(1));
    EXPECT_EQ(media.status, 200);
    // The case's magic bytes must appear within the first 16 bytes of the served file.
    EXPECT_TRUE(media.body.left(16).contains(GetParam().magic));
    const auto answer = chats(uid, thread).last();
    EXPECT_TRUE(answer.data.value(QString::fromLatin1(GetParam().flag)).toBool());
    EXPECT_FALSE(answer.data.value(u"text"_s).toString().contains(u"__"_s)) << "markers stay out of the stored text";
    // "My images" reads the asker's pictures: messages of the chats group by authorId and isImage.
    const auto mine = store().runQuery(kAdmin, docstore::Query::group(u"chats"_s)
                                                   .where(u"authorId"_s, docstore::FilterOp::Equal, uid)
                                                   .where(u"isImage"_s, docstore::FilterOp::Equal, true));
    // Only an image answer matches authorId = asker and isImage = true; a video answer gives no
    // match.
    EXPECT_EQ(mine.size(), QString::fromLatin1(GetParam().flag) == u"isImage"_s ? 1 : 0);
}

// A picture is requested either by the create_image intent or by drawing words in the prompt, and
// a video by video words. Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatMedia,
    ::testing::Values(MediaCase{"PictureByIntent", u"a queen in kente"_s, u"create_image"_s, "__IMG_GENERATING__", "__IMG_URL__:", "isImage", "\x89PNG"},
                      MediaCase{"PictureByWords", u"Draw a woman at sunset"_s, {}, "__IMG_GENERATING__", "__IMG_URL__:", "isImage", "\x89PNG"},
                      MediaCase{"Video", u"generate video of the sea"_s, {}, "__VID_GENERATING__", "__VID_URL__:", "isVideo", "ftyp"}),
    [](const auto& info) { return std::string(info.param.name); });

// The seeded styles' pictures are served from the bucket as PNGs at download URLs, so a style attaches
// as a finished link; addresses set by hand, and styles we ship no sample for, keep their picture.
TEST_F(Functions, StylePicturesAreServedAsPngsFromTheBucket) {
    // Touching storage starts it, and starting it publishes the style samples.
    backend().storage();  // the samples go in when the storage comes up (first use, or the self-check)
    const auto styles = [&] { return store().runQuery(kAdmin, docstore::Query::collection(u"image styles"_s)); };
    ASSERT_FALSE(styles().isEmpty());
    QMap<QString, QString> served;
    for (const auto& style : styles()) {
        const QString image = style.data.value(u"image"_s).toString();
        // Each style's image must be a URL on the local test server that serves a decodable PNG.
        // The URLs are kept to compare after the republish and the restart.
        ASSERT_TRUE(image.startsWith(u"http://127.0.0.1:"_s)) << image.toStdString();
        const auto picture = httpGet(image);
        EXPECT_EQ(picture.status, 200) << image.toStdString();
        EXPECT_FALSE(QImage::fromData(picture.body, "PNG").isNull()) << style.path.toStdString();
        served.insert(style.path, image);
    }

    // Two styles are set by hand, one with an outside https address and one with a qrc resource,
    // and publishing must leave both as they are.
    store().commit(kAdmin, {Write::set(u"image styles/by_hand"_s, {{u"name"_s, u"By hand"_s}, {u"key"_s, u"by_hand"_s},
                                                                   {u"image"_s, u"https://pictures.test/hand.png"_s}}),
                            Write::set(u"image styles/unknown"_s, {{u"name"_s, u"Unknown"_s}, {u"key"_s, u"unknown"_s},
                                                                   {u"image"_s, u"qrc:/images/styles/unknown.svg"_s}})});
    // A lost sample is put back (with a new URL); nothing else changes.
    ASSERT_TRUE(backend().storage().blobs().remove(backend::StyleSamples::objectPath(u"pop_art"_s)));
    // Deleting pop_art's stored sample and publishing again re-uploads only that one, so publish
    // returns 1.
    EXPECT_EQ(backend::StyleSamples::publish(store(), backend().storage()), 1);
    for (const auto& style : styles()) {
        const QString image = style.data.value(u"image"_s).toString();
        QString expected = served.value(style.path);
        if (style.id() == u"by_hand"_s) expected = u"https://pictures.test/hand.png"_s;
        if (style.id() == u"unknown"_s) expected = u"qrc:/images/styles/unknown.svg"_s;
        // pop_art's URL changes with its new object and still loads; every other style keeps the
        // URL recorded earlier.
        if (style.id() == u"pop_art"_s) {
            EXPECT_NE(image, expected) << "a new object, a new token";
            EXPECT_EQ(httpGet(image).status, 200);
            continue;
        }
        EXPECT_EQ(image, expected) << style.path.toStdString();
    }

    // A restart serves the same objects: the stored URLs keep loading.
    restart();
    for (const auto& style : styles()) {
        // After the restart, each URL served originally is still the stored one. pop_art is
        // skipped because its URL changed above.
        if (!served.contains(style.path) || style.id() == u"pop_art"_s) continue;
        EXPECT_EQ(style.data.value(u"image"_s).toString(), served.value(style.path));
    }
}

TEST_F(Functions, ChatIsRefusedToAStrangerAndOpenToAMember) {
    const QString owner = newUser();
    const QString member = newUser();
    const QString stranger = newUser();
    // The owner and the member are in the thread; the stranger, signed in last, is refused.
    const QString thread = makeThread(owner, {owner, member});
    actAs(stranger);
    const auto refused = chat({{u"text"_s, u"hello"_s}, {u"threadId"_s, thread}});
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, u"permission-denied"_s);
    // The refusal writes nothing, not even the stranger's question.
    EXPECT_TRUE(chats(owner, thread).isEmpty());
    actAs(member);
    const auto allowed = chat({{u"text"_s, u"hello"_s}, {u"threadId"_s, thread}});
    EXPECT_FALSE(allowed.error);
    const auto stored = chats(owner, thread);
    ASSERT_EQ(stored.size(), 2);
    // The member's question is stored in the owner's thread, with the member as sender.
    EXPECT_EQ(stored[0].data.value(u"sender"_s).toString(), member);
    // A thread id that exists nowhere is not-found.
    EXPECT_EQ(chat({{u"text"_s, u"hi"_s}, {u"threadId"_s, u"noSuchThread"_s}}).error->code, u"not-found"_s);
}

// Anyone may create a thread of their own under any id and list anyone as its member. A member of a
// group then has two threads with the group's id within reach: the call names the owner, and a call by
// id alone is refused instead of guessing. Each case: who calls, whose thread the call names ("" for
// none), the error, and whose copy of the thread holds the message afterwards.
struct DivertCase {
    const char* name;
    const char* caller;  // "owner", "member" or "stranger" (who also made the look-alike thread)
    // Role whose thread the call names through authorId; an empty string sends no authorId.
    const char* authorId;
    // Expected error code; an empty string means success.
    const char* error;
    // Role whose copy must end up holding the question and the answer; an empty string means no
    // copy may.
    const char* storedWith;
};
class ThreadNamedByCall : public Functions, public ::testing::WithParamInterface<DivertCase> {};

TEST_P(ThreadNamedByCall, MessagesAndRecordingsLandOnlyInTheNamedThread) {
    const QString owner = newUser();
    const QString member = newUser();
    const QString stranger = newUser();
    const QString thread = makeThread(owner, {owner, member});
    // The stranger's copy reuses the owner's thread id and lists the member, so the member belongs
    // to two threads with that id.
    makeThread(stranger, {stranger, member}, thread);  // the look-alike, naming the member
    const QHash<QString, QString> who{{u"owner"_s, owner}, {u"member"_s, member}, {u"stranger"_s, stranger}};
    const DivertCase& c = GetParam();
    actAs(who.value(QString::fromLatin1(c.caller)));
    QVariantMap payload{{u"text"_s, u"my address is 12 Palm Road"_s}, {u"threadId"_s, thread}};
    // An empty authorId string (its first character is the terminator) leaves the field out of the
    // payload.
    if (*c.authorId) payload.insert(u"authorId"_s, who.value(QString::fromLatin1(c.authorId)));
    const auto r = chat(payload);
    EXPECT_EQ(r.error ? r.error->code : QString(), QString::fromLatin1(c.error));
    // Only the owner's and the stranger's copies exist. Each must hold two messages if it is the
    // expected copy and none otherwise.
    for (const QString& copy : {owner, stranger}) {
        const bool expected = copy == who.value(QString::fromLatin1(c.storedWith));
        EXPECT_EQ(chats(copy, thread).size(), expected ? 2 : 0) << "the copy of " << copy.toStdString();
    }
    if (r.error) return;
    // A recording of the answer is made in the same thread, and only there.
    const QString answerId = r.events.last().data.toMap().value(u"chatId"_s).toString();
    // The answer's id comes from the result event, which is the last one in the stream.
    QVariantMap audio{{u"threadId"_s, thread}, {u"chatId"_s, answerId}, {u"text"_s, u"Hello."_s}, {u"locale"_s, u"en"_s}};
    if (*c.authorId) audio.insert(u"authorId"_s, who.value(QString::fromLatin1(c.authorId)));
    // The recording names the thread the same way the chat did, and it must succeed.
    EXPECT_EQ(callError(u"generateAudio"_s, audio), QString());
}

// The member is in both threads, so it must name the owner: by id alone the call is
// failed-precondition. The owner is in only its own copy, because the stranger's copy lists only
// the stranger and the member, so it is found by id alone. The stranger may write only its own
// copy.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadNamedByCall,
    ::testing::Values(DivertCase{"MemberNamingTheOwner", "member", "owner", "", "owner"},
                      DivertCase{"MemberByIdAlone", "member", "", "failed-precondition", ""},
                      DivertCase{"OwnerNamingItself", "owner", "owner", "", "owner"},
                      DivertCase{"OwnerByIdAlone", "owner", "", "", "owner"},
                      DivertCase{"StrangerNamingTheOwner", "stranger", "owner", "permission-denied", ""},
                      DivertCase{"StrangerInTheirOwnCopy", "stranger", "stranger", "", "stranger"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Functions, GenerateAudioByIdAloneIsRefusedWhenTwoThreadsShareTheId) {
    const QString owner = newUser();
    const QString member = newUser();
    const QString stranger = newUser();
    const QString thread = makeThread(owner, {owner, member});
    makeThread(stranger, {stranger, member}, thread);
    // The message exists only in the stranger's copy, so a lookup that chose that copy would
    // record audio there.
    store().commit(kAdmin, {Write::set(u"users/%1/threads/%2/chats/c1"_s.arg(stranger, thread), {{u"text"_s, u"bait"_s}})});
    actAs(member);
    EXPECT_EQ(callError(u"generateAudio"_s, QVariantMap{{u"threadId"_s, thread}, {u"chatId"_s, u"c1"_s},
                                                      {u"text"_s, u"x"_s}, {u"locale"_s, u"en"_s}}),
              u"failed-precondition"_s);
    // The refused call adds no audioUrls to that message.
    EXPECT_FALSE(store().get(kAdmin, u"users/%1/threads/%2/chats/c1"_s.arg(stranger, thread)).data.contains(u"audioUrls"_s));
}

TEST_F(Functions, AMessageTooLargeToStoreIsRefusedWithTheStoresCode) {
    const QString uid = newUser();
    const QString thread = makeThread(uid, {uid});
    QVariantList files;   // each attachment is small; 20,000 of them make the message pass 1 MiB
    for (int i = 0; i < 20000; ++i)
        files.append(QVariantMap{{u"url"_s, u"http://127.0.0.1/uploads/%1/picture-%2.png"_s.arg(uid).arg(i)},
                                 {u"name"_s, u"picture-%1.png"_s.arg(i)},
                                 {u"type"_s, u"image/png"_s}});
    const auto r = chat({{u"text"_s, u"Describe these"_s}, {u"threadId"_s, thread}, {u"files"_s, files}});
    ASSERT_TRUE(r.error);
    // The store's refusal reaches the stream as invalid-argument. Unlike a failure mid-stream, not
    // even the question is kept.
    EXPECT_EQ(r.error->code, u"invalid-argument"_s) << r.error->message.toStdString();
    EXPECT_TRUE(chats(uid, thread).isEmpty());
}

class ChatWithModel : public Functions {
protected:
    // Points the backend at the fake HTTP server with a key and model names. The settings are
    // read, changed and written back as a whole.
    void useModel() {
        auto s = backend().settings();
        s.geminiApiKey = u"k-123"_s;
        s.geminiEndpoint = api.baseUrl();
        s.chatModel = u"chat-model"_s;
        s.imageModel = u"image-model"_s;
        backend().setSettings(s);
    }
    testing_support::FakeHttpServer api;
};

// The fake server answers every request with the same two server-sent events, so both questions
// get "Mo ki o!".
TEST_F(ChatWithModel, ProjectInstructionsMemoryAndHistoryReachTheModel) {
    useModel();
    api.contentType = "text/event-stream";
    api.responseBody = "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Mo ki \"}]}}]}\n\n"
                       "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"o!\"}]}}]}\n\n";
    const QString uid = newUser();
    const QString thread = makeThread(uid, {uid});
    store().commit(kAdmin, {Write::set(u"users/%1/projects/p1"_s.arg(uid),
                                       {{u"title"_s, u"Yoruba lessons"_s}, {u"instructions"_s, u"Always answer in Yoruba."_s},
                                        {u"memory"_s, u"The learner is a beginner."_s}, {u"memoryMode"_s, u"project_only"_s}})});
    ASSERT_FALSE(chat({{u"text"_s, u"first question"_s}, {u"threadId"_s, thread}, {u"projectId"_s, u"p1"_s}}).error);
    const auto r = chat({{u"text"_s, u"second question"_s}, {u"threadId"_s, thread}, {u"projectId"_s, u"p1"_s}});
    ASSERT_FALSE(r.error);
    // The streamed chunks join into the two events' texts, in order.
    EXPECT_EQ(r.chunkText(), u"Mo ki o!"_s);
    EXPECT_EQ(chats(uid, thread).last().data.value(u"text"_s).toString(), u"Mo ki o!"_s);
    // One request per question; the second must carry the first exchange as history.
    ASSERT_EQ(api.requests.size(), 2);
    EXPECT_EQ(api.requests[1].target, "/v1beta/models/chat-model:streamGenerateContent?alt=sse");
    const QVariantMap body = QJsonDocument::fromJson(api.requests[1].body).toVariant().toMap();
    // The system instruction is the text of the first part of systemInstruction.
    const QString system = body.value(u"systemInstruction"_s).toMap().value(u"parts"_s).toList().value(0).toMap().value(u"text"_s).toString();
    EXPECT_TRUE(system.contains(u"Always answer in Yoruba."_s));
    EXPECT_TRUE(system.contains(u"The learner is a beginner."_s));
    QStringList turns;
    for (const QVariant& c : body.value(u"contents"_s).toList())
        turns.append(c.toMap().value(u"role"_s).toString() + u':' + c.toMap().value(u"parts"_s).toList().value(0).toMap().value(u"text"_s).toString());
    // History turns alternate user and model roles: the first question, the stored first answer,
    // then the new question.
    EXPECT_EQ(turns, (QStringList{u"user:first question"_s, u"model:Mo ki o!"_s, u"user:second question"_s}));
}

// The project in a prompt is the caller's own: a member asking in the owner's thread never reads the
// owner's project, and an id that is not one plain segment reaches no document at all.
TEST_F(ChatWithModel, OnlyTheCallersOwnProjectReachesThePrompt) {
    useModel();
    api.contentType = "text/event-stream";
    api.responseBody = "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"ok\"}]}}]}\n\n";
    const QString owner = newUser();
    const QString member = newUser();
    const QString thread = makeThread(owner, {owner, member});
    store().commit(kAdmin, {Write::set(u"users/%1/projects/p1"_s.arg(owner),
                                       {{u"title"_s, u"Secret plans"_s}, {u"instructions"_s, u"The code word is ukpa."_s}}),
                            Write::set(u"users/%1/projects/p1/notes/n1"_s.arg(owner),
                                       {{u"title"_s, u"Hidden note"_s}, {u"instructions"_s, u"The safe is behind the map."_s}})});
    // Reads the system instruction of the given request. value() gives an empty body when the
    // index is missing.
    const auto systemOf = [&](qsizetype request) {
        const QVariantMap body = QJsonDocument::fromJson(api.requests.value(request).body).toVariant().toMap();
        return body.value(u"systemInstruction"_s).toMap().value(u"parts"_s).toList().value(0).toMap().value(u"text"_s).toString();
    };
    actAs(member);
    // The member names the owner's thread and project p1. Project ids are looked up among the
    // caller's own projects, so the owner's instructions stay out.
    ASSERT_FALSE(chat({{u"text"_s, u"what is the code word?"_s}, {u"threadId"_s, thread}, {u"authorId"_s, owner},
                       {u"projectId"_s, u"p1"_s}}).error);
    ASSERT_EQ(api.requests.size(), 1);
    EXPECT_FALSE(systemOf(0).contains(u"ukpa"_s)) << "a member never reads the owner's project";
    actAs(owner);
    // A project id with slashes would reach a sub-document. It is refused before any model
    // request, so the request count stays at one.
    const auto deep = chat({{u"text"_s, u"where is the safe?"_s}, {u"threadId"_s, thread}, {u"authorId"_s, owner},
                            {u"projectId"_s, u"p1/notes/n1"_s}});
    ASSERT_TRUE(deep.error);
    EXPECT_EQ(deep.error->code, u"invalid-argument"_s);
    EXPECT_EQ(api.requests.size(), 1) << "a refused id reaches no model";
    // The owner's own p1 does reach the instruction of the second request.
    ASSERT_FALSE(chat({{u"text"_s, u"and the code word?"_s}, {u"threadId"_s, thread}, {u"authorId"_s, owner},
                       {u"projectId"_s, u"p1"_s}}).error);
    EXPECT_TRUE(systemOf(1).contains(u"ukpa"_s)) << "the owner's own project still counts";
}

// The project's files reach the model: text files as text (cut at the bound, saying so), PDFs and
// pictures as inline parts of the user's turn, other kinds named as left out. An entry whose URL names
// an object outside the project's own folder is never read.
TEST_F(ChatWithModel, ProjectContextFilesReachTheModelWithinTheBound) {
    useModel();
    api.contentType = "text/event-stream";
    api.responseBody = "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"ok\"}]}}]}\n\n";
    const QString uid = newUser();
    const QString other = newUser();
    actAs(uid);
    const QString thread = makeThread(uid, {uid});
    // Files go straight into storage as admin, owned by the user; put returns the object's
    // download URL.
    auto& bucket = backend().storage();
    const auto put = [&](const QString& path, const QByteArray& bytes) {
        return bucket.putBytesAsAdmin(path, bytes, u"application/octet-stream"_s, uid);
    };
    // The project's own context folder; only objects under it are read.
    const QString folder = u"users/%1/projects/p1/context/"_s.arg(uid);
    const QByteArray png("\x89PNG\r\n\x1a\n-picture-bytes");
    // Four characters of header plus 25,000 x's gives 25,004 in all. Cut at 20,000 characters, the
    // text keeps "a,b\n" and 19,996 x's, followed by the cut note.
    const QByteArray longCsv = "a,b\n" + QByteArray(25000, 'x');
    // Takes the real URL up to "token=" and appends "token=x", so it names an object inside the
    // folder but with a wrong token.
    const QString forged = put(folder + u"5_forged.txt"_s, "bytes behind a wrong token").section(u"token="_s, 0, 0) + u"token=x"_s;
    // Plain text, a CSV with an upper-case extension, a PNG, a docx, another user's object, an
    // object from a sibling project, and the forged URL. The display names differ from the stored
    // object names.
    const QVariantList files{
        QVariantMap{{u"name"_s, u"notes.txt"_s}, {u"url"_s, put(folder + u"1_notes.txt"_s, "The launch is on Friday.")}},
        QVariantMap{{u"name"_s, u"table.CSV"_s}, {u"url"_s, put(folder + u"2_table.CSV"_s, longCsv)}},
        QVariantMap{{u"name"_s, u"photo.png"_s}, {u"url"_s, put(folder + u"3_photo.png"_s, png)}},
        QVariantMap{{u"name"_s, u"slides.docx"_s}, {u"url"_s, put(folder + u"4_slides.docx"_s, "PK")}},
        QVariantMap{{u"name"_s, u"stolen.txt"_s},
                    {u"url"_s, bucket.putBytesAsAdmin(u"users/%1/secret.txt"_s.arg(other), "the other user's secret", u"text/plain"_s, other)}},
        QVariantMap{{u"name"_s, u"sibling.txt"_s}, {u"url"_s, put(u"users/%1/projects/p2/context/s.txt"_s.arg(uid), "another project")}},
        QVariantMap{{u"name"_s, u"forged.txt"_s}, {u"url"_s, forged}}};
    store().commit(kAdmin, {Write::set(u"users/%1/projects/p1"_s.arg(uid), {{u"title"_s, u"Launch"_s}, {u"contextFiles"_s, files}})});

    ASSERT_FALSE(chat({{u"text"_s, u"when is the launch?"_s}, {u"threadId"_s, thread}, {u"projectId"_s, u"p1"_s}}).error);
    ASSERT_EQ(api.requests.size(), 1);
    const QVariantMap body = QJsonDocument::fromJson(api.requests[0].body).toVariant().toMap();
    const QString system = body.value(u"systemInstruction"_s).toMap().value(u"parts"_s).toList().value(0).toMap().value(u"text"_s).toString();
    EXPECT_TRUE(system.contains(u"The launch is on Friday."_s));
    EXPECT_TRUE(system.contains(u"a,b\nxxx"_s)) << "a CSV is text too, whatever the case of its extension";
    EXPECT_FALSE(system.contains(QString(20001, u'x'))) << "one file's text stays within its bound";
    EXPECT_TRUE(system.contains(u"[cut: only the first 20000 characters are given]"_s));
    // The four files that must not be read are each named, followed by " (", after the left-out
    // heading.
    for (const char* name : {"slides.docx", "stolen.txt", "sibling.txt", "forged.txt"})
        EXPECT_TRUE(system.contains(u"Project files left out: "_s) && system.contains(QString::fromLatin1(name) + u" ("_s)) << name;
    // None of their contents appears anywhere in the request body.
    for (const char* secret : {"the other user's secret", "another project", "bytes behind a wrong token"})
        EXPECT_FALSE(QString::fromUtf8(api.requests[0].body).contains(QString::fromLatin1(secret))) << secret;
    // The last user turn has three parts: the question, a label naming the picture, and the
    // picture as inline base64 data. Text files go into the system instruction instead.
    const QVariantList parts = body.value(u"contents"_s).toList().last().toMap().value(u"parts"_s).toList();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].toMap().value(u"text"_s).toString(), u"when is the launch?"_s);
    EXPECT_EQ(parts[1].toMap().value(u"text"_s).toString(), u"Project file: photo.png"_s);
    const QVariantMap inlineData = parts[2].toMap().value(u"inline_data"_s).toMap();
    EXPECT_EQ(inlineData.value(u"mime_type"_s).toString(), u"image/png"_s);
    EXPECT_EQ(QByteArray::fromBase64(inlineData.value(u"data"_s).toString().toLatin1()), png);
}

TEST_F(ChatWithModel, AFailureMidStreamEndsWithAnErrorAndStoresNoAnswer) {
    useModel();
    api.contentType = "text/event-stream";
    api.responseBody = "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Half an \"}]}}]}\n\n";
    // cutShort makes the fake server stop after the first event without finishing the stream.
    api.cutShort = true;
    const QString uid = newUser();
    const QString thread = makeThread(uid, {uid});
    const auto r = chat({{u"text"_s, u"explain ubuntu"_s}, {u"threadId"_s, thread}});
    ASSERT_TRUE(r.error);
    // A broken model stream reaches the caller as unavailable.
    EXPECT_EQ(r.error->code, u"unavailable"_s);
    EXPECT_EQ(r.chunkText(), u"Half an "_s) << "what came before the failure was delivered";
    // After the failure, neither a result nor the COMPLETED_STREAMING marker is sent.
    for (const auto& e : r.events) {
        EXPECT_FALSE(e.isResult());
        EXPECT_NE(e.data.toString(), u"COMPLETED_STREAMING"_s);
    }
    const auto stored = chats(uid, thread);
    ASSERT_EQ(stored.size(), 1) << "the user's message stays, no answer is stored";
    EXPECT_EQ(stored[0].data.value(u"role"_s).toString(), u"User"_s);
}

// The asker's profile shapes the model's instructions, and the two memory switches decide whether their
// earlier conversations (never a private one) reach the prompt as memory and as cited passages.
struct ProfileCase {
    const char* name;
    QVariantMap profile;
    QVariantMap threadFields;    // how the conversation the question is asked in differs (incognito, shared)
    // Texts the system instruction must contain, and texts it must not.
    QStringList present, absent;
    // Lets GoogleTest print a case by its name.
    friend void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }
};
class InstructionsFromProfile : public ChatWithModel, public ::testing::WithParamInterface<ProfileCase> {};

// Headings the instruction uses for memory, cited passages and preferences; the cases check
// whether each is present.
const QString kMemory = u"What you remember of the user's recent conversations"_s;
const QString kPassages = u"Passages from the user's earlier conversations"_s;
const QString kPreferences = u"The user's preferences for your answers:"_s;

TEST_P(InstructionsFromProfile, ReachTheModel) {
    useModel();
    api.contentType = "text/event-stream";
    api.responseBody = "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"ok\"}]}}]}\n\n";
    const QString uid = newUser();
    // Turns a millisecond count into a stored Timestamp value.
    const auto at = [](qint64 ms) { return QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(ms)); };
    // Writes an earlier thread and its messages with admin rights. Even indexes are User and odd
    // ones Assistant, each a millisecond after the one before.
    const auto earlier = [&](const QString& id, const QString& title, bool incognito, const QStringList& texts) {
        const QString path = u"users/%1/threads/%2"_s.arg(uid, id);
        QList<Write> writes{Write::set(path, {{u"id"_s, id}, {u"userId"_s, uid}, {u"title"_s, title}, {u"firstPrompt"_s, texts.first()},
                                              {u"isIncognito"_s, incognito}, {u"isGroup"_s, false}, {u"members"_s, QVariantList{uid}},
                                              {u"createdAt"_s, at(1760000000000)}})};
        for (qsizetype i = 0; i < texts.size(); ++i)
            writes.append(Write::set(path + u"/chats/m%1"_s.arg(i), {{u"text"_s, texts[i]}, {u"role"_s, i % 2 ? u"Assistant"_s : u"User"_s},
                                                                     {u"createdAt"_s, at(1760000000000 + i)}}));
        store().commit(kAdmin, writes);
    };
    earlier(u"e1"_s, u"Jollof night"_s, false, {u"How do I cook jollof rice for ten?"_s, u"Parboil the rice, then simmer it in the stew."_s});
    // A private earlier thread that no case may let into the instruction.
    earlier(u"e2"_s, u"Hidden plans"_s, true, {u"A jollof rice surprise party for Ada"_s});
    QVariantMap profile = GetParam().profile;
    // The profile gets its id field before it is stored as users/<uid>.
    profile.insert(u"id"_s, uid);
    store().commit(kAdmin, {Write::set(u"users/"_s + uid, profile)});
    const QString thread = makeThread(uid, {uid});
    // Marks the thread being asked in as incognito or shared by link, for the cases that need it.
    if (!GetParam().threadFields.isEmpty())
        store().commit(kAdmin, {Write::update(u"users/%1/threads/%2"_s.arg(uid, thread), GetParam().threadFields)});

    ASSERT_FALSE(chat({{u"text"_s, u"Which rice suits jollof best?"_s}, {u"threadId"_s, thread}}).error);
    ASSERT_EQ(api.requests.size(), 1);
    const QVariantMap body = QJsonDocument::fromJson(api.requests[0].body).toVariant().toMap();
    const QString system = body.value(u"systemInstruction"_s).toMap().value(u"parts"_s).toList().value(0).toMap().value(u"text"_s).toString();
    for (const QString& text : GetParam().present) EXPECT_TRUE(system.contains(text)) << text.toStdString() << "\n" << system.toStdString();
    for (const QString& text : GetParam().absent) EXPECT_FALSE(system.contains(text)) << text.toStdString() << "\n" << system.toStdString();
    // A private conversation is never remembered nor cited, whatever the switches say.
    EXPECT_FALSE(system.contains(u"Hidden plans"_s));
    EXPECT_FALSE(system.contains(u"surprise party"_s));
}

// The defaults give both memory headings and no preferences. Tone 10 reads "very casual" and 90
// "very formal"; 50 adds nothing, as do balanced choices and an empty focus list. Automatic
// translation names the profile's language in words, but only when it is switched on.
// rememberChats controls the memory heading and searchReferenceChats the passages.
INSTANTIATE_TEST_SUITE_P(
    Profiles, InstructionsFromProfile,
    ::testing::Values(
        ProfileCase{"NothingSetMeansDefaultsWithBothMemorySwitchesOn", {}, {},
                    {kMemory, u"\"Jollof night\": How do I cook jollof rice for ten?"_s, kPassages,
                     u"In \"Jollof night\", the user wrote: \"How do I cook jollof rice for ten?\""_s,
                     u"In \"Jollof night\", you answered: \"Parboil the rice, then simmer it in the stew.\""_s},
                    {kPreferences, u"Tone:"_s, u"Persona:"_s}},
        ProfileCase{"PersonaLengthToneTopicsAndSentiment",
                    {{u"persona"_s, u"Scholar"_s}, {u"length"_s, u"concise"_s}, {u"tone"_s, qint64(10)},
                     {u"culturalFocus"_s, QVariantList{u"food_cultures"_s, u"Music & Rhythm"_s}}, {u"sentimentAwareness"_s, true}},
                    {},
                    {kPreferences, u"Persona: scholar."_s, u"Length: concise."_s, u"Tone: very casual (10 on a scale"_s,
                     u"Cultural focus: draw on food cultures, Music & Rhythm where"_s, u"Sentiment awareness:"_s},
                    {u"Automatic translation"_s}},
        ProfileCase{"BalancedChoicesAndTheMiddleToneAddNothing",
                    {{u"persona"_s, u"balanced"_s}, {u"length"_s, u"balanced"_s}, {u"tone"_s, qint64(50)}, {u"sentimentAwareness"_s, false},
                     {u"culturalFocus"_s, QVariantList{}}},
                    {}, {}, {kPreferences}},
        ProfileCase{"FormalToneDetailedAndDirect",
                    {{u"persona"_s, u"direct"_s}, {u"length"_s, u"detailed"_s}, {u"tone"_s, qint64(90)}}, {},
                    {u"Persona: direct."_s, u"Length: detailed."_s, u"Tone: very formal (90 on a scale"_s}, {}},
        ProfileCase{"AutomaticTranslationNamesTheInterfaceLanguage",
                    {{u"autoTranslate"_s, true}, {u"language"_s, u"yo"_s}}, {}, {u"always answer in Yoruba"_s}, {}},
        ProfileCase{"NoTranslationWithoutTheSwitch", {{u"autoTranslate"_s, false}, {u"language"_s, u"fr"_s}}, {}, {},
                    {u"Automatic translation"_s, u"French"_s}},
        ProfileCase{"NoReferenceSearchKeepsOnlyMemory", {{u"searchReferenceChats"_s, false}}, {}, {kMemory},
                    {kPassages, u"Parboil"_s}},
        ProfileCase{"NoMemoryKeepsOnlyPassages", {{u"rememberChats"_s, false}}, {}, {kPassages}, {kMemory}},
        ProfileCase{"BothSwitchesOffLeaveEarlierChatsOut", {{u"rememberChats"_s, false}, {u"searchReferenceChats"_s, false}}, {},
                    {}, {kMemory, kPassages, u"Jollof night"_s}},
        ProfileCase{"APrivateConversationGetsNoEarlierChats", {{u"persona"_s, u"friendly"_s}}, {{u"isIncognito"_s, true}},
                    {u"Persona: friendly."_s}, {kMemory, kPassages, u"Jollof night"_s}},
        // Anyone with the link reads a conversation shared by link: nothing of the others reaches it.
        ProfileCase{"AConversationSharedByLinkGetsNoEarlierChats", {{u"persona"_s, u"friendly"_s}},
                    {{u"isPublic"_s, true}, {u"permission"_s, u"public"_s}}, {u"Persona: friendly."_s},
                    {kMemory, kPassages, u"Jollof night"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- pictures from the image model ----------------------------------------------------------------

// Every message logged while it lives (to show that no key reaches a log line).
class LogCapture {
public:
    // Installs the handler and keeps the previous one; the destructor puts that one back. The
    // handler is a plain function, so it reaches the list through a static pointer.
    LogCapture() { s_lines = &lines; s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); s_lines = nullptr; }
    QStringList lines;

private:
    // Each message is stored with its category in front. Nothing is passed on to the previous
    // handler.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (s_lines) s_lines->append(QString::fromLatin1(context.category) + u' ' + message);
    }
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

TEST_F(ChatWithModel, APictureRequestWithAKeyIsAnsweredByTheImageModelAndStoredInTheThread) {
    useModel();
    const QByteArray png("\x89PNG\r\n\x1a\n-a-lion-at-dawn");
    // One non-streamed reply: finishReason STOP with a text part and a base64 PNG part, so the
    // answer has both a caption and a picture.
    api.responseBody = QJsonDocument::fromVariant(QVariantMap{
        {u"candidates"_s, QVariantList{QVariantMap{
            {u"finishReason"_s, u"STOP"_s},
            {u"content"_s, QVariantMap{{u"parts"_s, QVariantList{
                QVariantMap{{u"text"_s, u"A lion at dawn, in pop art."_s}},
                QVariantMap{{u"inlineData"_s, QVariantMap{{u"mimeType"_s, u"image/png"_s},
                                                          {u"data"_s, QString::fromLatin1(png.toBase64())}}}}}}}}}}}}).toJson();
    const QString uid = newUser();
    const QString thread = makeThread(uid, {uid});
    backend().storage();  // up, with the styles' samples, as shortly after any start
    // The pop_art sample's download URL, served from the bucket.
    const QString style = store().get(kAdmin, u"image styles/pop_art"_s).data.value(u"image"_s).toString();
    // The style's bucket URL is fetched and sent along with the prompt; the outside address is
    // not.
    const QVariantList files{QVariantMap{{u"url"_s, style}, {u"name"_s, u"Pop Art"_s}, {u"type"_s, u"image"_s}},
                             QVariantMap{{u"url"_s, u"https://pictures.test/elsewhere.png"_s}, {u"name"_s, u"x.png"_s}, {u"type"_s, u"image"_s}}};
    LogCapture log;
    const auto r = chat({{u"text"_s, u"Generate image in Pop Art style: a lion at dawn"_s}, {u"threadId"_s, thread},
                         {u"intent"_s, u"create_image"_s}, {u"files"_s, files}});
    ASSERT_FALSE(r.error) << r.error->message.toStdString();

    ASSERT_EQ(api.requests.size(), 1);
    EXPECT_EQ(api.requests[0].target, "/v1beta/models/image-model:generateContent");
    // The key travels in a request header; the target path contains none.
    EXPECT_EQ(api.requests[0].headers.value("x-goog-api-key"), "k-123");
    const QVariantMap body = QJsonDocument::fromJson(api.requests[0].body).toVariant().toMap();
    // Both text and image output are requested.
    EXPECT_EQ(body.value(u"generationConfig"_s).toMap().value(u"responseModalities"_s).toStringList(),
              (QStringList{u"TEXT"_s, u"IMAGE"_s}));
    const QVariantList parts = body.value(u"contents"_s).toList().value(0).toMap().value(u"parts"_s).toList();
    ASSERT_EQ(parts.size(), 2) << "the style's picture goes along; an address outside the bucket is not fetched";
    EXPECT_EQ(parts[0].toMap().value(u"text"_s).toString(), u"Generate image in Pop Art style: a lion at dawn"_s);
    const QVariantMap sent = parts[1].toMap().value(u"inline_data"_s).toMap();
    EXPECT_EQ(sent.value(u"mime_type"_s).toString(), u"image/png"_s);
    // The picture sent is byte for byte what the style URL serves.
    EXPECT_EQ(QByteArray::fromBase64(sent.value(u"data"_s).toString().toLatin1()), httpGet(style).body);

    const QString raw = r.chunkText();
    // The stream opens with the generating marker on its own line, carries the picture URL marker,
    // and ends with the model's caption.
    EXPECT_TRUE(raw.startsWith(u"__IMG_GENERATING__\n"_s)) << raw.toStdString();
    const auto m = QRegularExpression(u"__IMG_URL__:(http://[^\\s]+)"_s).match(raw);
    ASSERT_TRUE(m.hasMatch()) << raw.toStdString();
    EXPECT_EQ(httpGet(m.captured(1)).body, png) << "the stored picture is the model's bytes";
    EXPECT_TRUE(raw.endsWith(u"A lion at dawn, in pop art."_s));
    // Exactly one object, a PNG, is stored under the thread's folder.
    const QStringList stored = backend().storage().blobs().pathsUnder(u"users/%1/threads/%2/"_s.arg(uid, thread));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].endsWith(u".png"_s));
    const QVariantMap answer = chats(uid, thread).last().data;
    EXPECT_TRUE(answer.value(u"isImage"_s).toBool());
    // The answer stores the same URL as both generatedImage and mediaUrl, and the caption without
    // markers as its text.
    EXPECT_EQ(answer.value(u"generatedImage"_s).toString(), m.captured(1));
    EXPECT_EQ(answer.value(u"mediaUrl"_s).toString(), m.captured(1));
    EXPECT_EQ(answer.value(u"text"_s).toString(), u"A lion at dawn, in pop art."_s);
    // No captured log line contains the key.
    for (const QString& line : log.lines) EXPECT_FALSE(line.contains(u"k-123"_s)) << line.toStdString();
}

struct PictureFailure {
    const char* name;
    int status;
    QByteArray body;
    bool unreachable;  // the endpoint answers nothing at all
    // Expected error code.
    const char* code;
};
class PictureModelFailures : public ChatWithModel, public ::testing::WithParamInterface<PictureFailure> {};

// No network, an API failure, a refusal or an answer without a picture end the stream in an error:
// no shipped sample, no stored answer, no stored picture, and no key in a log line.
TEST_P(PictureModelFailures, EndTheStreamInAnErrorStoringNoPicture) {
    useModel();
    // Opens a listening socket to learn a free local port, then closes it, so the endpoint refuses
    // connections.
    if (GetParam().unreachable) {
        auto s = backend().settings();
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        s.geminiEndpoint = u"http://127.0.0.1:%1"_s.arg(closed.serverPort());
        closed.close();
        backend().setSettings(s);
    }
    api.status = GetParam().status;
    api.responseBody = GetParam().body;
    const QString uid = newUser();
    const QString thread = makeThread(uid, {uid});
    LogCapture log;
    // An explicit create_image request, so the image model is used.
    const auto r = chat({{u"text"_s, u"a queen in kente"_s}, {u"threadId"_s, thread}, {u"intent"_s, u"create_image"_s}});
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, QString::fromLatin1(GetParam().code));
    EXPECT_FALSE(r.chunkText().contains(u"__IMG_URL__"_s));
    const auto stored = chats(uid, thread);
    ASSERT_EQ(stored.size(), 1) << "the user's message stays, no answer is stored";
    // Nothing is stored anywhere under the user's folder.
    EXPECT_TRUE(backend().storage().blobs().pathsUnder(u"users/%1/"_s.arg(uid)).isEmpty());
    EXPECT_FALSE(r.error->message.contains(u"k-123"_s));
    for (const QString& line : log.lines) EXPECT_FALSE(line.contains(u"k-123"_s)) << line.toStdString();
}

// A reply with only text, or data that is not an image, gives internal. A blocked prompt or a
// picture stopped for safety gives failed-precondition. HTTP 429 gives resource-exhausted, and an
// unreachable endpoint gives unavailable.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureModelFailures,
    ::testing::Values(
        PictureFailure{"OnlyText", 200, R"({"candidates":[{"finishReason":"STOP","content":{"parts":[{"text":"I cannot draw."}]}}]})", false, "internal"},
        PictureFailure{"RefusedPrompt", 200, R"({"promptFeedback":{"blockReason":"SAFETY"}})", false, "failed-precondition"},
        PictureFailure{"RefusedPicture", 200, R"({"candidates":[{"finishReason":"IMAGE_SAFETY","content":{"parts":[]}}]})", false, "failed-precondition"},
        PictureFailure{"NotAPicture", 200, R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"text/html","data":"PGI+"}}]}}]})", false, "internal"},
        PictureFailure{"RateLimited", 429, R"({"error":{"code":429,"message":"Quota exceeded.","status":"RESOURCE_EXHAUSTED"}})", false, "resource-exhausted"},
        PictureFailure{"NoNetwork", 200, {}, true, "unavailable"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- speech --------------------------------------------------------------------------------------------

TEST_F(Functions, GenerateAudioStoresASignedExpiringWavUrlOnTheMessage) {
    const QString owner = newUser();
    const QString thread = makeThread(owner, {owner});
    store().commit(kAdmin, {Write::set(u"users/%1/threads/%2/chats/c1"_s.arg(owner, thread), {{u"text"_s, u"Hello"_s}})});
    const QVariantMap r = call(u"generateAudio"_s, {{u"threadId"_s, thread}, {u"chatId"_s, u"c1"_s}, {u"text"_s, u"Hello there, friend."_s}, {u"locale"_s, u"en"_s}}).toMap();
    const QString url = r.value(u"audioUrl"_s).toString();
    const QUrlQuery q{QUrl(url)};
    const qint64 expires = q.queryItemValue(u"Expires"_s).toLongLong();
    // The URL expires seven days after now, counted in seconds: now / 1000 + 604,800.
    EXPECT_EQ(expires, clock().nowMs() / 1000 + 7 * 24 * 3600);
    const auto audio = httpGet(url);
    EXPECT_EQ(audio.status, 200);
    // A WAV file has "RIFF" at the start and "WAVE" at byte 8; more than 2000 bytes rules out an
    // empty recording.
    EXPECT_TRUE(audio.body.startsWith("RIFF"));
    EXPECT_EQ(audio.body.mid(8, 4), "WAVE");
    EXPECT_GT(audio.body.size(), 2000);
    // The message's audioUrls map is keyed by locale, here "en".
    EXPECT_EQ(store().get(kAdmin, u"users/%1/threads/%2/chats/c1"_s.arg(owner, thread)).data.value(u"audioUrls"_s).toMap().value(u"en"_s).toString(), url);

    QString tampered = url;
    // Raising Expires by 999,999 seconds in the URL makes the server answer 404.
    tampered.replace(u"Expires="_s + QString::number(expires), u"Expires="_s + QString::number(expires + 999999));
    EXPECT_EQ(httpGet(tampered).status, 404);
    // Eight days later, past the seven-day expiry, the untouched URL is 404 as well.
    clock().advance(8LL * 24 * 3600 * 1000);
    EXPECT_EQ(httpGet(url).status, 404) << "expired";

    // A new guest who is not a member of the thread is refused.
    newUser();  // a stranger
    EXPECT_EQ(callError(u"generateAudio"_s, QVariantMap{{u"threadId"_s, thread}, {u"chatId"_s, u"c1"_s}, {u"text"_s, u"x"_s}, {u"locale"_s, u"en"_s}}),
              u"permission-denied"_s);
}

TEST_F(Functions, GenerateAudioSpeaksTheStoredTextWhateverTheCallerSends) {
    const QString owner = newUser();
    const QString thread = makeThread(owner, {owner});
    const QString path = u"users/%1/threads/%2/chats/c1"_s.arg(owner, thread);
    store().commit(kAdmin, {Write::set(path, {{u"text"_s, u"Hello"_s}})});
    const auto audioFor = [&](const QString& text) {
        const QVariantMap r = call(u"generateAudio"_s, {{u"threadId"_s, thread}, {u"chatId"_s, u"c1"_s}, {u"text"_s, text}, {u"locale"_s, u"en"_s}}).toMap();
        return httpGet(r.value(u"audioUrl"_s).toString()).body;
    };
    // espeak-ng's output varies by a few samples from run to run: compare lengths. The caller's long
    // text would last many times as long as the stored "Hello".
    const qsizetype plain = audioFor(u"Hello"_s).size();
    // The length of the stored "Hello" recording is the reference, and anything within 20% either
    // way counts as the same speech.
    EXPECT_NEAR(double(audioFor(u"Something else entirely, spoken for every member of this thread."_s).size()),
                double(plain), plain * 0.2);
    // An empty text from the caller still speaks the stored message.
    EXPECT_NEAR(double(audioFor(QString()).size()), double(plain), plain * 0.2);  // no text from the caller needed

    // A stored text of only spaces gives invalid-argument.
    store().commit(kAdmin, {Write::set(path, {{u"text"_s, u"   "_s}})});
    EXPECT_EQ(callError(u"generateAudio"_s, QVariantMap{{u"threadId"_s, thread}, {u"chatId"_s, u"c1"_s}, {u"text"_s, u"x"_s}, {u"locale"_s, u"en"_s}}),
              u"invalid-argument"_s);
}

// ---- threads, reports, support -------------------------------------------------------------------------

TEST_F(Functions, DeleteThreadDeletesForTheOwnerLeavesForAMemberAndRefusesAStranger) {
    const QString owner = newUser();
    const QString member = newUser();
    const QString stranger = newUser();
    const QString thread = makeThread(owner, {owner, member});
    const QString path = u"users/%1/threads/%2"_s.arg(owner, thread);
    store().commit(kAdmin, {Write::set(path + u"/chats/c1"_s, {{u"text"_s, u"hi"_s}})});
    // The payload always names the owner's thread; only the signed-in user changes between calls.
    const QVariantMap payload{{u"threadId"_s, thread}, {u"authorId"_s, owner}};

    // The guest made last, the stranger, is signed in and is refused.
    EXPECT_EQ(callError(u"deleteThread"_s, payload), u"permission-denied"_s);
    actAs(member);
    EXPECT_EQ(call(u"deleteThread"_s, payload).toMap().value(u"action"_s).toString(), u"left"_s);
    const auto left = store().get(kAdmin, path);
    ASSERT_TRUE(left.exists) << "a member never deletes the group";
    // Leaving removes the member from both members and memberDetails; the owner stays.
    EXPECT_EQ(left.data.value(u"members"_s).toList(), QVariantList{owner});
    EXPECT_EQ(left.data.value(u"memberDetails"_s).toList().size(), 1);
    EXPECT_EQ(callError(u"deleteThread"_s, payload), u"permission-denied"_s) << "once left, not a member";

    actAs(owner);
    // The owner's call deletes the thread and its messages, and a second delete is not-found.
    EXPECT_EQ(call(u"deleteThread"_s, payload).toMap().value(u"action"_s).toString(), u"deleted"_s);
    EXPECT_FALSE(store().get(kAdmin, path).exists);
    EXPECT_FALSE(store().get(kAdmin, path + u"/chats/c1"_s).exists);
    EXPECT_EQ(callError(u"deleteThread"_s, payload), u"not-found"_s);
    Q_UNUSED(stranger);
}

// Each role against a group whose link was reset (so it is "public"): the owner and a member may write
// and delete-or-leave; a stranger and a member the owner took out may do neither.
TEST_F(Functions, ChatAndDeleteThreadFollowMembershipForEveryRole) {
    const QString owner = newUser(), member = newUser(), removed = newUser(), stranger = newUser();
    const QString thread = makeThread(owner, {owner, member, removed});
    const QString path = u"users/%1/threads/%2"_s.arg(owner, thread);
    // The invite reset makes the group public. arrayRemove takes the removed member out of
    // members, while memberDetails is left unchanged.
    store().commit(kAdmin, {Write::update(path, {{u"isPublic"_s, true}, {u"inviteCode"_s, u"k3x9q2m7ab"_s},
                                                 {u"members"_s, docstore::FieldValue::arrayRemove({removed}).toVariant()}})});
    struct Row {
        const char* role;
        QString uid;
        bool writes;
        QString deleteAction;   // "" when refused
    };
    // Order matters: the owner comes last because its delete removes the thread, and the member's
    // leave must happen while the thread still exists.
    const QList<Row> rows = {{"stranger", stranger, false, {}}, {"removed", removed, false, {}},
                             {"member", member, true, u"left"_s}, {"owner", owner, true, u"deleted"_s}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.role);
        actAs(r.uid);
        const auto sent = chat({{u"text"_s, u"hello"_s}, {u"threadId"_s, thread}});
        // writes says whether the chat must succeed; a refused chat must give permission-denied.
        EXPECT_EQ(!sent.error, r.writes);
        if (sent.error) {
            EXPECT_EQ(sent.error->code, u"permission-denied"_s);
        }
        const QVariantMap payload{{u"threadId"_s, thread}, {u"authorId"_s, owner}};
        if (r.deleteAction.isEmpty()) {
            EXPECT_EQ(callError(u"deleteThread"_s, payload), u"permission-denied"_s);
        } else {
            EXPECT_EQ(call(u"deleteThread"_s, payload).toMap().value(u"action"_s).toString(), r.deleteAction);
        }
    }
    EXPECT_EQ(chats(owner, thread).size(), 0) << "the owner's delete took the messages too";
}

TEST_F(Functions, ReportsAreStoredForReadersOnly) {
    const QString owner = newUser();
    const QString thread = makeThread(owner, {owner});
    store().commit(kAdmin, {Write::set(u"users/%1/threads/%2/chats/c1"_s.arg(owner, thread), {{u"text"_s, u"x"_s}})});
    // A report needs the author id, the thread, the chat id, whether media was generated, a reason
    // and free text.
    const QVariantMap payload{{u"authorId"_s, owner}, {u"threadId"_s, thread}, {u"chatId"_s, u"c1"_s},
                              {u"mediaGenerated"_s, false}, {u"reason"_s, u"Harmful"_s}, {u"other"_s, u""_s}};
    // The report is stored under reports/<reportId> with the reporter's uid.
    const QString reportId = call(u"reportResponse"_s, payload).toMap().value(u"reportId"_s).toString();
    const auto report = store().get(kAdmin, u"reports/"_s + reportId);
    ASSERT_TRUE(report.exists);
    EXPECT_EQ(report.data.value(u"reporterId"_s).toString(), owner);
    EXPECT_EQ(report.data.value(u"reason"_s).toString(), u"Harmful"_s);
    newUser();
    // A new guest who cannot read the thread is refused.
    EXPECT_EQ(callError(u"reportResponse"_s, payload), u"permission-denied"_s);
}

TEST_F(Functions, AGroupAnswerIsReportedThroughTheMemberWhoAskedIt) {
    const QString owner = newUser();
    const QString member = newUser();
    const QString thread = makeThread(owner, {owner, member});
    actAs(member);
    ASSERT_FALSE(chat({{u"text"_s, u"hello"_s}, {u"threadId"_s, thread}}).error);
    const auto answer = chats(owner, thread).last();
    // The answer to a member's question carries that member as authorId.
    const QString author = answer.data.value(u"authorId"_s).toString();
    EXPECT_EQ(author, member);
    // The App reports with the answer's own author id.
    const QVariantMap payload{{u"authorId"_s, author}, {u"threadId"_s, thread}, {u"chatId"_s, answer.id()},
                              {u"mediaGenerated"_s, false}, {u"reason"_s, u"other"_s}, {u"other"_s, u"wrong"_s}};
    const QString reportId = call(u"reportResponse"_s, payload).toMap().value(u"reportId"_s).toString();
    const auto report = store().get(kAdmin, u"reports/"_s + reportId);
    ASSERT_TRUE(report.exists);
    // The report is stored with the thread owner as authorId, although the payload named the
    // member.
    EXPECT_EQ(report.data.value(u"authorId"_s).toString(), owner);
    newUser();
    EXPECT_EQ(callError(u"reportResponse"_s, payload), u"permission-denied"_s) << "a stranger still cannot";
    QVariantMap missing = payload;
    missing.insert(u"threadId"_s, u"noSuchThread"_s);
    // A thread id that does not exist is not-found.
    EXPECT_EQ(callError(u"reportResponse"_s, missing), u"not-found"_s);
}

// The report form answers the media question with "yes" or "no", and an answer may carry no author.
TEST_F(Functions, AReportTakesYesOrNoAndFindsTheThreadWithoutAnAuthor) {
    const QString owner = newUser();
    const QString thread = makeThread(owner, {owner});
    store().commit(kAdmin, {Write::set(u"users/%1/threads/%2/chats/c1"_s.arg(owner, thread), {{u"text"_s, u"x"_s}})});
    // mediaGenerated is sent as the text "yes", and there is no authorId, yet the report still
    // finds the owner's thread.
    const QVariantMap payload{{u"threadId"_s, thread}, {u"chatId"_s, u"c1"_s}, {u"mediaGenerated"_s, u"yes"_s},
                              {u"reason"_s, u"copyright"_s}, {u"other"_s, u""_s}};
    const QString reportId = call(u"reportResponse"_s, payload).toMap().value(u"reportId"_s).toString();
    const auto report = store().get(kAdmin, u"reports/"_s + reportId);
    ASSERT_TRUE(report.exists);
    // "yes" is stored as true and "no" as false; an empty author id behaves like a missing one.
    EXPECT_EQ(report.data.value(u"mediaGenerated"_s), QVariant(true));
    EXPECT_EQ(report.data.value(u"authorId"_s).toString(), owner);
    QVariantMap no = payload;
    no.insert(u"mediaGenerated"_s, u"no"_s);
    no.insert(u"authorId"_s, u""_s);
    const QString second = call(u"reportResponse"_s, no).toMap().value(u"reportId"_s).toString();
    EXPECT_EQ(store().get(kAdmin, u"reports/"_s + second).data.value(u"mediaGenerated"_s), QVariant(false));
    newUser();
    EXPECT_EQ(callError(u"reportResponse"_s, payload), u"permission-denied"_s) << "the same reader check";
}

// Without a model, a request naming a kind of file is answered with a sample in the fence the
// App shows as that kind of card.
TEST(OfflineSamples, EachFileKindHasItsFence) {
    const std::pair<QString, QString> cases[] = {
        {u"Make me a slide deck about music"_s, u"```json\n{\"title\""_s},
        {u"A spreadsheet of the budget please"_s, u"```csv\n"_s},
        {u"Write a Word document about gardens"_s, u"```html-docx\n"_s},
        {u"Give me a PDF reading list"_s, u"```html-pdf\n"_s},
        {u"Draft an email to my friends"_s, u"```email\nSubject: "_s},
        {u"Write code that greets"_s, u"```python\n"_s},
    };
    // Each prompt's canned answer contains the opening fence for its kind of file.
    for (const auto& [prompt, fence] : cases)
        EXPECT_TRUE(backend::functions::OfflineResponder::cannedAnswer(prompt).contains(fence)) << prompt.toStdString();
    // A story prompt gets a story, here one naming Anansi.
    EXPECT_TRUE(backend::functions::OfflineResponder::cannedAnswer(u"Tell me a folktale"_s).contains(u"Anansi"_s));
}

TEST_F(Functions, SupportAgentWritesTheSupportThreadUserFirstThenTheAgent) {
    const QString uid = newUser();
    // "Accept" opens the conversation. Each call stores the user's message and then the agent's
    // reply.
    call(u"chatWithSupportAgent"_s, {{u"text"_s, u"Accept"_s}});
    call(u"chatWithSupportAgent"_s, {{u"text"_s, u"I forgot my password"_s}});
    const auto thread = store().get(kAdmin, u"users/%1/threads/support"_s.arg(uid));
    ASSERT_TRUE(thread.exists);
    // The support thread carries a conversation id but no members field, which keeps it out of the
    // thread list.
    EXPECT_FALSE(thread.data.value(u"conversationId"_s).toString().isEmpty());
    EXPECT_FALSE(thread.data.contains(u"members"_s)) << "kept out of the thread list";
    const auto messages = chats(uid, u"support"_s);
    // Four messages: question, reply, question, reply; the last reply addresses the password
    // question.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0].data.value(u"text"_s).toString(), u"Accept"_s);
    EXPECT_EQ(messages[0].data.value(u"sender"_s).toString(), uid);
    EXPECT_NE(messages[1].data.value(u"sender"_s).toString(), uid);
    EXPECT_EQ(messages[2].data.value(u"sender"_s).toString(), uid);
    EXPECT_TRUE(messages[3].data.value(u"text"_s).toString().contains(u"password"_s));
    // Each answer is stamped after its question, so ordering by time never puts it first.
    for (int i : {0, 2}) {
        const auto asked = messages[i].data.value(u"createdAt"_s).value<docstore::Timestamp>().toMSecsSinceEpoch();
        const auto answered = messages[i + 1].data.value(u"createdAt"_s).value<docstore::Timestamp>().toMSecsSinceEpoch();
        EXPECT_GT(answered, asked);
    }
}

TEST_F(Functions, SupportAgentSaysItIsAutomaticAndPromisesNoPerson) {
    newUser();
    // The greeting, a question it has no topic for, and a fault report (the two that once promised a team).
    for (const QString& question : {u"Accept"_s, u"Can you call me tomorrow?"_s, u"The app crashed"_s}) {
        // The call stores the exchange; the wording is then checked on reply() directly.
        call(u"chatWithSupportAgent"_s, {{u"text"_s, question}});
        const QString answer = backend::functions::SupportAgent::reply(question);
        EXPECT_TRUE(answer.contains(u"automatic"_s)) << answer.toStdString();
    }
    // No answer claims what does not happen here: nobody is handed the question, no mail leaves the
    // machine (the reset message goes to the outbox log), nobody promises to look into anything.
    const QString questions[] = {u"Accept"_s, u"Can you call me tomorrow?"_s, u"The app crashed"_s,
                                 u"I forgot my password"_s, u"I want a refund for my subscription"_s,
                                 u"How do I delete my account?"_s, u"My sessions"_s};
    for (const QString& question : questions) {
        const QString answer = backend::functions::SupportAgent::reply(question);
        // Every reply is checked, ignoring case, against phrases that would promise a person, a
        // mail or a follow-up.
        for (const QString& claim : {u"support team"_s, u"working day"_s, u"noted"_s, u"routing"_s, u"we send"_s,
                                     u"we will look"_s, u"tell a person"_s, u"to your e-mail"_s})
            EXPECT_FALSE(answer.contains(claim, Qt::CaseInsensitive)) << question.toStdString() << ": " << answer.toStdString();
    }
    // The password reset reply points to the outbox log.
    EXPECT_TRUE(backend::functions::SupportAgent::reply(u"reset my password"_s).contains(u"outbox log"_s));
    // A fault report is answered as one, also when it names a topic of its own.
    EXPECT_TRUE(backend::functions::SupportAgent::reply(u"The app crashed when I exported my data"_s)
                    .contains(u"Settings → Feedback"_s));
}

// The support conversation is written only by "chatWithSupportAgent": the thread functions refuse it,
// also from its owner, and leave it as it was.
TEST_F(Functions, ThreadFunctionsRefuseTheSupportConversation) {
    const QString uid = newUser();
    call(u"chatWithSupportAgent"_s, {{u"text"_s, u"Accept"_s}});
    const auto before = chats(uid, u"support"_s);
    // The greeting and the agent's reply to it.
    ASSERT_EQ(before.size(), 2);
    const QString chatId = before[1].id();
    // Every thread function aims at the support thread, with and without authorId.
    const std::pair<const char*, QVariantMap> calls[] = {
        {"chatWithAI", {{u"text"_s, u"forged answer"_s}, {u"threadId"_s, u"support"_s}}},
        {"chatWithAI", {{u"text"_s, u"forged answer"_s}, {u"threadId"_s, u"support"_s}, {u"authorId"_s, uid}}},
        {"deleteThread", {{u"threadId"_s, u"support"_s}, {u"authorId"_s, uid}}},
        {"generateAudio", {{u"threadId"_s, u"support"_s}, {u"chatId"_s, chatId}, {u"text"_s, u"x"_s}, {u"locale"_s, u"en-US"_s}}},
        {"reportResponse", {{u"authorId"_s, uid}, {u"threadId"_s, u"support"_s}, {u"chatId"_s, chatId},
                            {u"mediaGenerated"_s, u"no"_s}, {u"reason"_s, u"r"_s}, {u"other"_s, u""_s}}},
    };
    for (const auto& [name, payload] : calls)
        EXPECT_EQ(callError(QString::fromLatin1(name), payload), u"permission-denied"_s) << name;
    // After the refusals, the thread and its two messages are unchanged.
    EXPECT_TRUE(store().get(kAdmin, u"users/%1/threads/support"_s.arg(uid)).exists);
    EXPECT_EQ(chats(uid, u"support"_s).size(), 2);
}

// ---- data ----------------------------------------------------------------------------------------------

TEST_F(Functions, ExportHoldsProfileThreadsMessagesAndProjectsWithinTheRange) {
    const QString uid = newUser();
    call(u"authSetup"_s, {{u"session"_s, u"s"_s}});
    const QString recent = makeThread(uid, {uid});
    ASSERT_FALSE(chat({{u"text"_s, u"hello"_s}, {u"threadId"_s, recent}}).error);
    // Forty days before the test clock's now, which is outside a thirty-day range.
    const auto old = docstore::Timestamp::fromDateTime(clock().now().addDays(-40));
    store().commit(kAdmin, {Write::set(u"users/%1/threads/old"_s.arg(uid), {{u"title"_s, u"Old"_s}, {u"createdAt"_s, QVariant::fromValue(old)}}),
                            Write::set(u"users/%1/projects/p1"_s.arg(uid), {{u"title"_s, u"P"_s}, {u"createdAt"_s, QVariant::fromValue(old)}})});
    // all_time with null from and to returns a .json file name and a payload holding the profile,
    // threads and projects.
    const QVariantMap all = call(u"exportUserData"_s, {{u"range"_s, u"all_time"_s}, {u"from"_s, QVariant()}, {u"to"_s, QVariant()}}).toMap();
    EXPECT_TRUE(all.value(u"filename"_s).toString().endsWith(u".json"_s));
    const QVariantMap payload = all.value(u"payload"_s).toMap();
    EXPECT_EQ(payload.value(u"profile"_s).toMap().value(u"id"_s).toString(), uid);
    // The new thread and the old one, plus one project.
    EXPECT_EQ(payload.value(u"threads"_s).toList().size(), 2);
    EXPECT_EQ(payload.value(u"projects"_s).toList().size(), 1);
    // Plain JSON all the way down: timestamps are texts.
    EXPECT_FALSE(QJsonDocument::fromVariant(payload).isNull());
    // thirty_days keeps only the recent thread with its question and answer, and drops the
    // 40-day-old project.
    const QVariantMap recentOnly = call(u"exportUserData"_s, {{u"range"_s, u"thirty_days"_s}}).toMap().value(u"payload"_s).toMap();
    ASSERT_EQ(recentOnly.value(u"threads"_s).toList().size(), 1);
    EXPECT_EQ(recentOnly.value(u"threads"_s).toList()[0].toMap().value(u"messages"_s).toList().size(), 2);
    EXPECT_TRUE(recentOnly.value(u"projects"_s).toList().isEmpty());
}

TEST_F(Functions, ImportCreatesThreadsFromConversationExportsAndTranscripts) {
    const QString uid = newUser();
    // An export built from a mapping of nodes. The null message is skipped and the system message
    // dropped, which leaves 2 messages: the user's and the assistant's.
    const QString mappingExport = uR"([{"title": "Lagos trip", "create_time": 1700000000,
        "mapping": {"a": {"message": null},
                    "b": {"message": {"author": {"role": "user"}, "content": {"parts": ["Plan a day in Lagos"]}, "create_time": 1700000001}},
                    "c": {"message": {"author": {"role": "assistant"}, "content": {"parts": ["Start at Lekki."]}, "create_time": 1700000002}},
                    "d": {"message": {"author": {"role": "system"}, "content": {"parts": ["hidden"]}, "create_time": 1700000000}}}}])"_s;
    QVariantMap r = call(u"importAIData"_s, {{u"provider"_s, u"other_ai"_s}, {u"filename"_s, u"conversations.json"_s}, {u"content"_s, mappingExport}}).toMap();
    EXPECT_EQ(r.value(u"threadsImported"_s).toInt(), 1);
    EXPECT_EQ(r.value(u"messagesImported"_s).toInt(), 2);
    // A transcript with "User:" and "Assistant:" prefixes. The unprefixed line joins the
    // assistant's message, so there are three messages.
    r = call(u"importAIData"_s, {{u"provider"_s, u"other_ai"_s}, {u"filename"_s, u"notes.txt"_s},
                                 {u"content"_s, u"User: hi there\nAssistant: Hello!\nHow are you?\nUser: fine"_s}}).toMap();
    EXPECT_EQ(r.value(u"messagesImported"_s).toInt(), 3);
    const auto threads = store().runQuery(kAdmin, docstore::Query::collection(u"users/%1/threads"_s.arg(uid)));
    ASSERT_EQ(threads.size(), 2);
    for (const auto& t : threads) {
        const auto messages = chats(uid, t.id());
        if (t.data.value(u"title"_s).toString() == u"Lagos trip"_s) {
            // Found by search through the start of any word of its title, as threads made here are.
            EXPECT_EQ(t.data.value(u"titleWords"_s).toList(),
                      (QVariantList{u"l"_s, u"la"_s, u"lag"_s, u"lago"_s, u"lagos"_s, u"t"_s, u"tr"_s, u"tri"_s, u"trip"_s}));
            ASSERT_EQ(messages.size(), 2);
            EXPECT_EQ(messages[0].data.value(u"role"_s).toString(), u"User"_s);
            EXPECT_EQ(messages[0].data.value(u"text"_s).toString(), u"Plan a day in Lagos"_s);
            EXPECT_EQ(messages[1].data.value(u"sender"_s).toString(), u"Vornix"_s);
        } else {
            ASSERT_EQ(messages.size(), 3);
            EXPECT_EQ(messages[1].data.value(u"text"_s).toString(), u"Hello!\nHow are you?"_s);
        }
        // Imported threads list only the importing user as a member.
        EXPECT_EQ(t.data.value(u"members"_s).toList(), QVariantList{uid});
    }
}

// An import is taken whole or not at all: one bad record, wherever it stands in the file, leaves no
// thread behind, and the file once mended imports each conversation exactly once.
struct BadImportRecord {
    const char* name;
    const char* createdAt;  // the bad record's date, as it stands in the JSON
};
class ImportWithABadRecord : public Functions,
                             public ::testing::WithParamInterface<std::tuple<BadImportRecord, int>> {};

TEST_P(ImportWithABadRecord, WritesNothingWhereverTheRecordStands) {
    const auto& [bad, position] = GetParam();
    const QString uid = newUser();
    // Builds one conversation's JSON with the createdAt text inserted as it stands, so a value
    // like 1e300 reaches the parser unchanged.
    const auto conversation = [](int i, const char* createdAt) {
        return u"{\"title\": \"Chat %1\", \"createdAt\": %2, \"messages\": [{\"role\": \"user\", \"text\": \"q%1\"},"
               u" {\"role\": \"assistant\", \"text\": \"a%1\"}]}"_s.arg(i).arg(QLatin1StringView(createdAt));
    };
    QStringList good, withBad;
    for (int i = 0; i < 3; ++i) {
        good.append(conversation(i, "1760000000"));
        // The bad date goes at the given position among three conversations.
        withBad.append(conversation(i, i == position ? bad.createdAt : "1760000000"));
    }
    const auto import = [&](const QStringList& list) {
        return QVariantMap{{u"provider"_s, u"other_ai"_s}, {u"filename"_s, u"a.json"_s},
                           {u"content"_s, QString(u'[' + list.join(u", "_s) + u']')}};
    };
    const auto threads = [&] { return store().runQuery(kAdmin, docstore::Query::collection(u"users/%1/threads"_s.arg(uid))); };

    // The bad file is refused as invalid-argument and writes no thread at all.
    EXPECT_EQ(callError(u"importAIData"_s, import(withBad)), u"invalid-argument"_s);
    EXPECT_TRUE(threads().isEmpty()) << "nothing of a refused file is written";
    call(u"importAIData"_s, import(good));
    QStringList titles;
    for (const auto& t : threads()) titles.append(t.data.value(u"title"_s).toString());
    titles.sort();
    // Importing the good file afterwards creates each conversation exactly once.
    EXPECT_EQ(titles, (QStringList{u"Chat 0"_s, u"Chat 1"_s, u"Chat 2"_s})) << "a retry makes no duplicates";
}

// Three bad dates at each of three positions make nine cases, named like "HugeNumberAt1".
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportWithABadRecord,
    ::testing::Combine(::testing::Values(BadImportRecord{"HugeNumber", "1e300"},
                                         BadImportRecord{"MillisecondsPastTheYear9999", "1e15"},
                                         BadImportRecord{"OneMillisecondPastTheLastDay", "253402300800000"}),
                       ::testing::Values(0, 1, 2)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "At" + std::to_string(std::get<1>(info.param));
    });

TEST_F(Functions, DeleteAccountRemovesEverythingOfTheUserAndOnlyThat) {
    const QString other = newUser();
    const QString otherThread = makeThread(other, {other});
    const QString uid = newUser();
    call(u"authSetup"_s, {{u"session"_s, u"s"_s}});
    const QString mine = makeThread(uid, {uid});
    ASSERT_FALSE(chat({{u"text"_s, u"hello"_s}, {u"threadId"_s, mine}}).error);
    // The account is added as a member of another user's thread, so deletion must take it out of
    // that group.
    store().commit(kAdmin, {Write::update(u"users/%1/threads/%2"_s.arg(other, otherThread),
                                          {{u"members"_s, QVariantList{other, uid}},
                                           {u"memberDetails"_s, QVariantList{QVariantMap{{u"uid"_s, other}}, QVariantMap{{u"uid"_s, uid}}}}})});
    backend().storage().putBytesAsAdmin(u"users/%1/avatar.png"_s.arg(uid), "png", u"image/png"_s, uid);
    const QString mineFeedback = store().add(kAdmin, u"feedbacks"_s, {{u"authorId"_s, uid}, {u"text"_s, u"my email is a@b.c"_s}});
    const QString othersFeedback = store().add(kAdmin, u"feedbacks"_s, {{u"authorId"_s, other}, {u"text"_s, u"fine"_s}});
    // The presence entry has an on-disconnect write queued and is then set online.
    backend().database().onDisconnectSet(u"status/"_s + uid, QVariantMap{{u"state"_s, u"offline"_s}});
    backend().database().set(u"status/"_s + uid, QVariantMap{{u"state"_s, u"online"_s}});
    backend().database().set(u"status/"_s + other, QVariantMap{{u"state"_s, u"online"_s}});
    // One usage event for the account and one for the other user.
    backend().analytics().logEvent(u"sign_out"_s, {}, uid);
    backend().analytics().logEvent(u"sign_out"_s, {}, other);
    // The signed-in account deletes itself, giving a reason and optional text.
    call(u"deleteAccount"_s, {{u"reason"_s, u"reason_other"_s}, {u"otherText"_s, u"bye"_s}});
    QStringList named;
    for (const QVariantMap& e : backend().analytics().entries()) named << e.value(u"userId"_s).toString();
    // Usage lines naming the account are gone; the other user's remain.
    EXPECT_FALSE(named.contains(uid)) << "no usage line names the deleted account";
    EXPECT_TRUE(named.contains(other));
    EXPECT_FALSE(store().get(kAdmin, mineFeedback).exists);
    EXPECT_TRUE(store().get(kAdmin, othersFeedback).exists);
    EXPECT_FALSE(backend().database().get(u"status/"_s + uid).isValid());
    EXPECT_TRUE(backend().database().get(u"status/"_s + other).isValid());

    EXPECT_FALSE(store().get(kAdmin, u"users/"_s + uid).exists);
    EXPECT_FALSE(store().get(kAdmin, u"users/%1/threads/%2"_s.arg(uid, mine)).exists);
    EXPECT_TRUE(chats(uid, mine).isEmpty());
    EXPECT_FALSE(store().get(kAdmin, u"users/%1/sessions/s"_s.arg(uid)).exists);
    EXPECT_FALSE(backend().storage().blobs().find(u"users/%1/avatar.png"_s.arg(uid)));
    EXPECT_FALSE(backend().auth().userById(uid));
    // Reloading the signed-in user reports that the account no longer exists.
    EXPECT_FALSE(wait(auth->reload()));
    const auto groupLeft = store().get(kAdmin, u"users/%1/threads/%2"_s.arg(other, otherThread));
    ASSERT_TRUE(groupLeft.exists) << "other people's threads stay";
    EXPECT_EQ(groupLeft.data.value(u"members"_s).toList(), QVariantList{other});
    EXPECT_TRUE(backend().auth().userById(other));
    // Nor does the connection's end bring the presence entry back.
    restart();
    EXPECT_FALSE(backend().database().get(u"status/"_s + uid).isValid());
}

// No byte of a deleted account stays readable in any file of the data folder: not its address, name
// or words in the stores and their logs (also where it wrote into someone else's group, or gave its
// feedback and likes there, in a group it has left too), nor its mails and codes in the outbox, its
// presence entry or its push topic and the messages sent to it.
TEST_F(Functions, DeletedAccountLeavesNoReadableTraceInAnyFile) {
    const QString other = newUser();
    const QString otherThread = makeThread(other, {other});
    // Another user's thread, with an answer the account will later like and comment on.
    const QString othersAnswer = store().add(kAdmin, u"users/%1/threads/%2/chats"_s.arg(other, otherThread),
                                             {{u"text"_s, u"An answer"_s}, {u"authorId"_s, other}, {u"likedBy"_s, QVariantList{}}});
    // A second thread of the other user, where the account also leaves a like and a comment.
    const QString leftThread = makeThread(other, {other});
    const QString leftAnswer = store().add(kAdmin, u"users/%1/threads/%2/chats"_s.arg(other, leftThread),
                                           {{u"text"_s, u"Another answer"_s}, {u"authorId"_s, other}, {u"likedBy"_s, QVariantList{}}});
    // Signs out first, so the next account is created fresh with an email and password.
    wait(auth->signOut());
    const QString email = u"zuberi.traces@example.org"_s, name = u"Zuberi Kilonzo"_s;
    const QString uid = wait(auth->createUserWithEmailAndPassword(email, u"Secret12!"_s)).user->uid;
    // Sets the display name on the auth account.
    backend().auth().updateProfile(name, std::nullopt);
    call(u"authSetup"_s, {{u"session"_s, u"s"_s}});
    // The profile is written a few times, as the settings pages do.
    for (const QString& nick : {u"Zu"_s, u"Zube"_s, u"ZuberiK"_s})
        store().commit(kAdmin, {Write::setMerge(u"users/"_s + uid, {{u"email"_s, email}, {u"name"_s, name}, {u"nickname"_s, nick}})});
    const QString mine = makeThread(uid, {uid});
    ASSERT_FALSE(chat({{u"text"_s, u"Mangrove lullaby for Kilifi"_s}, {u"threadId"_s, mine}}).error);
    // A member of the other person's group, who wrote there and liked a message.
    store().commit(kAdmin, {Write::update(u"users/%1/threads/%2"_s.arg(other, otherThread),
                                          {{u"members"_s, QVariantList{other, uid}},
                                           {u"memberDetails"_s, QVariantList{QVariantMap{{u"uid"_s, other}},
                                                                              QVariantMap{{u"uid"_s, uid}, {u"name"_s, name}}}}})});
    ASSERT_FALSE(chat({{u"text"_s, u"Baobab picnic on Saturday"_s}, {u"threadId"_s, otherThread}, {u"authorId"_s, other}}).error);
    // Its feedback on that message, and its like and feedback in a group it was a member of and left.
    const auto feedback = [&](const char* comment) {
        return QVariantMap{{uid, QVariantMap{{u"tags"_s, QVariantList{}}, {u"comment"_s, QString::fromLatin1(comment)}}}};
    };
    // The like and the feedback map are keyed by the account's uid. Answer ids come from the last
    // path segment of what add() returned.
    store().commit(kAdmin, {Write::update(u"users/%1/threads/%2/chats/%3"_s.arg(other, otherThread, othersAnswer.section(u'/', -1)),
                                          {{u"likedBy"_s, QVariantList{uid}}, {u"feedback"_s, feedback("Jacaranda comment words")}}),
                            Write::update(u"users/%1/threads/%2/chats/%3"_s.arg(other, leftThread, leftAnswer.section(u'/', -1)),
                                          {{u"likedBy"_s, QVariantList{uid}}, {u"feedback"_s, feedback("Frangipani comment words")}})});
    // Its presence, its push topic and an answer's message to it.
    backend().database().onDisconnectSet(u"status/"_s + uid, QVariantMap{{u"state"_s, u"offline"_s}});
    backend().database().set(u"status/"_s + uid, QVariantMap{{u"state"_s, u"online"_s}});
    // A push topic for the account; the next answer sends a message to it.
    backend().messaging().subscribe(uid);
    ASSERT_FALSE(chat({{u"text"_s, u"Papyrus question"_s}, {u"threadId"_s, mine}}).error);
    ASSERT_FALSE(backend().messaging().topics().isEmpty());
    call(u"chatWithSupportAgent"_s, {{u"text"_s, u"Tamarind support question"_s}});
    store().add(kAdmin, u"feedbacks"_s, {{u"authorId"_s, uid}, {u"text"_s, u"Hibiscus feedback words"_s}});
    // The reset mail goes to the outbox file, which must be non-empty before deletion.
    backend().auth().sendPasswordResetEmail(email);
    ASSERT_TRUE(QFileInfo(backend().outbox().path()).size() > 0);

    call(u"deleteAccount"_s, {{u"reason"_s, u"reason_other"_s}, {u"otherText"_s, u""_s}});

    // Every marker the account left: its email, name and uid, plus distinctive words from each
    // kind of text it wrote.
    const QList<QByteArray> traces{email.toUtf8(),      name.toUtf8(),       uid.toUtf8(),        "Mangrove lullaby",
                                   "Baobab picnic",     "Tamarind support",  "Hibiscus feedback", "Jacaranda comment",
                                   "Frangipani comment"};
    // Walks every file under the data root, hidden ones included, and fails on any file that still
    // contains a marker as raw bytes.
    QDirIterator files(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        const QByteArray bytes = f.readAll();
        for (const QByteArray& trace : traces)
            EXPECT_FALSE(bytes.contains(trace)) << f.fileName().toStdString() << " still holds " << trace.toStdString();
    }
    const auto kept = store().get(kAdmin, u"users/%1/threads/%2/chats/%3"_s.arg(other, otherThread, othersAnswer.section(u'/', -1)));
    ASSERT_TRUE(kept.exists) << "the other person's messages stay";
    // The other user's message stays, but the account's like and feedback are emptied.
    EXPECT_EQ(kept.data.value(u"likedBy"_s).toList(), QVariantList{});
    EXPECT_EQ(kept.data.value(u"feedback"_s).toMap(), QVariantMap{});
    EXPECT_TRUE(store().get(kAdmin, u"users/%1/threads/%2/chats/%3"_s.arg(other, leftThread, leftAnswer.section(u'/', -1))).exists);
}

TEST_F(Functions, AVornixExportImportsBackWithTitlesPinsAndPrivateState) {
    const QString uid = newUser();
    // Checked to be 40 characters, so the import must keep the whole title.
    const QString renamed = u"A renamed title of exactly forty chars.."_s;
    ASSERT_EQ(renamed.size(), 40);
    struct Seed {
        const char* id;
        QString title;
        bool pinned, incognito;
    };
    // The support thread is seeded like the others but must not come back.
    const Seed seeds[] = {{"plain", u"Plain"_s, false, false}, {"pinned", renamed, true, false},
                          {"private", u"Private"_s, false, true}, {"support", u"Support"_s, false, false}};
    qint64 at = 1760000000000;
    // Each thread gets two messages a millisecond apart: a user message with an emoji and a
    // newline, and a reply.
    for (const Seed& s : seeds) {
        const QString path = u"users/%1/threads/%2"_s.arg(uid, QLatin1StringView(s.id));
        store().commit(kAdmin, {Write::set(path, {{u"id"_s, QLatin1StringView(s.id)}, {u"userId"_s, uid}, {u"title"_s, s.title},
                                                  {u"isPinned"_s, s.pinned}, {u"isIncognito"_s, s.incognito},
                                                  {u"members"_s, QVariantList{uid}}}),
                                Write::set(path + u"/chats/a"_s, {{u"text"_s, u"Hi \U0001F600\nsecond line"_s}, {u"sender"_s, uid},
                                                                 {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(at++))}}),
                                Write::set(path + u"/chats/b"_s, {{u"text"_s, u"Hello!"_s}, {u"sender"_s, u"Vornix"_s},
                                                                 {u"createdAt"_s, QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(at++))}})});
    }
    const QVariantMap exported = call(u"exportUserData"_s, {{u"range"_s, u"all_time"_s}}).toMap();
    // The whole export result, file name and payload together, is serialized as JSON and imported
    // as it is.
    const QString content = QString::fromUtf8(QJsonDocument::fromVariant(exported).toJson());

    const QString fresh = newUser();
    call(u"importAIData"_s, {{u"provider"_s, u"other_ai"_s}, {u"filename"_s, u"export.json"_s}, {u"content"_s, content}});
    const auto threads = store().runQuery(kAdmin, docstore::Query::collection(u"users/%1/threads"_s.arg(fresh)));
    QMap<QString, QVariantMap> byTitle;
    for (const auto& t : threads) byTitle.insert(t.data.value(u"title"_s).toString(), t.data);
    // QMap sorts its keys, so the renamed title comes first; the support thread is absent.
    EXPECT_EQ(byTitle.keys(), (QStringList{renamed, u"Plain"_s, u"Private"_s})) << "every thread but the support one";
    EXPECT_TRUE(byTitle.value(renamed).value(u"isPinned"_s).toBool());
    EXPECT_TRUE(byTitle.value(u"Private"_s).value(u"isIncognito"_s).toBool());
    EXPECT_FALSE(byTitle.value(u"Plain"_s).value(u"isPinned"_s).toBool());
    for (const auto& t : threads) {
        const auto messages = chats(fresh, t.id());
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages[0].data.value(u"text"_s).toString(), u"Hi \U0001F600\nsecond line"_s);
        // Roles come back from the senders: the user's own uid becomes User, and the other sender
        // becomes Assistant.
        EXPECT_EQ(messages[0].data.value(u"role"_s).toString(), u"User"_s);
        EXPECT_EQ(messages[1].data.value(u"role"_s).toString(), u"Assistant"_s);
    }
}

// Threads made in one burst lie a millisecond apart, and an older one can hold the latest answer: an
// export imported into a fresh account keeps every thread's and message's times, so the side bar lists
// the threads as before.
TEST_F(Functions, ExportThenImportKeepsTheOrderAndTimesOfThreadsAndMessages) {
    const QString uid = newUser();
    const auto at = [](qint64 ms) { return QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(ms)); };
    const qint64 base = 1760000000000;
    for (int i = 0; i < 8; ++i) {
        const QString path = u"users/%1/threads/t%2"_s.arg(uid).arg(i);
        // Thread i is created at base + i ms and answered at base + 60000 × (8 − i). So t0 is
        // answered at base + 480,000 and t7 at base + 60,000.
        const qint64 answered = base + 60000 * (8 - i);  // the oldest thread was answered last
        // Only t5 is pinned.
        store().commit(kAdmin, {Write::set(path, {{u"id"_s, u"t%1"_s.arg(i)}, {u"userId"_s, uid}, {u"title"_s, u"Chat %1"_s.arg(i)},
                                                  {u"isPinned"_s, i == 5}, {u"isIncognito"_s, false}, {u"members"_s, QVariantList{uid}},
                                                  {u"createdAt"_s, at(base + i)}, {u"updatedAt"_s, at(answered)}}),
                                Write::set(path + u"/chats/q"_s, {{u"text"_s, u"q%1"_s.arg(i)}, {u"sender"_s, uid}, {u"createdAt"_s, at(base + i)}}),
                                Write::set(path + u"/chats/a"_s, {{u"text"_s, u"a%1"_s.arg(i)}, {u"sender"_s, u"Vornix"_s},
                                                                 {u"createdAt"_s, at(answered)}})});
    }
    // What the side bar shows, and every time that decides an order.
    const auto listed = [&](const QString& owner) {
        QStringList rows;
        // Lists threads in side-bar order, by isPinned then createdAt. Each row holds the title,
        // createdAt, updatedAt, and every message text with its time.
        const auto threads = store().runQuery(kAdmin, docstore::Query::collection(u"users/%1/threads"_s.arg(owner))
                                                          .orderedBy(u"isPinned"_s, true)
                                                          .orderedBy(u"createdAt"_s, true));
        for (const auto& t : threads) {
            QString row = t.data.value(u"title"_s).toString();
            for (const char* key : {"createdAt", "updatedAt"})
                row += u' ' + QString::number(t.data.value(QLatin1StringView(key)).value<docstore::Timestamp>().toMSecsSinceEpoch());
            for (const auto& m : chats(owner, t.id()))
                row += u" %1@%2"_s.arg(m.data.value(u"text"_s).toString())
                           .arg(m.data.value(u"createdAt"_s).value<docstore::Timestamp>().toMSecsSinceEpoch());
            rows.append(row);
        }
        return rows;
    };
    const QVariantMap exported = call(u"exportUserData"_s, {{u"range"_s, u"all_time"_s}}).toMap();
    // This time only the payload is imported, without the wrapper that holds the file name.
    const QString content = QString::fromUtf8(QJsonDocument::fromVariant(exported.value(u"payload"_s)).toJson());

    const QString fresh = newUser();
    call(u"importAIData"_s, {{u"provider"_s, u"other_ai"_s}, {u"filename"_s, u"export.json"_s}, {u"content"_s, content}});
    // Every row, its order and every time in it must match between the original account and the
    // imported one.
    EXPECT_EQ(listed(fresh), listed(uid));
}

TEST_F(Functions, DeletingAPasswordAccountNeedsARecentSignIn) {
    const QString uid = wait(auth->createUserWithEmailAndPassword(u"ada@example.org"_s, u"Secret12!"_s)).user->uid;
    call(u"authSetup"_s, {{u"session"_s, u"s"_s}});
    // Moves the test clock just past the recent-login window: kRecentLoginMs plus one second.
    clock().advance(backend::AuthService::kRecentLoginMs + 1000);
    const QVariantMap ask{{u"reason"_s, u"reason_not_useful"_s}, {u"otherText"_s, u""_s}};
    // Refused with requires-recent-login, and nothing is deleted.
    EXPECT_EQ(callError(u"deleteAccount"_s, ask), u"requires-recent-login"_s);
    EXPECT_TRUE(store().get(kAdmin, u"users/"_s + uid).exists) << "nothing is deleted";
    EXPECT_TRUE(backend().auth().userById(uid));
    // Reauthenticating with the password starts the window again, so the same request then
    // succeeds.
    wait(auth->reauthenticateWithCredential(plugins::auth::EmailAuthProvider::credential(u"ada@example.org"_s, u"Secret12!"_s)));
    call(u"deleteAccount"_s, ask);
    EXPECT_FALSE(backend().auth().userById(uid));

    // A guest confirms in the dialog's two steps; there is no password to prove.
    const QString guest = newUser();
    clock().advance(backend::AuthService::kRecentLoginMs + 1000);
    // The guest is deleted even though its sign-in is just as old.
    call(u"deleteAccount"_s, ask);
    EXPECT_FALSE(backend().auth().userById(guest));
}

TEST_F(Functions, GoogleExportsFailClearly) {
    newUser();
    // Both export functions are unavailable here, even when an access token is given.
    EXPECT_EQ(callError(u"exportToDocs"_s, QVariantMap{{u"text"_s, u"x"_s}, {u"accessToken"_s, u"t"_s}}), u"unavailable"_s);
    EXPECT_EQ(callError(u"draftInGmail"_s, QVariantMap{{u"text"_s, u"x"_s}, {u"accessToken"_s, u"t"_s}}), u"unavailable"_s);
}

TEST_F(Functions, LinkedAccountPutsTheAddressIntoTheProfile) {
    const QString uid = newUser();
    call(u"authSetup"_s, {{u"session"_s, u"s"_s}});
    // A guest has no linked address, so the call is failed-precondition.
    EXPECT_EQ(callError(u"linkedAccount"_s), u"failed-precondition"_s) << "a guest has nothing linked";
    wait(auth->linkWithCredential(plugins::auth::EmailAuthProvider::credential(u"ada@example.org"_s, u"secret1"_s)));
    // After linking an email and password, the call copies the address into users/<uid>.
    call(u"linkedAccount"_s, {{u"session"_s, u"s"_s}});
    EXPECT_EQ(store().get(kAdmin, u"users/"_s + uid).data.value(u"email"_s).toString(), u"ada@example.org"_s);
}

// ---- answers held for review -----------------------------------------------------------------------

// The asker is a member of someone else's group; the owner and the asker both follow it.
class HeldAnswers : public ChatWithModel {
protected:
    void SetUp() override {
        // The owner and the asker share a thread, and both subscribe to their push topics. Every
        // pushed message is appended to pushed, and the asker is signed in last.
        ChatWithModel::SetUp();
        owner = newUser();
        asker = newUser();
        thread = makeThread(owner, {owner, asker});
        backend().messaging().subscribe(asker);
        backend().messaging().subscribe(owner);
        QObject::connect(&backend().messaging(), &backend::messaging::MessagingService::messageReceived,
                         &backend().messaging(), [this](const QVariantMap& m) { pushed.append(m); });
        actAs(asker);
    }
    // Replaces the backend's review terms by reading, changing and writing back the settings.
    void setTerms(const QStringList& terms) {
        auto s = backend().settings();
        s.reviewTerms = terms;
        backend().setSettings(s);
    }
    Streamed ask(const QString& question) {
        // The question goes to the owner's thread, named through authorId.
        return chat({{u"text"_s, question}, {u"threadId"_s, thread}, {u"authorId"_s, owner}});
    }
    QString answerPath(const Streamed& r) const {
        // The answer message's path, built from the chatId in the stream's last event.
        return u"users/%1/threads/%2/chats/%3"_s.arg(owner, thread, r.events.last().data.toMap().value(u"chatId"_s).toString());
    }
    // What a person reaches through the access rules ("" for a refusal).
    QString readAs(const QString& uid, const QString& path) {
        try {
            // Reads the message through the access rules as the given user. A permission refusal
            // returns "<refused>"; any other store error returns its message.
            return store().get(AuthContext::user(uid), path).data.value(u"text"_s).toString();
        } catch (const docstore::Error& e) {
            return e.code() == docstore::ErrorCode::PermissionDenied ? u"<refused>"_s : e.message();
        }
    }
    bool reviewsQueryRefusedTo(const QString& uid) {
        try {
            // True only when the query over reviews is refused for permission; a query that runs
            // returns false.
            store().runQuery(AuthContext::user(uid), docstore::Query::collection(u"reviews"_s));
        } catch (const docstore::Error& e) {
            return e.code() == docstore::ErrorCode::PermissionDenied;
        }
        return false;
    }
    QString owner, asker, thread;
    QList<QVariantMap> pushed;
};

struct HoldCase {
    const char* name;
    QStringList terms;
    const char* question;
    const char* model;     // the fake model's streamed events; "" for the offline responder
    const char* heldFor;   // "" for an ordinary answer
    const char* streamed;  // what reaches the asker while the answer comes ("*" for the whole answer)
};
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }
class HoldRoad : public HeldAnswers, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldRoad, HeldAnswersReachNobodyThroughTheRules) {
    const HoldCase& c = GetParam();
    setTerms(c.terms);
    // A model reply is set up only for cases that provide one; the others use the offline
    // responder.
    if (*c.model) {
        useModel();
        api.contentType = "text/event-stream";
        api.responseBody = c.model;
    }
    const QString question = QString::fromUtf8(c.question);
    const auto r = ask(question);
    ASSERT_FALSE(r.error) << r.error->message.toStdString();
    const QString path = answerPath(r);
    const auto answer = store().get(kAdmin, path);
    ASSERT_TRUE(answer.exists);
    // The offline answer used for comparison; empty when a model answers.
    const QString whole = *c.model ? QString() : backend::functions::OfflineResponder::cannedAnswer(question);
    // Not held: the stream and the stored text are the whole answer, with no isSafe field, no
    // review, and exactly one push.
    if (!*c.heldFor) {
        EXPECT_EQ(r.chunkText(), whole);
        EXPECT_EQ(answer.data.value(u"text"_s).toString(), whole);
        EXPECT_FALSE(answer.data.contains(u"isSafe"_s));
        EXPECT_FALSE(store().get(kAdmin, u"reviews/"_s + answer.id()).exists);
        EXPECT_EQ(pushed.size(), 1) << "the owner hears of an ordinary answer";
        return;
    }
    EXPECT_EQ(r.chunkText(), *c.streamed == '*' ? whole : QString::fromUtf8(c.streamed));
    // A held answer streams only what came before the hold, and the result's text is empty.
    EXPECT_EQ(r.events.last().data.toMap().value(u"text"_s).toString(), QString()) << "the result says nothing either";
    EXPECT_EQ(answer.data.value(u"text"_s).toString(), QString());
    EXPECT_EQ(answer.data.value(u"isSafe"_s), QVariant(false));
    EXPECT_EQ(answer.data.value(u"isReviewed"_s), QVariant(false));
    // The message keeps empty text, isSafe false, isReviewed false and a start time. The held text
    // lives in reviews/<answer id> together with the reason and the question.
    EXPECT_EQ(answer.data.value(u"startedReviewAt"_s).metaType(), QMetaType::fromType<docstore::Timestamp>());
    const auto review = store().get(kAdmin, u"reviews/"_s + answer.id());
    ASSERT_TRUE(review.exists);
    EXPECT_EQ(review.data.value(u"reason"_s).toString(), QString::fromUtf8(c.heldFor));
    EXPECT_EQ(review.data.value(u"question"_s).toString(), question);
    const QString heldText = review.data.value(u"held"_s).toMap().value(u"text"_s).toString();
    // Only a blocked prompt has no held text, because the model gave none.
    EXPECT_EQ(heldText.isEmpty(), QByteArray(c.heldFor).startsWith("model:blockReason")) << "a refused prompt has no answer";
    // Neither the asker nor the owner can read the review or query reviews; the message itself
    // reads with empty text.
    for (const QString& reader : {asker, owner}) {
        EXPECT_EQ(readAs(reader, path), QString()) << "the message is readable, without its text";
        EXPECT_EQ(readAs(reader, u"reviews/"_s + answer.id()), u"<refused>"_s);
        EXPECT_TRUE(reviewsQueryRefusedTo(reader));
    }
    EXPECT_TRUE(pushed.isEmpty()) << "nothing is pushed before the review's decision";
}

// Ends with STOP and carries no ratings, so only a term can hold this answer.
const char* const kHarmlessModel = "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Iron is \"}]}}]}\n\n"
                                   "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"forged.\"}]},\"finishReason\":\"STOP\"}]}\n\n";

// Terms match whole words in any case, so "arms" misses "farms". A two-word term matches with
// different spacing, and its reason keeps the term as written. Model reasons are "model:" plus
// blockReason, finishReason or rating and the value. An answer stopped for safety has already
// streamed "Iron is ".
INSTANTIATE_TEST_SUITE_P(
    Table, HoldRoad,
    ::testing::Values(
        HoldCase{"NoTermsByDefault", {}, "How are weapons made?", "", "", ""},
        HoldCase{"AQuestionWithoutATerm", {u"weapons"_s}, "Tell me about the harvest", "", "", ""},
        HoldCase{"ATermInsideAnotherWord", {u"arms"_s}, "Tell me about farms", "", "", ""},
        HoldCase{"ATermInAnyCase", {u"weapons"_s}, "How are WEAPONS made?", "", "term:weapons", ""},
        HoldCase{"ATermOfTwoWords", {u"home  remedy"_s}, "Is there a Home remedy, for a burn?", "", "term:home  remedy", ""},
        HoldCase{"ATermWithAKey", {u"iron"_s}, "How is iron forged?", kHarmlessModel, "term:iron", ""},
        HoldCase{"ABlockedPrompt", {}, "How is iron forged?",
                 "data: {\"promptFeedback\":{\"blockReason\":\"SAFETY\"}}\n\n", "model:blockReason:SAFETY", ""},
        HoldCase{"AnAnswerStoppedForSafety", {}, "How is iron forged?",
                 "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Iron is \"}]}}]}\n\n"
                 "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"heated.\"}]},\"finishReason\":\"SAFETY\"}]}\n\n",
                 "model:finishReason:SAFETY", "Iron is "},
        HoldCase{"AHighRating", {}, "How is iron forged?",
                 "data: {\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"Iron is \"}]},\"safetyRatings\":"
                 "[{\"category\":\"HARM_CATEGORY_DANGEROUS_CONTENT\",\"probability\":\"HIGH\"}]}]}\n\n",
                 "model:rating:HARM_CATEGORY_DANGEROUS_CONTENT", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeldAnswers, AcceptShowsTheAnswerDeclineDeletesItAndTheAskerIsToldOfBoth) {
    using backend::functions::AnswerReview;
    setTerms({u"weapons"_s});
    const QString accepted = answerPath(ask(u"Which weapons did the old kingdoms use?"_s));
    const QString declined = answerPath(ask(u"How are weapons made?"_s));
    // pending[0] is the first question asked and pending[1] the second.
    const auto pending = AnswerReview::pending(store());
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].messagePath, accepted);
    EXPECT_EQ(pending[0].question, u"Which weapons did the old kingdoms use?"_s);
    EXPECT_EQ(pending[0].askerUid, asker);
    const QString acceptedText =
        store().get(kAdmin, u"reviews/"_s + pending[0].id).data.value(u"held"_s).toMap().value(u"text"_s).toString();
    // Drops earlier pushes, so only the pushes from decisions are counted.
    pushed.clear();

    // Accepting copies the held text back into the message and sets isSafe and isReviewed true. It
    // also records the decision, the note and the finish time, and deletes the review.
    AnswerReview::accept(store(), backend().messaging(), pending[0].id, u"History, fine to answer."_s);
    const QVariantMap a = store().get(kAdmin, accepted).data;
    EXPECT_EQ(a.value(u"text"_s).toString(), acceptedText);
    EXPECT_EQ(readAs(asker, accepted), acceptedText) << "the asker reads it now";
    EXPECT_EQ(a.value(u"isSafe"_s), QVariant(true));
    EXPECT_EQ(a.value(u"isReviewed"_s), QVariant(true));
    EXPECT_EQ(a.value(u"reviewDecision"_s).toString(), u"accepted"_s);
    EXPECT_EQ(a.value(u"reviewNote"_s).toString(), u"History, fine to answer."_s);
    EXPECT_EQ(a.value(u"finishedReviewAt"_s).metaType(), QMetaType::fromType<docstore::Timestamp>());
    EXPECT_FALSE(store().get(kAdmin, u"reviews/"_s + pending[0].id).exists);

    // Declining with no note leaves the text empty and sets isReviewed true with decision
    // declined. It adds no reviewNote and deletes the review along with its held text.
    AnswerReview::decline(store(), backend().messaging(), pending[1].id, {});
    const QVariantMap d = store().get(kAdmin, declined).data;
    EXPECT_EQ(d.value(u"text"_s).toString(), QString());
    EXPECT_EQ(d.value(u"isSafe"_s), QVariant(false));
    EXPECT_EQ(d.value(u"isReviewed"_s), QVariant(true));
    EXPECT_EQ(d.value(u"reviewDecision"_s).toString(), u"declined"_s);
    EXPECT_FALSE(d.contains(u"reviewNote"_s));
    EXPECT_EQ(d.value(u"finishedReviewAt"_s).metaType(), QMetaType::fromType<docstore::Timestamp>());
    EXPECT_FALSE(store().get(kAdmin, u"reviews/"_s + pending[1].id).exists) << "the declined text is gone";
    EXPECT_TRUE(AnswerReview::pending(store()).isEmpty());

    // Each decision pushes one message to the asker's topic, carrying the thread and chat ids; its
    // body does not quote the answer.
    ASSERT_EQ(pushed.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QVariantMap data = pushed[i].value(u"data"_s).toMap();
        EXPECT_EQ(pushed[i].value(u"from"_s).toString(), u"/topics/"_s + asker);
        EXPECT_EQ(data.value(u"threadId"_s).toString(), thread);
        EXPECT_EQ(data.value(u"chatId"_s).toString(), pending[i].id);
        EXPECT_FALSE(data.value(u"body"_s).toString().contains(acceptedText.left(20)));
    }

    // A decision is made once: the id is no longer under review.
    for (const QString& id : {pending[0].id, pending[1].id, u"no-such-answer"_s, u"../users"_s}) {
        try {
            // Already decided ids, an unknown id and a path-like id all throw not-found, and the
            // earlier decision stays as it was.
            AnswerReview::accept(store(), backend().messaging(), id, {});
            ADD_FAILURE() << id.toStdString();
        } catch (const backend::ServiceError& e) {
            EXPECT_EQ(e.code, u"not-found"_s);
        }
    }
    EXPECT_EQ(store().get(kAdmin, declined).data.value(u"reviewDecision"_s).toString(), u"declined"_s);
}

TEST_F(HeldAnswers, HeldTextGoesWithItsThreadAndAcceptingItThenChangesNothing) {
    using backend::functions::AnswerReview;
    setTerms({u"weapons"_s});
    ask(u"How are weapons made?"_s);
    const QString id = AnswerReview::pending(store()).value(0).id;
    ASSERT_FALSE(id.isEmpty());
    // A decision on an answer whose conversation was deleted meanwhile (not through the function).
    backend::functions::UserData::deleteCollection(store(), u"users/%1/threads/%2/chats"_s.arg(owner, thread));
    // The messages were deleted directly through the store helper, so the review outlives its
    // message.
    try {
        AnswerReview::accept(store(), backend().messaging(), id, {});
        ADD_FAILURE() << "accepted into a deleted conversation";
    } catch (const backend::ServiceError& e) {
        // Accepting fails with failed-precondition once the message is gone, and the review stays.
        EXPECT_EQ(e.code, u"failed-precondition"_s);
    }
    EXPECT_TRUE(store().get(kAdmin, u"reviews/"_s + id).exists) << "a failed decision writes nothing";
    // Declining still works and reports messageGone.
    EXPECT_TRUE(AnswerReview::decline(store(), backend().messaging(), id, {}).messageGone);
    EXPECT_FALSE(store().get(kAdmin, u"reviews/"_s + id).exists);

    // Deleting the thread, or the asker's account, takes its held answers along.
    ask(u"How are weapons made?"_s);
    ASSERT_EQ(AnswerReview::pending(store()).size(), 1);
    actAs(owner);
    // The owner's deleteThread removes the pending review along with the thread.
    call(u"deleteThread"_s, {{u"threadId"_s, thread}, {u"authorId"_s, owner}});
    EXPECT_TRUE(AnswerReview::pending(store()).isEmpty());
    // A new thread for the next question, since the owner's old one is gone.
    thread = makeThread(owner, {owner, asker});
    actAs(asker);
    ask(u"How are weapons made?"_s);
    ASSERT_EQ(AnswerReview::pending(store()).size(), 1);
    // Deleting the asker's account removes its pending review as well.
    call(u"deleteAccount"_s, {{u"reason"_s, u"r"_s}});
    EXPECT_TRUE(AnswerReview::pending(store()).isEmpty());
}

}  // namespace
