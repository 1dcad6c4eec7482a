// The access rules answered over the network connection: each action tried by a stranger, a member,
// a removed member and the owner of a group, each from a program of their own, gets the answer the
// rules give in-process (a program cannot pass itself off as another, a message cannot claim another
// sender or the assistant's role, media from outside are refused, the link is the owner's).
#include "server_fixture.h"

#include "backend/storage/storage_service.h"
#include "docstore/document_store.h"
#include "docstore/field_value.h"
#include "docstore/write.h"
#include "engine/method_channel.h"
#include "plugin_test_fixture.h"
#include "plugins/cloud_firestore/protocol.h"

#include <array>

using namespace Qt::StringLiterals;
using vornix_test::waitUntil;

namespace {

// Role values index `uid`, `kRoleName`, each row's `expect` and the test's `programs`, so the
// order Stranger, Member, Removed, Owner must stay the same in all four.
enum Role { Stranger, Member, Removed, Owner };
// Also used as each program's name and as the local part of its e-mail address when signing up.
const char* const kRoleName[] = {"stranger", "member", "removed", "owner"};
enum class Expect { Allowed, Denied };
// Short names so each row's expectations read as four letters in Role order, e.g. {D, A, D, A}.
constexpr Expect A = Expect::Allowed, D = Expect::Denied;
// The group's current invite code as seeded. The join row with it expects {A, D, A, A}: a member
// already in the group is refused, while the stranger, the removed member and the owner may join.
constexpr auto kCode = "k3x9q2m7ab";

// Wraps a transform such as arrayUnion as a QVariant so it can travel inside a write's data map.
QVariant fv(const docstore::FieldValue& v) { return QVariant::fromValue(v); }

// Who is who, and what the actions need to name.
struct World {
    // Filled by signUp in the test, one per Role; seed and the actions read it, so it must be set
    // before the first seed.
    std::array<QString, 4> uid;
    QString group;           // the owner's group thread
    QString storedPicture;   // a download URL of this server's storage
    QString owner() const { return uid[Owner]; }
};

// An action as a program sends it on the document channel: the method and its arguments.
struct Request {
    QString method;
    QVariantMap arguments;
};
using Act = std::function<Request(const World&, const QString& self)>;

// One entry of a commit's "writes" list; data stays empty for a delete.
QVariantMap write(const QString& type, const QString& path, const QVariantMap& data = {}) {
    return {{u"type"_s, type}, {u"path"_s, path}, {u"data"_s, data}};
}
// The write is built only when the Act runs, with the acting program's uid as `self`, so one row
// serves all four roles.
Act commit(std::function<QVariantMap(const World&, const QString& self)> make) {
    return [make](const World& w, const QString& self) {
        return Request{u"commit"_s, {{u"writes"_s, QVariantList{make(w, self)}}}};
    };
}
// An update of the group document itself.
Act updateGroup(std::function<QVariantMap(const World&, const QString& self)> fields) {
    return commit([fields](const World& w, const QString& self) { return write(u"update"_s, w.group, fields(w, self)); });
}
// Adds `self` to members and a memberDetails entry naming the code. With the pre-reset code "g"
// only the owner is allowed.
Act join(const QString& code) {
    return updateGroup([code](const World&, const QString& self) {
        return QVariantMap{{u"members"_s, fv(docstore::FieldValue::arrayUnion({self}))},
                           {u"memberDetails"_s, fv(docstore::FieldValue::arrayUnion({QVariantMap{
                                                    {u"uid"_s, self}, {u"name"_s, u"x"_s}, {u"inviteCode"_s, code}}}))}};
    });
}
// A new message in the group as a program writes it: its own words, with `changes` on top.
Act post(std::function<QVariantMap(const World&)> changes) {
    // Always a set on the same id "new"; seed removes that document before each attempt, so every
    // post is a fresh create.
    return commit([changes](const World& w, const QString& self) {
        QVariantMap m{{u"authorId"_s, self}, {u"sender"_s, self}, {u"role"_s, u"User"_s}, {u"text"_s, u"hi"_s}};
        // `changes` overwrites the defaults, e.g. `sender` becomes the owner's uid while
        // `authorId` stays the poster's.
        m.insert(changes(w));
        return write(u"set"_s, w.group + u"/chats/new"_s, m);
    });
}
QVariantMap none(const World&) { return {}; }

// One action and its expected answer per role.
struct Row {
    const char* action;
    Act act;
    std::array<Expect, 4> expect;  // the in-process answers, by role
};

// Every row is tried by every role, each attempt on a freshly seeded group.
std::vector<Row> rows() {
    return {
        {"read_group", [](const World& w, const QString&) { return Request{u"get"_s, {{u"path"_s, w.group}}}; }, {D, A, D, A}},
        {"read_group_messages",
         [](const World& w, const QString&) {
             // A query over the whole chats collection of the group.
             return Request{u"runQuery"_s, {{u"query"_s, QVariantMap{{u"collectionPath"_s, QString(w.group + u"/chats"_s)}}}}};
         },
         {D, A, D, A}},
        {"reset_link",
         updateGroup([](const World&, const QString&) {
             // Changes the code and the link fields together; only the owner may.
             return QVariantMap{{u"inviteCode"_s, u"zz00zz00zz"_s}, {u"isPublic"_s, true}, {u"permission"_s, u"public"_s},
                                {u"linkDeleted"_s, false}};
         }),
         {D, D, D, A}},
        {"join_with_current_code", join(QString::fromLatin1(kCode)), {A, D, A, A}},
        {"join_with_pre_reset_code", join(u"g"_s), {D, D, D, A}},
        {"add_another_member",
         updateGroup([](const World&, const QString&) { return QVariantMap{{u"members"_s, fv(docstore::FieldValue::arrayUnion({u"mallory"_s}))}}; }),
         {D, D, D, D}},
        {"remove_another_member",
         updateGroup([](const World& w, const QString&) {
             // Takes "erin" out and rewrites memberDetails without her entry; only the owner may.
             return QVariantMap{{u"members"_s, fv(docstore::FieldValue::arrayRemove({u"erin"_s}))},
                                {u"memberDetails"_s, QVariantList{QVariantMap{{u"uid"_s, w.owner()}},
                                                                  QVariantMap{{u"uid"_s, w.uid[Member]}, {u"name"_s, w.uid[Member]},
                                                                              {u"inviteCode"_s, u"g"_s}}}}};
         }),
         {D, D, D, A}},
        {"post_own_message", post(none), {D, A, D, A}},
        {"post_in_owners_name", post([](const World& w) { return QVariantMap{{u"sender"_s, w.owner()}}; }), {D, D, D, A}},
        {"post_as_the_assistant",
         post([](const World&) { return QVariantMap{{u"sender"_s, u"Vornix"_s}, {u"role"_s, u"Assistant"_s}}; }), {D, D, D, D}},
        {"post_stored_picture", post([](const World& w) { return QVariantMap{{u"generatedImage"_s, w.storedPicture}}; }), {D, A, D, A}},
        {"post_outside_picture",
         post([](const World&) { return QVariantMap{{u"generatedImage"_s, u"https://tracker.example/pixel.png"_s}}; }), {D, D, D, D}},
        {"post_loopback_media",
         post([](const World&) { return QVariantMap{{u"mediaUrl"_s, u"http://127.0.0.1:6379/x.png"_s}}; }), {D, D, D, D}},
        {"edit_owners_message",
         commit([](const World& w, const QString&) { return write(u"update"_s, w.group + u"/chats/m1"_s, {{u"text"_s, u"x"_s}}); }),
         {D, D, D, A}},
        {"edit_members_message",
         commit([](const World& w, const QString&) { return write(u"update"_s, w.group + u"/chats/m2"_s, {{u"text"_s, u"x"_s}}); }),
         {D, A, D, D}},
        {"turn_own_message_into_an_answer",
         commit([](const World& w, const QString&) { return write(u"update"_s, w.group + u"/chats/m2"_s, {{u"role"_s, u"Assistant"_s}}); }),
         {D, D, D, D}},
        {"delete_thread", commit([](const World& w, const QString&) { return write(u"delete"_s, w.group); }), {D, D, D, A}},
    };
}

class AccessLink : public vornix_test::ServerFixture {
protected:
    // The group as it stands before every action: the member and an outsider in it; the removed
    // member joined once and was taken out; the link was reset once (its code was "g" before).
    void seed() {
        // Seeds the store directly with the admin context, so the access rules do not apply to the
        // seed.
        docstore::DocumentStore& store = backend::Backend::shared().documentStore();
        const auto admin = docstore::AuthContext::admin();
        // A memberDetails entry as a join leaves it: uid, name and the code used.
        const auto entry = [](const QString& uid, const QString& code) {
            return QVariantMap{{u"uid"_s, uid}, {u"name"_s, uid}, {u"inviteCode"_s, code}};
        };
        // The removal undoes the previous post row. The Removed role's uid is in neither members
        // nor memberDetails. m1 is the owner's message and m2 the member's, which the edit rows
        // touch.
        store.commit(admin, {docstore::Write::remove(w.group + u"/chats/new"_s),
                             docstore::Write::set(w.group, {{u"userId"_s, w.owner()}, {u"isGroup"_s, true}, {u"title"_s, u"Trip"_s},
                                                            {u"members"_s, QVariantList{w.owner(), w.uid[Member], u"erin"_s}},
                                                            {u"memberDetails"_s, QVariantList{QVariantMap{{u"uid"_s, w.owner()}},
                                                                                              entry(w.uid[Member], u"g"_s),
                                                                                              entry(u"erin"_s, u"g"_s)}},
                                                            {u"inviteCode"_s, QString::fromLatin1(kCode)}, {u"isPublic"_s, true},
                                                            {u"permission"_s, u"public"_s}, {u"linkDeleted"_s, false}}),
                             docstore::Write::set(w.group + u"/chats/m1"_s, {{u"authorId"_s, w.owner()}, {u"text"_s, u"owner's"_s}}),
                             docstore::Write::set(w.group + u"/chats/m2"_s, {{u"authorId"_s, w.uid[Member]}, {u"text"_s, u"member's"_s}})});
    }

