// Presence through the real channels: server time on writes, the on-disconnect write applied on a
// normal exit, a killed process's stale "online" corrected at the next start (and a live one left
// alone), and the write rule.
#include "backend/presence/realtime_database.h"
#include "docstore/document_store.h"
#include "plugins/auth/client/firebase_auth.h"
#include "plugins/realtime_database/client/firebase_database.h"
#include "tests/backend/support/backend_fixture.h"

#include <QProcess>

#include <csignal>

using namespace Qt::StringLiterals;
using plugins::realtime_database::FirebaseDatabase;
using plugins::realtime_database::ServerValue;

namespace {

// Every test starts with a signed-in anonymous user, whose uid names its own status entry.
class Presence : public testing_support::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        plugins::auth::FirebaseAuth auth(appMessenger());
        // The status paths, the helper's argument and the rule cases are all derived from this
        // uid.
        uid = wait(auth.signInAnonymously()).user->uid;
    }
    FirebaseDatabase db() { return FirebaseDatabase(appMessenger()); }
    QString statusPath() const { return u"status/"_s + uid; }
    // toMap turns a value that is not a map into an empty map, so a missing entry reads as having
    // no state.
    QVariantMap status() { return wait(db().ref(statusPath()).get()).toMap(); }
    // The on-disconnect "offline" write is registered and confirmed before "online" is written,
    // the same order the helper uses.
    void goOnline() {
        wait(db().ref(statusPath()).onDisconnect().set(
            QVariantMap{{u"state"_s, u"offline"_s}, {u"last_changed"_s, ServerValue::timestamp()}}));
        wait(db().ref(statusPath()).set(QVariantMap{{u"state"_s, u"online"_s}, {u"last_changed"_s, ServerValue::timestamp()}}));
    }
    // A second process that goes online for `uid` and waits.
    std::unique_ptr<QProcess> startOtherProcess() {
        auto p = std::make_unique<QProcess>();
        // Passes the fixture's root and the uid, the two arguments the helper requires; with any
        // other count it exits with code 2.
        p->start(QString::fromUtf8(PRESENCE_CRASH_HELPER), {root(), uid});
        EXPECT_TRUE(p->waitForStarted(10000));
        EXPECT_TRUE(p->waitForReadyRead(20000));
        // The helper prints "ready" only after issuing both writes, so from here the entry stands
        // as "online".
        EXPECT_TRUE(p->readAll().contains("ready"));
        return p;
    }
    QString uid;
};

TEST_F(Presence, WritesCarryTheServerTime) {
    goOnline();
    const QVariantMap s = status();
    EXPECT_EQ(s.value(u"state"_s).toString(), u"online"_s);
    // The server timestamp placeholder is resolved with the fixture's clock and stored as a
    // qint64, not left as a map.
    EXPECT_EQ(s.value(u"last_changed"_s).toLongLong(), clock().nowMs());
    EXPECT_EQ(s.value(u"last_changed"_s).typeId(), QMetaType::LongLong);
}

TEST_F(Presence, NormalExitAppliesTheOnDisconnectWrite) {
    goOnline();
    // Moving the clock 90 s ahead shows that last_changed is stamped when the backend exits, not
    // copied from the online write.
    clock().advance(90 * 1000);
    const qint64 exitTime = clock().nowMs();
    restart();
    const QVariantMap s = status();
    EXPECT_EQ(s.value(u"state"_s).toString(), u"offline"_s);
    EXPECT_EQ(s.value(u"last_changed"_s).toLongLong(), exitTime);
}

TEST_F(Presence, CancelledOnDisconnectWriteIsNotApplied) {
    goOnline();
    // Cancelled before the restart, so the normal exit has no queued write to apply.
    wait(db().ref(statusPath()).onDisconnect().cancel());
    restart();
    EXPECT_EQ(status().value(u"state"_s).toString(), u"online"_s);
}

TEST_F(Presence, AKilledProcessIsMarkedOfflineAtTheNextStartButALiveOneIsNot) {
    auto other = startOtherProcess();
    restart();  // a start while the other process lives: its "online" stands
    EXPECT_EQ(status().value(u"state"_s).toString(), u"online"_s);

    ::kill(pid_t(other->processId()), SIGKILL);
    ASSERT_TRUE(other->waitForFinished(10000));
    restart();  // the next start finds the dead connection and applies its on-disconnect write
    EXPECT_EQ(status().value(u"state"_s).toString(), u"offline"_s);
    // A third start must find nothing left to apply and leave "offline" as it is.
    restart();  // and only once
    EXPECT_EQ(status().value(u"state"_s).toString(), u"offline"_s);
}

