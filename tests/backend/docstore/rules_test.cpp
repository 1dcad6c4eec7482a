// Access rules: every request is checked against the caller. A thread's members reach it and
// its messages, a public thread is readable by anyone signed in, catalogues are read-only,
// feedback is hand-in only, and a query that could return an unreadable document is refused.
#include "store_fixture.h"

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace docstore;

namespace {

const AuthContext kAlice = AuthContext::user(u"alice"_s);
const AuthContext kBob = AuthContext::user(u"bob"_s);      // member of alice's group thread t1
const AuthContext kCarol = AuthContext::user(u"carol"_s);  // a stranger
const AuthContext kNobody = AuthContext::none();

class Rules : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        put(u"users/alice"_s, {{u"name"_s, u"Alice"_s}, {u"email"_s, u"alice@example.org"_s}, {u"avatar"_s, u"a.png"_s}});
        put(u"users/alice/threads/t1"_s, {{u"userId"_s, u"alice"_s}, {u"members"_s, QVariantList{u"alice"_s, u"bob"_s}},
                                          {u"isPublic"_s, false}, {u"isIncognito"_s, false}, {u"title"_s, u"group"_s}});
        put(u"users/alice/threads/t2"_s, {{u"userId"_s, u"alice"_s}, {u"members"_s, QVariantList{u"alice"_s}},
                                          {u"isPublic"_s, true}, {u"isIncognito"_s, false}});
        put(u"users/alice/threads/t3"_s, {{u"userId"_s, u"alice"_s}, {u"members"_s, QVariantList{u"alice"_s}},
                                          {u"isPublic"_s, false}, {u"isIncognito"_s, false}});
        for (const QString& t : {u"t1"_s, u"t2"_s, u"t3"_s})
            put(u"users/alice/threads/"_s + t + u"/chats/c1"_s, {{u"authorId"_s, u"alice"_s}, {u"text"_s, u"hi"_s}});
        put(u"users/alice/projects/p1"_s, {{u"title"_s, u"plan"_s}});
        put(u"feedbacks/f1"_s, {{u"authorId"_s, u"alice"_s}});
    }
};

enum class Expect { Allowed, Denied };

struct RequestCase {
    const char* name;
    AuthContext auth;
    std::function<void(DocumentStore&, const AuthContext&)> request;
    Expect expect;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class RuleCases : public Rules, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RuleCases, AllowOrRefuse) {
    const RequestCase& c = GetParam();
    std::optional<ErrorCode> code;
    try {
        c.request(*store, c.auth);
    } catch (const Error& e) {
        code = e.code();
    }
    if (c.expect == Expect::Allowed) {
        EXPECT_FALSE(code.has_value()) << c.name << " refused with " << errorCodeName(*code).toStdString();
    } else {
        ASSERT_TRUE(code.has_value()) << c.name << " was allowed";
        EXPECT_EQ(*code, ErrorCode::PermissionDenied);
    }
}

auto getDoc(const QString& path) {
    return [path](DocumentStore& s, const AuthContext& a) { s.get(a, path); };
}
auto commit(const Write& w) {
    return [w](DocumentStore& s, const AuthContext& a) { s.commit(a, {w}); };
}
auto query(std::function<Query()> q) {
    return [q](DocumentStore& s, const AuthContext& a) { s.runQuery(a, q()); };
}
Query recentThreads(const QString& uid) {
    return Query::group(u"threads"_s)
        .where(Filter::andOf({Filter::orOf({Filter::where(u"userId"_s, FilterOp::Equal, uid),
                                            Filter::where(u"members"_s, FilterOp::ArrayContains, uid)}),
                              Filter::where(u"isIncognito"_s, FilterOp::Equal, false)}))
        .orderedBy(u"isPinned"_s, true)
        .orderedBy(u"createdAt"_s, true)
        .limitedTo(30);
}

