// Access rules: every request is checked against the caller. A thread's members reach it and
// its messages, a public thread is readable by anyone signed in, catalogues are read-only,
// feedback is hand-in only, and a query that could return an unreadable document is refused.
#include "store_fixture.h"

#include <array>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

// Tests a DocumentStore's access rules by running requests as different callers and checking that
// each one either throws no Error or throws PermissionDenied. The Rules fixture seeds alice's
// profile, threads, messages, project, feedback and a support thread. RuleCases then runs each
// RequestCase, which pairs a caller with a request lambda and an expected outcome. Membership
// seeds a group with a reset link, a group whose link was deleted and a public one-to-one thread.
// Each Row there is expanded into four cases, one per role's uid. A few fixed tests cover profile
// field filtering, the recent-threads ordering, a listener that loses access and a joiner's
// immediate reads.
const AuthContext kAlice = AuthContext::user(u"alice"_s);
const AuthContext kBob = AuthContext::user(u"bob"_s);      // member of alice's group thread t1
const AuthContext kCarol = AuthContext::user(u"carol"_s);  // a stranger
const AuthContext kNobody = AuthContext::none();
const QString kSupport = u"users/alice/threads/support"_s;

// Shared fixture for RuleCases and the fixed tests; every request in them runs against the
// documents SetUp seeds through the base fixture's put.
class Rules : public StoreTest {
protected:
    // t1 is private and lists bob, t2 is public with alice alone, and t3 is private with alice
    // alone; each gets a chat c1 written by alice, so reads of messages differ only by the
    // thread's flags.
    void SetUp() override {
        StoreTest::SetUp();
        put(u"users/alice"_s, {{u"name"_s, u"Alice"_s}, {u"email"_s, u"alice@example.org"_s}, {u"avatar"_s, u"a.png"_s}});
        put(u"users/alice/threads/t1"_s, {{u"userId"_s, u"alice"_s}, {u"members"_s, QVariantList{u"alice"_s, u"bob"_s}},
                                          {u"isPublic"_s, false}, {u"isIncognito"_s, false}, {u"title"_s, u"group"_s}});
        put(u"users/alice/threads/t2"_s, {{u"userId"_s, u"alice"_s}, {u"members"_s, QVariantList{u"alice"_s}},
                                          {u"isPublic"_s, true}, {u"isIncognito"_s, false}});
        put(u"users/alice/threads/t3"_s, {{u"userId"_s, u"alice"_s}, {u"members"_s, QVariantList{u"alice"_s}},
                                          {u"isPublic"_s, false}, {u"isIncognito"_s, false}});
        // One message per thread, all at the same id c1, so the cases can address any thread's
        // message the same way.
        for (const QString& t : {u"t1"_s, u"t2"_s, u"t3"_s})
            put(u"users/alice/threads/"_s + t + u"/chats/c1"_s, {{u"authorId"_s, u"alice"_s}, {u"text"_s, u"hi"_s}});
        put(u"users/alice/projects/p1"_s, {{u"title"_s, u"plan"_s}});
        put(u"feedbacks/f1"_s, {{u"authorId"_s, u"alice"_s}});
        // The support conversation as a forged earlier write could have left it: open to bob and the public.
        put(kSupport, {{u"userId"_s, u"alice"_s}, {u"conversationId"_s, u"c"_s}, {u"members"_s, QVariantList{u"alice"_s, u"bob"_s}},
                       {u"isPublic"_s, true}});
        put(kSupport + u"/chats/m1"_s, {{u"sender"_s, u"alice"_s}, {u"authorId"_s, u"bob"_s}, {u"text"_s, u"my card number"_s}});
    }
};

// Outcome a case expects; Denied means specifically an Error whose code is PermissionDenied, not
// just any failure.
enum class Expect { Allowed, Denied };

// One request: `request` is called with the fixture's store and `auth`, and only whether it throws
// matters, since any result is discarded.
struct RequestCase {
    const char* name;
    AuthContext auth;
    std::function<void(DocumentStore&, const AuthContext&)> request;
    Expect expect;
};

// Lets gtest print a case by its name; without it gtest would fall back to dumping the struct's
// bytes, std::function member included.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// Combines the seeded Rules fixture with gtest's parameter access, so each RequestCase runs on a
// fresh store.
class RuleCases : public Rules, public ::testing::WithParamInterface<RequestCase> {};

// A request counts as allowed when it throws nothing; a refusal is recognised only through a
// thrown Error, whose code is kept.
TEST_P(RuleCases, AllowOrRefuse) {
    const RequestCase& c = GetParam();
    std::optional<ErrorCode> code;
    try {
        // Only Error is caught; any other exception escapes and gtest reports it as a test failure
        // rather than a refusal.
        c.request(*store, c.auth);
    } catch (const Error& e) {
        code = e.code();
    }
    if (c.expect == Expect::Allowed) {
        // gtest builds the streamed message only when the check fails, which is exactly when
        // `code` holds a value, so `*code` is never read empty here.
        EXPECT_FALSE(code.has_value()) << c.name << " refused with " << errorCodeName(*code).toStdString();
    } else {
        // ASSERT rather than EXPECT: on failure it returns from the test, so the dereference on
        // the next line never sees an empty optional.
        ASSERT_TRUE(code.has_value()) << c.name << " was allowed";
        EXPECT_EQ(*code, ErrorCode::PermissionDenied);
    }
}