struct RuleCase {
    const char* name;
    std::function<QString(const QString&)> path;
    // Compared with errorOf's result; OwnStatus is the only case expecting an empty code.
    const char* code;
};
class PresenceRules : public Presence, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(PresenceRules, LimitWritesToTheUsersOwnStatus) {
    const QString path = GetParam().path(uid);
    // A plain write and an on-disconnect write to the same path must meet the same rule.
    EXPECT_EQ(errorOf(db().ref(path).set(u"online"_s)), QString::fromLatin1(GetParam().code));
    EXPECT_EQ(errorOf(db().ref(path).onDisconnect().set(u"offline"_s)), QString::fromLatin1(GetParam().code));
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresenceRules,
    ::testing::Values(RuleCase{"OwnStatus", [](const QString& u) -> QString { return u"status/"_s + u + u"/state"_s; }, ""},
                      RuleCase{"OtherUser", [](const QString&) -> QString { return u"status/someoneElse"_s; }, "permission-denied"},
                      RuleCase{"AllStatuses", [](const QString&) -> QString { return u"status"_s; }, "permission-denied"},
                      RuleCase{"Root", [](const QString&) -> QString { return QString(); }, "permission-denied"},
                      RuleCase{"ForbiddenKey", [](const QString& u) -> QString { return u"status/"_s + u + u"/a.b"_s; }, "invalid-argument"},
                      RuleCase{"EmptySegment", [](const QString& u) -> QString { return u"status//"_s + u; }, "invalid-argument"}),
    [](const auto& info) { return std::string(info.param.name); });

// Presence is read entry by entry, and only of people the reader shares a thread with: the whole
// tree would list every account of the install.
struct ReadCase {
    const char* name;
    const char* whose;  // "self", "groupmate", "stranger", "tree" (all of status)
    const char* code;
};
class PresenceReads : public Presence, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PresenceReads, OnlyOfPeopleWhoShareAThread) {
    const QString groupmate = u"groupmate-uid"_s;
    const QString stranger = u"stranger-uid"_s;
    for (const QString& who : {groupmate, stranger})
        backend().database().set(u"status/"_s + who, QVariantMap{{u"state"_s, u"online"_s}});
    // As admin, a thread listing both the groupmate and this user as members is what makes the
    // groupmate's entry readable, and the stranger shares no thread.
    backend().documentStore().commit(docstore::AuthContext::admin(),
                                     {docstore::Write::set(u"users/%1/threads/g1"_s.arg(groupmate),
                                                           {{u"userId"_s, groupmate}, {u"members"_s, QVariantList{groupmate, uid}}})});
    goOnline();
    const QString whose = QString::fromLatin1(GetParam().whose);
    const QString path = whose == u"tree"_s ? u"status"_s
                         : whose == u"self"_s ? statusPath()
                         : u"status/"_s + (whose == u"groupmate"_s ? groupmate : stranger);
    EXPECT_EQ(errorOf(db().ref(path).get()), QString::fromLatin1(GetParam().code));
    // The child path must get the same answer as its entry, allowed or denied.
    EXPECT_EQ(errorOf(db().ref(path + u"/state"_s).get()), QString::fromLatin1(GetParam().code))
        << "a child follows its entry";
}

INSTANTIATE_TEST_SUITE_P(Cases, PresenceReads,
                         ::testing::Values(ReadCase{"Self", "self", ""}, ReadCase{"Groupmate", "groupmate", ""},
                                           ReadCase{"Stranger", "stranger", "permission-denied"},
                                           ReadCase{"WholeTree", "tree", "permission-denied"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Presence, SignedOutWritesNothing) {
    plugins::auth::FirebaseAuth auth(appMessenger());
    // After sign-out, even the user's own status path is refused.
    wait(auth.signOut());
    EXPECT_EQ(errorOf(db().ref(statusPath()).set(u"online"_s)), u"permission-denied"_s);
}

}  // namespace