const QString kT1 = u"users/alice/threads/t1"_s;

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
        RequestCase{"owner_writes_session", kAlice, commit(Write::set(u"users/alice/sessions/s1"_s, {})), Expect::Allowed},
        RequestCase{"owner_writes_notebook_source", kAlice,
                    commit(Write::set(u"users/alice/notebooks/n1/sources/s1"_s, {})), Expect::Allowed},
        RequestCase{"owner_writes_message_in_own_thread", kAlice,
                    commit(Write::set(u"users/alice/threads/t3/chats/c9"_s, {{u"authorId"_s, u"alice"_s}})), Expect::Allowed},
        RequestCase{"owner_cannot_name_another_owner", kAlice,
                    commit(Write::set(u"users/alice/threads/t9"_s, {{u"userId"_s, u"bob"_s}})), Expect::Denied},
        // member
        RequestCase{"member_reads_thread", kBob, getDoc(kT1), Expect::Allowed},
        RequestCase{"member_reads_chat", kBob, getDoc(kT1 + u"/chats/c1"_s), Expect::Allowed},
        RequestCase{"member_updates_thread", kBob, commit(Write::update(kT1, {{u"title"_s, u"renamed"_s}})), Expect::Allowed},
        RequestCase{"member_writes_own_message", kBob, commit(Write::set(kT1 + u"/chats/c2"_s, {{u"authorId"_s, u"bob"_s}})), Expect::Allowed},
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
                        return Query::group(u"threads"_s).where(Filter::orOf({Filter::where(u"members"_s, FilterOp::ArrayContains, u"bob"_s),
                                                                              Filter::where(u"title"_s, FilterOp::Equal, u"group"_s)}));
                    }),
                    Expect::Denied},
        RequestCase{"group_query_public_only", kCarol,
                    query([] { return Query::group(u"threads"_s).where(u"isPublic"_s, FilterOp::Equal, true); }), Expect::Allowed},
        RequestCase{"others_threads_unconstrained", kBob, query([] { return Query::collection(u"users/alice/threads"_s); }), Expect::Denied},
        RequestCase{"others_private_messages", kBob, query([] { return Query::collection(u"users/alice/threads/t3/chats"_s); }), Expect::Denied},
        RequestCase{"own_messages_everywhere", kBob,
                    query([] { return Query::group(u"chats"_s).where(u"authorId"_s, FilterOp::Equal, u"bob"_s); }), Expect::Allowed},
        RequestCase{"all_profiles", kAlice, query([] { return Query::collection(u"users"_s); }), Expect::Denied},
        RequestCase{"signed_out_query", kNobody, query([] { return recentThreads(u"alice"_s); }), Expect::Denied}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST_F(Rules, AnotherUsersProfileShowsOnlyNameAndPicture) {
    const DocumentSnapshot s = store->get(kCarol, u"users/alice"_s);
    ASSERT_TRUE(s.exists);
    EXPECT_EQ(s.data, (QVariantMap{{u"name"_s, u"Alice"_s}, {u"avatar"_s, u"a.png"_s}}));
}

TEST_F(Rules, RecentThreadsQueryReturnsOwnAndJoinedThreads) {
    put(u"users/bob/threads/b1"_s, {{u"userId"_s, u"bob"_s}, {u"members"_s, QVariantList{u"bob"_s}}, {u"isIncognito"_s, false},
                                    {u"isPinned"_s, false}, {u"createdAt"_s, ts(10)}});
    put(u"users/bob/threads/b2"_s, {{u"userId"_s, u"bob"_s}, {u"isIncognito"_s, true}, {u"isPinned"_s, true}, {u"createdAt"_s, ts(30)}});
    store->commit(AuthContext::admin(), {Write::update(kT1, {{u"isPinned"_s, true}, {u"createdAt"_s, ts(5)}})});
    QStringList ids;
    for (const auto& s : store->runQuery(kBob, recentThreads(u"bob"_s))) ids.append(s.id());
    EXPECT_EQ(ids, (QStringList{u"t1"_s, u"b1"_s}));  // pinned first, incognito never
}

TEST_F(Rules, ListenerLosesAccessWhenRemovedFromMembers) {
    QList<ErrorCode> errors;
    int snapshots = 0;
    store->listenDocument(kBob, kT1 + u"/chats/c1"_s, [&](const DocumentSnapshot&) { ++snapshots; },
                          [&](const Error& e) { errors.append(e.code()); });
    drain();
    ASSERT_EQ(snapshots, 1);
    store->commit(kAlice, {Write::update(kT1, {{u"members"_s, fv(FieldValue::arrayRemove({u"bob"_s}))}})});
    drain();
    EXPECT_EQ(errors, (QList<ErrorCode>{ErrorCode::PermissionDenied}));
    EXPECT_EQ(store->listenerCount(), 0);
}

}  // namespace