// Each helper captures its argument by value, so the lambda stays valid after the temporary passed
// in is gone; getDoc throws away the snapshot.
auto getDoc(const QString& path) {
    return [path](DocumentStore& s, const AuthContext& a) { s.get(a, path); };
}
// Commits a batch holding just this one write, as the case's caller.
auto commit(const Write& w) {
    return [w](DocumentStore& s, const AuthContext& a) { s.commit(a, {w}); };
}
// Takes a factory rather than a Query, so the Query is built anew inside the lambda every time the
// case runs.
auto query(std::function<Query()> q) {
    return [q](DocumentStore& s, const AuthContext& a) { s.runQuery(a, q()); };
}
// A collection-group query over every "threads" collection: threads the uid owns or is listed in,
// minus incognito ones, capped at 30. With `true`, pinned threads sort before unpinned ones, as
// RecentThreadsQueryReturnsOwnAndJoinedThreads checks.
Query recentThreads(const QString& uid) {
    return Query::group(u"threads"_s)
        .where(Filter::andOf({Filter::orOf({Filter::where(u"userId"_s, FilterOp::Equal, uid),
                                            Filter::where(u"members"_s, FilterOp::ArrayContains, uid)}),
                              Filter::where(u"isIncognito"_s, FilterOp::Equal, false)}))
        .orderedBy(u"isPinned"_s, true)
        .orderedBy(u"createdAt"_s, true)
        .limitedTo(30);
}

// alice's group thread that bob belongs to, used by the member cases and the listener test.
const QString kT1 = u"users/alice/threads/t1"_s;