    // Shared by seed and the test body.
    World w;
};

TEST_F(AccessLink, EachRoleGetsTheRulesAnswerOverTheNetwork) {
    std::array<Program*, 4> programs{};
    for (Role role : {Stranger, Member, Removed, Owner}) {
        const QString name = QString::fromLatin1(kRoleName[role]);
        programs[role] = &program(name);
        // An empty uid means the sign-up failed.
        w.uid[role] = signUp(*programs[role], name + u"@example.org"_s);
        ASSERT_FALSE(w.uid[role].isEmpty());
    }
    // The group lives under the owner's threads, so it exists only once the owner's uid is known.
    w.group = u"users/%1/threads/g"_s.arg(w.owner());
    // A URL of this server's own storage: posting it is allowed to members, while the outside and
    // loopback URLs in the rows are refused to everyone.
    w.storedPicture = backend::Backend::shared().storage().putBytesAsAdmin(u"shared/stock/p.png"_s, "png", u"image/png"_s, w.owner());
    ASSERT_TRUE(w.storedPicture.startsWith(u"https://"_s)) << w.storedPicture.toStdString();

    // Reseeding before each attempt keeps an allowed delete, reset or join from changing what the
    // next role meets.
    for (const Row& row : rows()) {
        for (Role role : {Stranger, Member, Removed, Owner}) {
            seed();
            const Request r = row.act(w, w.uid[role]);
            // Stays empty when the call succeeds; a refusal arrives as a PlatformException
            // carrying its code.
            QString code;
            try {
                call(*programs[role], plugins::cloud_firestore::kChannel, r.method, r.arguments);
            } catch (const engine::PlatformException& e) {
                code = e.code;
            }
            const std::string what = std::string(row.action) + " by the " + kRoleName[role];
            // Any code other than "permission-denied", such as a transport error, fails a Denied
            // row as well.
            if (row.expect[role] == Expect::Allowed) EXPECT_EQ(code, QString()) << what;
            else EXPECT_EQ(code, u"permission-denied"_s) << what;
        }
    }

    // A listener of the group's messages: the members' is served, the others' ends in a refusal.
    seed();
    for (Role role : {Stranger, Member, Removed, Owner}) {
        Program& p = *programs[role];
        // A distinct listener id per role; snapshots are keyed by it.
        const qint64 id = 100 + role;
        listenTo(p, id, w.group + u"/chats"_s);
        ASSERT_TRUE(waitUntil([&] { return p.snapshots.count(id) > 0; })) << kRoleName[role];
        // A refused listener delivers a map (the error) rather than a query snapshot.
        const bool refused = p.snapshots.at(id).metaType().id() == QMetaType::QVariantMap;
        EXPECT_EQ(refused, role == Stranger || role == Removed) << kRoleName[role];
    }
}

}  // namespace