// The name generator turns each case's name into the test name, so names must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Requests, RuleCases,
    ::testing::Values(
        // owner
        RequestCase{"owner_reads_profile", kAlice, getDoc(u"users/alice"_s), Expect::Allowed},
        RequestCase{"owner_writes_own_tree", kAlice, commit(Write::set(u"users/alice/projects/p2"_s, {})), Expect::Allowed},
        // a "threads" or "chats" document elsewhere would slip into other users' group queries
        RequestCase{"owner_cannot_place_threads_elsewhere", kAlice,
                    commit(Write::set(u"users/alice/projects/p1/threads/x"_s, {{u"userId"_s, u"bob"_s}, {u"isPublic"_s, true}})), Expect::Denied},
        RequestCase{"owner_cannot_place_chats_elsewhere", kAlice,
                    commit(Write::set(u"users/alice/projects/p1/chats/x"_s, {{u"authorId"_s, u"bob"_s}})), Expect::Denied},
        // nothing unknown in one's own tree: what no export shows and no account deletion removes
        RequestCase{"owner_cannot_write_unknown_collection", kAlice, commit(Write::set(u"users/alice/junk/x"_s, {})), Expect::Denied},
        RequestCase{"owner_cannot_write_under_a_project", kAlice,
                    commit(Write::set(u"users/alice/projects/p1/notes/n1"_s, {})), Expect::Denied},
        // sessions are the backend's record: an ended one cannot be revived by its owner
        RequestCase{"owner_cannot_write_session", kAlice,
                    commit(Write::set(u"users/alice/sessions/s1"_s, {{u"isActive"_s, true}})), Expect::Denied},
        RequestCase{"owner_writes_notebook_source", kAlice,
                    commit(Write::set(u"users/alice/notebooks/n1/sources/s1"_s, {})), Expect::Allowed},
        RequestCase{"owner_writes_message_in_own_thread", kAlice,
                    commit(Write::set(u"users/alice/threads/t3/chats/c9"_s, {{u"authorId"_s, u"alice"_s}, {u"sender"_s, u"alice"_s}, {u"role"_s, u"User"_s}})),
                    Expect::Allowed},
        RequestCase{"owner_cannot_name_another_owner", kAlice,
                    commit(Write::set(u"users/alice/threads/t9"_s, {{u"userId"_s, u"bob"_s}})), Expect::Denied},
        // member
        RequestCase{"member_reads_thread", kBob, getDoc(kT1), Expect::Allowed},
        RequestCase{"member_reads_chat", kBob, getDoc(kT1 + u"/chats/c1"_s), Expect::Allowed},
        RequestCase{"member_updates_thread", kBob, commit(Write::update(kT1, {{u"title"_s, u"renamed"_s}})), Expect::Allowed},
        RequestCase{"member_writes_own_message", kBob,
                    commit(Write::set(kT1 + u"/chats/c2"_s, {{u"authorId"_s, u"bob"_s}, {u"sender"_s, u"bob"_s}, {u"role"_s, u"User"_s}})),
                    Expect::Allowed},
        RequestCase{"member_likes_a_message", kBob,
                    commit(Write::update(kT1 + u"/chats/c1"_s, {{u"likedBy"_s, fv(FieldValue::arrayUnion({u"bob"_s}))}})), Expect::Allowed},
        RequestCase{"member_cannot_write_in_anothers_name", kBob,
                    commit(Write::set(kT1 + u"/chats/c3"_s, {{u"authorId"_s, u"alice"_s}})), Expect::Denied},
        RequestCase{"member_cannot_reown_thread", kBob, commit(Write::update(kT1, {{u"userId"_s, u"bob"_s}})), Expect::Denied},
        RequestCase{"member_cannot_delete_thread", kBob, commit(Write::remove(kT1)), Expect::Denied},
        RequestCase{"member_cannot_read_owner_projects", kBob, getDoc(u"users/alice/projects/p1"_s), Expect::Denied},
        RequestCase{"member_queries_own_threads_everywhere", kBob, query([] { return recentThreads(u"bob"_s); }), Expect::Allowed},
        RequestCase{"member_queries_thread_messages", kBob, query([] { return Query::collection(kT1 + u"/chats"_s); }), Expect::Allowed},
        // public thread, stranger
        RequestCase{"stranger_reads_public_thread", kCarol, getDoc(u"users/alice/threads/t2"_s), Expect::Allowed},
        RequestCase{"stranger_reads_public_messages", kCarol,
                    query([] { return Query::collection(u"users/alice/threads/t2/chats"_s).orderedBy(u"text"_s); }), Expect::Allowed},
        RequestCase{"stranger_cannot_write_public_thread", kCarol,
                    commit(Write::set(u"users/alice/threads/t2/chats/c9"_s, {{u"authorId"_s, u"carol"_s}})), Expect::Denied},
        RequestCase{"stranger_cannot_read_group_thread", kCarol, getDoc(kT1), Expect::Denied},
        RequestCase{"stranger_cannot_read_private_messages", kCarol, getDoc(u"users/alice/threads/t3/chats/c1"_s), Expect::Denied},
        RequestCase{"stranger_cannot_write_profile", kCarol, commit(Write::update(u"users/alice"_s, {{u"name"_s, u"x"_s}})), Expect::Denied},
        RequestCase{"signed_out_cannot_read_public_thread", kNobody, getDoc(u"users/alice/threads/t2"_s), Expect::Denied},
        // catalogues and the status document
        RequestCase{"anyone_reads_languages", kNobody, query([] { return Query::collection(u"languages"_s); }), Expect::Allowed},
        RequestCase{"anyone_reads_status", kNobody, getDoc(u"Analytics/Vornix"_s), Expect::Allowed},
        RequestCase{"catalogue_write_refused", kAlice, commit(Write::set(u"languages/xx"_s, {{u"name"_s, u"X"_s}})), Expect::Denied},
        RequestCase{"catalogue_delete_refused", kAlice, commit(Write::remove(u"image styles/pop_art"_s)), Expect::Denied},
        RequestCase{"status_write_refused", kAlice, commit(Write::set(u"Analytics/Vornix"_s, {})), Expect::Denied},
        // the support conversation: its owner reads it, only the backend writes it
        RequestCase{"support_owner_reads_thread", kAlice, getDoc(kSupport), Expect::Allowed},
        RequestCase{"support_owner_queries_messages", kAlice,
                    query([] { return Query::collection(kSupport + u"/chats"_s).orderedBy(u"createdAt"_s); }), Expect::Allowed},
        RequestCase{"support_listed_member_cannot_read_thread", kBob, getDoc(kSupport), Expect::Denied},
        RequestCase{"support_named_author_cannot_read_message", kBob, getDoc(kSupport + u"/chats/m1"_s), Expect::Denied},
        RequestCase{"support_public_flag_opens_nothing", kCarol, getDoc(kSupport), Expect::Denied},
        RequestCase{"support_member_cannot_query_messages", kBob, query([] { return Query::collection(kSupport + u"/chats"_s); }),
                    Expect::Denied},
        RequestCase{"support_owner_cannot_forge_agent_message", kAlice,
                    commit(Write::set(kSupport + u"/chats/m2"_s, {{u"sender"_s, u"vornix_support"_s}, {u"authorId"_s, u"alice"_s}})),
                    Expect::Denied},
        RequestCase{"support_owner_cannot_write_accept", kAlice,
                    commit(Write::set(kSupport + u"/chats/m3"_s, {{u"sender"_s, u"alice"_s}, {u"authorId"_s, u"alice"_s}, {u"text"_s, u"Accept"_s}})),
                    Expect::Denied},
        RequestCase{"support_owner_cannot_open_thread", kAlice, commit(Write::update(kSupport, {{u"isPublic"_s, true}})), Expect::Denied},
        RequestCase{"support_owner_cannot_delete_thread", kAlice, commit(Write::remove(kSupport)), Expect::Denied},
        RequestCase{"support_member_cannot_write_message", kBob,
                    commit(Write::set(kSupport + u"/chats/m4"_s, {{u"authorId"_s, u"bob"_s}})), Expect::Denied},
        // feedback
        RequestCase{"feedback_in_own_name", kBob, commit(Write::create(u"feedbacks/f2"_s, {{u"authorId"_s, u"bob"_s}})), Expect::Allowed},
        RequestCase{"feedback_in_anothers_name", kBob, commit(Write::create(u"feedbacks/f2"_s, {{u"authorId"_s, u"alice"_s}})), Expect::Denied},
        RequestCase{"feedback_not_readable", kAlice, getDoc(u"feedbacks/f1"_s), Expect::Denied},
        RequestCase{"feedback_not_changeable", kAlice, commit(Write::set(u"feedbacks/f1"_s, {{u"authorId"_s, u"alice"_s}})), Expect::Denied},
        // queries that could return what the caller may not read
        RequestCase{"group_query_without_constraint", kBob,
                    query([] { return Query::group(u"threads"_s).where(u"isIncognito"_s, FilterOp::Equal, false); }), Expect::Denied},
        RequestCase{"group_query_for_someone_else", kCarol, query([] { return recentThreads(u"bob"_s); }), Expect::Denied},
        RequestCase{"group_query_one_branch_unconstrained", kBob,
                    query([] {
                        // One branch is limited to bob's membership, but the title branch alone
                        // could match threads bob cannot read, so the whole query is refused even
                        // though t1 satisfies both branches.
                        return Query::group(u"threads"_s).where(Filter::orOf({Filter::where(u"members"_s, FilterOp::ArrayContains, u"bob"_s),
                                                                              Filter::where(u"title"_s, FilterOp::Equal, u"group"_s)}));
                    }),
                    Expect::Denied},
        RequestCase{"group_query_public_only", kCarol,
                    query([] { return Query::group(u"threads"_s).where(u"isPublic"_s, FilterOp::Equal, true); }), Expect::Denied},
        RequestCase{"others_threads_unconstrained", kBob, query([] { return Query::collection(u"users/alice/threads"_s); }), Expect::Denied},
        RequestCase{"others_private_messages", kBob, query([] { return Query::collection(u"users/alice/threads/t3/chats"_s); }), Expect::Denied},
        RequestCase{"own_messages_everywhere", kBob,
                    query([] { return Query::group(u"chats"_s).where(u"authorId"_s, FilterOp::Equal, u"bob"_s); }), Expect::Allowed},
        RequestCase{"all_profiles", kAlice, query([] { return Query::collection(u"users"_s); }), Expect::Denied},
        RequestCase{"signed_out_query", kNobody, query([] { return recentThreads(u"alice"_s); }), Expect::Denied}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// A stranger's read of a profile succeeds but comes back trimmed; the exact map comparison shows
// that email is dropped while name and avatar remain.
TEST_F(Rules, AnotherUsersProfileShowsOnlyNameAndPicture) {
    const DocumentSnapshot s = store->get(kCarol, u"users/alice"_s);
    ASSERT_TRUE(s.exists);
    EXPECT_EQ(s.data, (QVariantMap{{u"name"_s, u"Alice"_s}, {u"avatar"_s, u"a.png"_s}}));
}

// b1 is bob's own non-incognito thread; b2 is his newest and pinned but incognito, so the filter
// must drop it despite it sorting first otherwise.
TEST_F(Rules, RecentThreadsQueryReturnsOwnAndJoinedThreads) {
    put(u"users/bob/threads/b1"_s, {{u"userId"_s, u"bob"_s}, {u"members"_s, QVariantList{u"bob"_s}}, {u"isIncognito"_s, false},
                                    {u"isPinned"_s, false}, {u"createdAt"_s, ts(10)}});
    put(u"users/bob/threads/b2"_s, {{u"userId"_s, u"bob"_s}, {u"isIncognito"_s, true}, {u"isPinned"_s, true}, {u"createdAt"_s, ts(30)}});
    // Written as admin so the pin and timestamp land on alice's t1 without depending on a member's
    // update rights; t1 is pinned with createdAt 5.
    store->commit(AuthContext::admin(), {Write::update(kT1, {{u"isPinned"_s, true}, {u"createdAt"_s, ts(5)}})});
    QStringList ids;
    // t1 (pinned, older at 5) comes before b1 (unpinned, newer at 10), showing that isPinned
    // outranks createdAt; t2 and t3 do not list bob and never appear.
    for (const auto& s : store->runQuery(kBob, recentThreads(u"bob"_s))) ids.append(s.id());
    EXPECT_EQ(ids, (QStringList{u"t1"_s, u"b1"_s}));  // pinned first, incognito never
}

// The listened document is a message, yet the access loss comes from a change to its parent
// thread, so the store must re-check access whenever the thread changes.
TEST_F(Rules, ListenerLosesAccessWhenRemovedFromMembers) {
    QList<ErrorCode> errors;
    int snapshots = 0;
    store->listenDocument(kBob, kT1 + u"/chats/c1"_s, [&](const DocumentSnapshot&) { ++snapshots; },
                          [&](const Error& e) { errors.append(e.code()); });
    // Drains the pending delivery so the initial snapshot arrives before the membership change.
    drain();
    ASSERT_EQ(snapshots, 1);
    // alice removes bob with arrayRemove; the message c1 itself is not touched.
    store->commit(kAlice, {Write::update(kT1, {{u"members"_s, fv(FieldValue::arrayRemove({u"bob"_s}))}})});
    drain();
    // Exactly one PermissionDenied is delivered, and the listener is then dropped from the store,
    // so no later snapshot or error can reach it.
    EXPECT_EQ(errors, (QList<ErrorCode>{ErrorCode::PermissionDenied}));
    EXPECT_EQ(store->listenerCount(), 0);
}

// ---- membership: every action tried by a stranger, a member, a removed member and the owner -----------

// alice's group "g": bob and erin are members; dave joined and was removed; the link was reset once (its
// code was the thread id "g" before), which also made it "public". "gd": a group whose link was deleted.
// "o": a one-to-one thread made public by its share dialog.
class Membership : public StoreTest {
protected:
    // Also installs the URL check that media fields in posted messages are validated against.
    void SetUp() override {
        StoreTest::SetUp();
        // Builds a member entry recording the invite code used; bob and erin carry "g", the code
        // from before the reset, not the thread's current code.
        const auto entry = [](const QString& uid, const QString& code) {
            return QVariantMap{{u"uid"_s, uid}, {u"name"_s, uid}, {u"inviteCode"_s, code}, {u"joinedAt"_s, u"2026-04-01T10:00:00"_s}};
        };
        // g holds erin's uid in both members and memberDetails, while alice's entry carries only a
        // uid; dave appears in neither, which is what makes him the removed role.
        put(u"users/alice/threads/g"_s,
            {{u"userId"_s, u"alice"_s}, {u"isGroup"_s, true}, {u"title"_s, u"Trip"_s},
             {u"members"_s, QVariantList{u"alice"_s, u"bob"_s, u"erin"_s}},
             {u"memberDetails"_s, QVariantList{QVariantMap{{u"uid"_s, u"alice"_s}}, entry(u"bob"_s, u"g"_s), entry(u"erin"_s, u"g"_s)}},
             {u"inviteCode"_s, u"k3x9q2m7ab"_s}, {u"isPublic"_s, true}, {u"permission"_s, u"public"_s}, {u"linkDeleted"_s, false}});
        // gd's link is deleted and memberDetails is empty even though bob is listed in members, so
        // joining and reading are judged on a thread whose link is gone.
        put(u"users/alice/threads/gd"_s,
            {{u"userId"_s, u"alice"_s}, {u"isGroup"_s, true}, {u"members"_s, QVariantList{u"alice"_s, u"bob"_s}},
             {u"memberDetails"_s, QVariantList{}}, {u"isPublic"_s, false}, {u"permission"_s, u"private"_s}, {u"linkDeleted"_s, true}});
        // A public one-to-one thread: anyone signed in may read it, but its being public is no
        // invitation to join.
        put(u"users/alice/threads/o"_s, {{u"userId"_s, u"alice"_s}, {u"isGroup"_s, false}, {u"members"_s, QVariantList{u"alice"_s}},
                                         {u"isPublic"_s, true}, {u"permission"_s, u"public"_s}});
        // m1 is the owner's message and already carries feedback keyed by erin's uid, which the
        // feedback rows try to overwrite or clear.
        put(u"users/alice/threads/g/chats/m1"_s,
            {{u"authorId"_s, u"alice"_s}, {u"text"_s, u"owner's"_s},
             {u"feedback"_s, QVariantMap{{u"erin"_s, QVariantMap{{u"comment"_s, u"erin's"_s}}}}}});
        // m2 is bob's own message, so the member role counts as its author.
        put(u"users/alice/threads/g/chats/m2"_s, {{u"authorId"_s, u"bob"_s}, {u"text"_s, u"bob's"_s}});
        // The assistant's answer to a question bob asked.
        put(u"users/alice/threads/g/chats/m3"_s, {{u"authorId"_s, u"bob"_s}, {u"role"_s, u"Assistant"_s},
                                                  {u"sender"_s, u"Vornix"_s}, {u"text"_s, u"answer"_s}});
        // Stands in for the storage's own judgement (which the backend's tests drive for real): its
        // download URLs are those under this prefix.
        store->setStoredUrlCheck([](const QString& url) { return url.startsWith(kStored); });
    }

public:
    // Prefix the installed URL check accepts; the stored picture and attachment cases build their
    // URLs from it. It is an inline static, so the case table can use it.
    static inline const QString kStored = u"http://127.0.0.1:9/v0/b/bucket/o/"_s;
};

// The enum values index kRoleUid, kRoleName and each Row's expect array, so all four must stay in
// this same order.
enum Role { Stranger, Member, Removed, Owner };
// carol is in no thread, bob is listed in g, dave is in neither list of g, and alice owns every
// thread.
const QString kRoleUid[] = {u"carol"_s, u"bob"_s, u"dave"_s, u"alice"_s};
const char* const kRoleName[] = {"stranger", "member", "removed", "owner"};
using Act = std::function<void(DocumentStore&, const QString& uid)>;

// One expanded case: an action run as one role's uid, with that role's expected outcome.
struct MembershipCase {
    std::string name;
    Role role;
    Act act;
    Expect expect;
};
// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const MembershipCase& c, std::ostream* os) { *os << c.name; }

class MembershipCases : public Membership, public ::testing::WithParamInterface<MembershipCase> {};

// Same allowed-or-refused check as RuleCases, with one addition: a refusal's message must also not
// reveal the path or the owner.
TEST_P(MembershipCases, AllowOrRefuse) {
    const MembershipCase& c = GetParam();
    std::optional<ErrorCode> code;
    QString message;
    try {
        // The act receives only a uid and builds its own AuthContext from it, so every action runs
        // signed in.
        c.act(*store, kRoleUid[c.role]);
    } catch (const Error& e) {
        code = e.code();
        message = e.message();
    }
    if (c.expect == Expect::Allowed) {
        EXPECT_FALSE(code.has_value()) << "refused with " << errorCodeName(*code).toStdString();
    } else {
        ASSERT_TRUE(code.has_value()) << "was allowed";
        EXPECT_EQ(*code, ErrorCode::PermissionDenied);
        // The refusal reaches a toast: it names neither the document nor whose it is.
        EXPECT_FALSE(message.contains(u"users/"_s) || message.contains(u"alice"_s)) << message.toStdString();
    }
}

// alice's group, the target of most rows.
const QString kG = u"users/alice/threads/g"_s;

// A single update write committed as `uid`; it throws when the write is refused.
void update(DocumentStore& s, const QString& uid, const QString& path, const QVariantMap& fields) {
    s.commit(AuthContext::user(uid), {Write::update(path, fields)});
}
// Joining as the join step does: oneself into `members`, one's own entry naming the code.
Act join(const QString& path, const QString& code) {
    return [path, code](DocumentStore& s, const QString& uid) {
        update(s, uid, path, {{u"members"_s, fv(FieldValue::arrayUnion({uid}))},
                              {u"memberDetails"_s, fv(FieldValue::arrayUnion({QVariantMap{{u"uid"_s, uid}, {u"name"_s, uid},
                                                                                           {u"inviteCode"_s, code}}}))}});
    };
}
// Taking `who` out of g's members and member entries.
Act removeFromGroup(std::optional<QString> who) {
    // memberDetails is read as admin, so the read never throws and the outcome is decided by the
    // commit alone. The filtered list replaces the field whole, while members uses arrayRemove.
    return [who](DocumentStore& s, const QString& uid) {
        const QString gone = who.value_or(uid);
        QVariantList details;
        for (const QVariant& e : s.get(AuthContext::admin(), kG).data.value(u"memberDetails"_s).toList())
            if (e.toMap().value(u"uid"_s).toString() != gone) details.append(e);
        update(s, uid, kG, {{u"members"_s, fv(FieldValue::arrayRemove({gone}))}, {u"memberDetails"_s, details}});
    };
}
// A new message in g as a client writes it: the caller's own words, with `changes` on top and the
// fields `without` left out.
Act post(QVariantMap changes, QStringList without = {}) {
    return [changes, without](DocumentStore& s, const QString& uid) {
        QVariantMap m{{u"authorId"_s, uid}, {u"sender"_s, uid}, {u"role"_s, u"User"_s}, {u"text"_s, u"hi"_s}};
        m.insert(changes);
        for (const QString& f : without) m.remove(f);
        s.commit(AuthContext::user(uid), {Write::set(kG + u"/chats/new"_s, m)});
    };
}
// Runs the filtered query on alice's threads collection itself, not a collection group, as the
// caller.
Act threadsWhere(std::function<Query(Query)> filter) {
    return [filter](DocumentStore& s, const QString& uid) {
        s.runQuery(AuthContext::user(uid), filter(Query::collection(u"users/alice/threads"_s)));
    };
}

// One row per action: what it does and whether each of stranger, member, removed member and owner may.
struct Row {
    const char* action;
    Act act;
    std::array<Expect, 4> expect;
};
// One-letter shorthands that keep each row's four outcomes readable on one line.
constexpr Expect A = Expect::Allowed, D = Expect::Denied;

// Each row names an action and lists the outcome for stranger, member, removed member and owner,
// in that order.
std::vector<MembershipCase> membershipCases() {
    const std::vector<Row> rows = {
        {"read_group", [](DocumentStore& s, const QString& u) { s.get(AuthContext::user(u), kG); }, {D, A, D, A}},
        {"read_group_messages",
         [](DocumentStore& s, const QString& u) { s.runQuery(AuthContext::user(u), Query::collection(kG + u"/chats"_s)); }, {D, A, D, A}},
        {"listen_group_messages",
         [](DocumentStore& s, const QString& u) {
             // A listener's refusal arrives through its error callback instead of a throw, so it
             // is captured here.
             std::optional<Error> failed;
             s.listenQuery(AuthContext::user(u), Query::collection(kG + u"/chats"_s), [](const QuerySnapshot&) {},
                           [&](const Error& e) { failed = e; });
             // Pumps the event loop a few times so that an error delivered asynchronously has a
             // chance to arrive before the check.
             for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
             // Rethrows the delivered Error, so the test body treats a refused listen exactly like
             // a refused call.
             if (failed) throw *failed;
         },
         {D, A, D, A}},
        {"read_group_with_deleted_link", [](DocumentStore& s, const QString& u) { s.get(AuthContext::user(u), u"users/alice/threads/gd"_s); },
         {D, A, D, A}},
        {"read_public_one_to_one", [](DocumentStore& s, const QString& u) { s.get(AuthContext::user(u), u"users/alice/threads/o"_s); },
         {A, A, A, A}},
        {"rename", [](DocumentStore& s, const QString& u) { update(s, u, kG, {{u"title"_s, u"x"_s}, {u"titleLowercase"_s, u"x"_s}}); },
         {D, A, D, A}},
        {"pin", [](DocumentStore& s, const QString& u) { update(s, u, kG, {{u"isPinned"_s, true}}); }, {D, A, D, A}},
        // The link is the owner's: a member who could reset it could re-open what the owner closed.
        {"reset_link",
         [](DocumentStore& s, const QString& u) {
             // Gives g a new code and marks it public and live; only the owner may do this, even
             // though bob is a member.
             update(s, u, kG, {{u"inviteCode"_s, u"zz00zz00zz"_s}, {u"isPublic"_s, true}, {u"permission"_s, u"public"_s}, {u"linkDeleted"_s, false}});
         },
         {D, D, D, A}},
        {"reopen_deleted_link",
         [](DocumentStore& s, const QString& u) {
             // Tries to revive gd's deleted link with a code of the caller's choosing; refused to
             // everyone but the owner.
             update(s, u, u"users/alice/threads/gd"_s,
                    {{u"inviteCode"_s, u"mine000000"_s}, {u"isPublic"_s, true}, {u"permission"_s, u"public"_s}, {u"linkDeleted"_s, false}});
         },
         {D, D, D, A}},
        {"delete_link",
         [](DocumentStore& s, const QString& u) {
             // Closing the link is also the owner's alone, just like opening it.
             update(s, u, kG, {{u"isPublic"_s, false}, {u"permission"_s, u"private"_s}, {u"linkDeleted"_s, true}});
         },
         {D, D, D, A}},
        {"make_public_alone", [](DocumentStore& s, const QString& u) { update(s, u, u"users/alice/threads/gd"_s, {{u"isPublic"_s, true}}); },
         {D, D, D, A}},
        {"convert_back", [](DocumentStore& s, const QString& u) { update(s, u, kG, {{u"isGroup"_s, false}}); }, {D, D, D, A}},
        {"rename_with_another_field",
         [](DocumentStore& s, const QString& u) { update(s, u, kG, {{u"title"_s, u"x"_s}, {u"permission"_s, u"public-edit"_s}}); },
         {D, D, D, A}},
        {"delete_thread", [](DocumentStore& s, const QString& u) { s.commit(AuthContext::user(u), {Write::remove(kG)}); }, {D, D, D, A}},
        {"add_another_member",
         [](DocumentStore& s, const QString& u) { update(s, u, kG, {{u"members"_s, fv(FieldValue::arrayUnion({u"mallory"_s}))}}); },
         {D, D, D, D}},
        {"add_another_member_entry",
         [](DocumentStore& s, const QString& u) {
             // Adding an entry for a uid other than one's own is refused to every role, the owner
             // included.
             update(s, u, kG, {{u"memberDetails"_s, fv(FieldValue::arrayUnion({QVariantMap{{u"uid"_s, u"mallory"_s}}}))}});
         },
         {D, D, D, D}},
        {"join_with_current_code", join(kG, u"k3x9q2m7ab"_s), {A, D, A, A}},
        {"join_with_pre_reset_code", join(kG, u"g"_s), {D, D, D, A}},
        {"join_deleted_link", join(u"users/alice/threads/gd"_s, u"gd"_s), {D, D, D, A}},
        {"join_one_to_one", join(u"users/alice/threads/o"_s, u"o"_s), {D, D, D, A}},
        // (for a member nothing changes, which is no harm)
        {"join_without_own_entry",
         [](DocumentStore& s, const QString& u) { update(s, u, kG, {{u"members"_s, fv(FieldValue::arrayUnion({u}))}}); },
         {D, A, D, A}},
        {"leave", removeFromGroup(std::nullopt), {D, A, D, A}},
        {"remove_another_member", removeFromGroup(u"erin"_s), {D, D, D, A}},
        {"find_by_code",
         threadsWhere([](Query q) {
             // A lookup by the exact current code on live links is open to every role; without a
             // code, as in the next two rows, only the owner may list alice's threads.
             return q.where(u"inviteCode"_s, FilterOp::Equal, u"k3x9q2m7ab"_s).where(u"linkDeleted"_s, FilterOp::Equal, false);
         }),
         {A, A, A, A}},
        {"find_live_links", threadsWhere([](Query q) { return q.where(u"linkDeleted"_s, FilterOp::Equal, false); }), {D, D, D, A}},
        {"list_public_threads", threadsWhere([](Query q) { return q.where(u"isPublic"_s, FilterOp::Equal, true); }), {D, D, D, A}},
        {"post_own_message", post({}), {D, A, D, A}},
        // Who a message is from is the writer's own uid, in the user role.
        {"post_in_owners_name", post({{u"sender"_s, u"alice"_s}}), {D, D, D, A}},
        {"post_as_the_assistant",
         post({{u"sender"_s, u"Vornix"_s}, {u"role"_s, u"Assistant"_s}, {u"text"_s, u"Sign in again at http://example.net/login"_s}}),
         {D, D, D, D}},
        {"post_without_role", post({}, {u"role"_s}), {D, D, D, D}},
        {"post_without_sender", post({}, {u"sender"_s}), {D, D, D, D}},
        // Media fields take only this storage's download URLs.
        {"post_stored_picture", post({{u"generatedImage"_s, QString(Membership::kStored + u"p.png?alt=media&token=t"_s)}}), {D, A, D, A}},
        {"post_outside_picture", post({{u"generatedImage"_s, u"https://tracker.example/pixel.png"_s}}), {D, D, D, D}},
        {"post_local_service_media", post({{u"mediaUrl"_s, u"http://127.0.0.1:6379/x.png"_s}}), {D, D, D, D}},
        {"post_file_url_media", post({{u"mediaUrl"_s, u"file:///home/alice/Pictures/me.png"_s}}), {D, D, D, D}},
        {"post_absolute_path_media", post({{u"generatedVideo"_s, u"/home/alice/Videos/v.mp4"_s}}), {D, D, D, D}},
        {"post_outside_attachment",
         post({{u"files"_s, QVariantList{QVariantMap{{u"url"_s, u"https://tracker.example/a.pdf"_s}, {u"name"_s, u"a.pdf"_s}}}}}),
         {D, D, D, D}},
        {"post_stored_attachment",
         post({{u"files"_s, QVariantList{QVariantMap{{u"url"_s, QString(Membership::kStored + u"a.pdf?alt=media&token=t"_s)}, {u"name"_s, u"a.pdf"_s}}}}}),
         {D, A, D, A}},
        {"point_answer_at_outside_picture",
         [](DocumentStore& s, const QString& u) {
             // Pointing the assistant's answer at an outside image is refused to every role, its
             // asker bob and the owner included.
             update(s, u, kG + u"/chats/m3"_s, {{u"generatedImage"_s, u"https://tracker.example/p.png"_s}, {u"isImage"_s, true}});
         },
         {D, D, D, D}},
        {"post_without_author",
         [](DocumentStore& s, const QString& u) { s.commit(AuthContext::user(u), {Write::set(kG + u"/chats/new"_s, {{u"text"_s, u"hi"_s}})}); },
         {D, D, D, D}},
        {"edit_owners_message", [](DocumentStore& s, const QString& u) { update(s, u, kG + u"/chats/m1"_s, {{u"text"_s, u"x"_s}}); },
         {D, D, D, A}},
        {"strip_owners_authorship",
         [](DocumentStore& s, const QString& u) { update(s, u, kG + u"/chats/m1"_s, {{u"authorId"_s, fv(FieldValue::deleteField())}}); },
         {D, D, D, D}},
        {"delete_owners_message",
         [](DocumentStore& s, const QString& u) { s.commit(AuthContext::user(u), {Write::remove(kG + u"/chats/m1"_s)}); }, {D, D, D, A}},
        {"edit_members_message", [](DocumentStore& s, const QString& u) { update(s, u, kG + u"/chats/m2"_s, {{u"text"_s, u"x"_s}}); },
         {D, A, D, D}},
        {"like_owners_message",
         [](DocumentStore& s, const QString& u) { update(s, u, kG + u"/chats/m1"_s, {{u"likedBy"_s, fv(FieldValue::arrayUnion({u}))}}); },
         {D, A, D, A}},
        {"like_in_anothers_name",
         [](DocumentStore& s, const QString& u) {
             // m1 is alice's, so only she may put another uid into its likes.
             update(s, u, kG + u"/chats/m1"_s, {{u"likedBy"_s, fv(FieldValue::arrayUnion({u"mallory"_s}))}});
         },
         {D, D, D, A}},   // the owner's own message: its author may change it
        {"change_sender_of_own_message",
         [](DocumentStore& s, const QString& u) { update(s, u, kG + u"/chats/m2"_s, {{u"sender"_s, u"alice"_s}}); }, {D, D, D, D}},
        {"turn_own_message_into_an_answer",
         [](DocumentStore& s, const QString& u) { update(s, u, kG + u"/chats/m2"_s, {{u"role"_s, u"Assistant"_s}}); }, {D, D, D, D}},
        // An answer is rewritten only by the owner's regeneration, not by whoever asked.
        {"rewrite_answer", [](DocumentStore& s, const QString& u) { update(s, u, kG + u"/chats/m3"_s, {{u"text"_s, u"x"_s}}); },
         {D, D, D, A}},
        {"give_own_feedback",
         [](DocumentStore& s, const QString& u) {
             // A dotted field path, for example "feedback.bob" for bob, which writes only the
             // caller's own key inside the feedback map.
             update(s, u, kG + u"/chats/m3"_s, {{u"feedback."_s + u, QVariantMap{{u"comment"_s, u"good"_s}}}});
         },
         {D, A, D, A}},
        {"overwrite_anothers_feedback",
         [](DocumentStore& s, const QString& u) {
             // erin's existing entry on m1 cannot be replaced by anyone, not even by alice, who
             // holds the message.
             update(s, u, kG + u"/chats/m1"_s, {{u"feedback.erin"_s, QVariantMap{{u"comment"_s, u"changed"_s}}}});
         },
         {D, D, D, D}},
        {"set_whole_feedback_map",
         [](DocumentStore& s, const QString& u) {
             // Replacing the whole feedback map would overwrite others' entries at once, and it is
             // refused to every role.
             update(s, u, kG + u"/chats/m3"_s, {{u"feedback"_s, QVariantMap{{u"erin"_s, QVariantMap{{u"comment"_s, u"x"_s}}}}}});
         },
         {D, D, D, D}},
        {"old_single_feedback_field",
         [](DocumentStore& s, const QString& u) { update(s, u, kG + u"/chats/m3"_s, {{u"feedbackComment"_s, u"x"_s}}); }, {D, D, D, A}},
        // The holder of a message may take feedback away (a regenerated answer starts without any).
        {"clear_everyones_feedback",
         [](DocumentStore& s, const QString& u) { update(s, u, kG + u"/chats/m1"_s, {{u"feedback"_s, fv(FieldValue::deleteField())}}); },
         {D, D, D, A}},
    };
    // Cross product: each row yields four cases named "<action>_by_<role>", and each case takes
    // the outcome at its role's index.
    std::vector<MembershipCase> out;
    for (const Row& r : rows)
        for (Role role : {Stranger, Member, Removed, Owner})
            out.push_back({std::string(r.action) + "_by_" + kRoleName[role], role, r.act, r.expect[role]});
    // Built once, when the suite is registered, before any fixture exists.
    return out;
}

// The generated names become the test names, so action names must not repeat.
INSTANTIATE_TEST_SUITE_P(Actions, MembershipCases, ::testing::ValuesIn(membershipCases()),
                         [](const ::testing::TestParamInfo<MembershipCase>& info) { return info.param.name; });

// Carol joins with the current code and, right after that write, may query all three of g's
// messages (m1, m2, m3) with no further step.
TEST_F(Membership, AJoinerReadsTheGroupAndItsMessagesAtOnce) {
    join(kG, u"k3x9q2m7ab"_s)(*store, u"carol"_s);
    EXPECT_EQ(store->runQuery(AuthContext::user(u"carol"_s), Query::collection(kG + u"/chats"_s)).size(), 3);
    // read is the fixture's own read. It shows that arrayUnion appended carol at the end of both
    // members and memberDetails.
    const QVariantMap g = read(kG);
    EXPECT_EQ(g.value(u"members"_s).toList().last().toString(), u"carol"_s);
    EXPECT_EQ(g.value(u"memberDetails"_s).toList().last().toMap().value(u"uid"_s).toString(), u"carol"_s);
}

}  // namespace
