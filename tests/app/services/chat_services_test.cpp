// The conversation, project, search and picture services against the embedded backend in-process:
// the App-side clients over the real channels, the document store with its access rules, and the
// analytics log. Users are real accounts of the backend; "acting as" one signs it in on this device.
#include "backend/analytics/analytics_log.h"
#include "backend/auth/auth_service.h"
#include "backend/storage/storage_service.h"
#include "docstore/document_store.h"
#include "docstore/field_value.h"
#include "docstore/timestamp.h"
#include "kit/async/clock.h"
#include "plugins/auth/client/firebase_auth.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "services/auth_service.h"
#include "services/chat_service.h"
#include "services/group_chat_service.h"
#include "services/image_service.h"
#include "services/project_service.h"
#include "services/search_service.h"
#include "services/storage_service.h"
#include "tests/app/services/service_fixture.h"
#include "tests/backend/support/fake_http_server.h"
#include "tests/support/await.h"
#include "utils/canned_answers.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using docstore::AuthContext;
using docstore::Write;

namespace {

// The admin context passes the access rules, so the fixture's reads and writes see and change any
// path. The services under test run as the signed-in user.
const AuthContext kAdmin = AuthContext::admin();

// Wraps milliseconds since the epoch in a docstore::Timestamp inside a QVariant, the form stored
// time fields take. For example, at(1000) is one second after the epoch.
QVariant at(qint64 ms) { return QVariant::fromValue(docstore::Timestamp::fromMSecsSinceEpoch(ms)); }

// Runs a task to its end in the background of the test's own event-loop turns.
QCoro::Task<> track(QCoro::Task<> task, bool* done, std::exception_ptr* error) {
    // Any exception is caught into *error, and *done is set in every case, so a loop waiting on
    // done always ends. The caller keeps the returned task alive for as long as it loops.
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

class Services : public app_test::ServiceFixture {
protected:
    void SetUp() override {
        // `auth` is taken only after the base SetUp has prepared the environment.
        ServiceFixture::SetUp();
        auth = &AuthService::auth();
    }
    // There are two overloads so that void tasks and valued tasks both block until done.
    template <typename T>
    T wait(QCoro::Task<T>&& task) {
        return test_support::await(std::move(task));
    }
    void wait(QCoro::Task<>&& task) { test_support::await(std::move(task)); }

    // A new guest account, signed in.
    QString newGuest() { return wait(auth->signInAnonymously()).user->uid; }
    // Signs in as an existing account.
    void actAs(const QString& uid) { wait(auth->signInWithCustomToken(backend().auth().createCustomToken(uid, 600000))); }

    docstore::DocumentStore& store() { return backend().documentStore(); }
    QVariantMap doc(const QString& path) { return store().get(kAdmin, path).data; }
    bool exists(const QString& path) { return store().get(kAdmin, path).exists; }
    // A full set through the admin context replaces the whole document, unlike a merge.
    void put(const QString& path, const QVariantMap& data) { store().commit(kAdmin, {Write::set(path, data)}); }

    // A thread document written as the backend would, with an explicit creation time.
    void putThread(const QString& owner, const QString& id, const QVariantMap& extra) {
        // These are the defaults of a private, unpinned, non-incognito thread with the owner as
        // its only member. Each key in `extra` replaces the default with the same name, since
        // insert overwrites.
        QVariantMap data{{u"id"_s, id},          {u"userId"_s, owner},       {u"title"_s, id},
                         {u"titleLowercase"_s, id.toLower()}, {u"members"_s, QVariantList{owner}},
                         {u"isPinned"_s, false}, {u"isIncognito"_s, false}, {u"createdAt"_s, at(1700000000000)}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) data.insert(it.key(), it.value());
        put(u"users/%1/threads/%2"_s.arg(owner, id), data);
    }

    template <typename T>
    T first(const kit::Stream<T>& stream) {
        // Returns the value, or throws the error, that is present when the wait ends. The
        // subscription lives only for this call.
        std::optional<T> value;
        std::optional<kit::Error> error;
        kit::Subscription sub = stream.listen([&](const T& v) { value = v; }, [&](const kit::Error& e) { error = e; });
        EXPECT_TRUE(spinUntil([&] { return value.has_value() || error.has_value(); }));
        // An error from the stream is rethrown as kit::ErrorException, which lets tests use
        // EXPECT_THROW on a stream.
        if (error) throw kit::ErrorException(*error);
        return *value;
    }

    QStringList ids(const plugins::cloud_firestore::QuerySnapshot& snapshot) {
        QStringList out;
        // The ids come out in the snapshot's order, so comparisons also check the query's
        // ordering.
        for (const auto& d : snapshot.docs()) out << d.id();
        return out;
    }

    // The pointer does not own the client; it points at AuthService's own auth client.
    plugins::auth::FirebaseAuth* auth = nullptr;
};

// ---- threads ------------------------------------------------------------------------------------------

struct TitleCase {
    // `prompt` goes to createThread; `title` is the title it must store.
    const char* name;
    QString prompt;
    QString title;
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }
class ThreadTitles : public Services, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ThreadTitles, StoredWithItsSearchKey) {
    const QString uid = newGuest();
    // createThread takes the title from the prompt. The test checks the stored title, its
    // lowercase search key, and the untouched first prompt.
    const QString id = wait(ChatService::createThread(uid, GetParam().prompt));
    const QVariantMap t = doc(u"users/%1/threads/%2"_s.arg(uid, id));
    EXPECT_EQ(t.value(u"title"_s).toString(), GetParam().title);
    EXPECT_EQ(t.value(u"titleLowercase"_s).toString(), GetParam().title.toLower());
    EXPECT_EQ(t.value(u"firstPrompt"_s).toString(), GetParam().prompt);
}

// The cases around this limit: 30 units are kept whole, and 31 are cut to 30 followed by "...".
const QString k30 = u"Plan a trip to Lagos in March!"_s;  // 30 units
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadTitles,
    ::testing::Values(TitleCase{"Exactly30", k30, k30},
                      TitleCase{"ThirtyOne", k30 + u'?', k30 + u"..."_s},
                      // The emoji's two units straddle the cut: the whole emoji is left out.
                      TitleCase{"EmojiAtTheCut", u"Plan a trip to Lagos in March"_s + u"🌍 now"_s,
                                u"Plan a trip to Lagos in March..."_s},
                      TitleCase{"EmojiBeforeTheCut", u"Plan a trip to Lagos in Mar🌍 now"_s, u"Plan a trip to Lagos in Mar🌍 ..."_s},
                      TitleCase{"Empty", QString(), u"New Chat"_s},
                      TitleCase{"BlanksKept", u"   "_s, u"   "_s},
                      TitleCase{"LowerCasedKey", u"ÉTÉ À Dakar"_s, u"ÉTÉ À Dakar"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Services, CreateThreadWritesTheDocumentAndLogsTheEvent) {
    const QString uid = newGuest();
    const QString id = wait(ChatService::createThread(uid, u"Hello"_s));
    const QString path = u"users/%1/threads/%2"_s.arg(uid, id);
    const QVariantMap t = doc(path);
    EXPECT_EQ(t.value(u"id"_s).toString(), id);
    EXPECT_EQ(t.value(u"userId"_s).toString(), uid);
    // "files" is present with a null value, which is different from the key being absent.
    EXPECT_TRUE(t.contains(u"files"_s));
    EXPECT_TRUE(t.value(u"files"_s).isNull());
    for (const char* key : {"isPinned", "isGroup", "isIncognito", "isPublic"}) EXPECT_EQ(t.value(QLatin1String(key)), QVariant(false)) << key;
    EXPECT_EQ(t.value(u"permission"_s).toString(), u"private"_s);
    EXPECT_EQ(t.value(u"members"_s).toList(), QVariantList{uid});
    // Without a project, no project keys are written at all.
    EXPECT_FALSE(t.contains(u"projectId"_s));
    EXPECT_FALSE(t.contains(u"projectTitle"_s));
    EXPECT_TRUE(t.value(u"createdAt"_s).canConvert<docstore::Timestamp>());
    EXPECT_TRUE(t.value(u"updatedAt"_s).canConvert<docstore::Timestamp>());
    // A guest has neither display name nor e-mail.
    const QVariantMap member = t.value(u"memberDetails"_s).toList().value(0).toMap();
    EXPECT_EQ(member.value(u"uid"_s).toString(), uid);
    EXPECT_EQ(member.value(u"name"_s).toString(), u"User"_s);
    EXPECT_EQ(member.value(u"email"_s).toString(), QString());
    EXPECT_EQ(member.value(u"avatar"_s).toString(), QString());
    // joinedAt is stored as a string: date, time and milliseconds, with no zone suffix.
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"_s)
                    .match(member.value(u"joinedAt"_s).toString())
                    .hasMatch())
        << member.value(u"joinedAt"_s).toString().toStdString();

    // Analytics are sent in the background. The test waits for the event first, then checks that
    // every create_thread entry carries this thread's and this user's ids.
    ASSERT_TRUE(spinUntil([&] {
        for (const QVariantMap& e : backend().analytics().entries())
            if (e.value(u"name"_s) == u"create_thread"_s) return true;
        return false;
    }));
    for (const QVariantMap& e : backend().analytics().entries()) {
        if (e.value(u"name"_s) != u"create_thread"_s) continue;
        const QVariantMap p = e.value(u"params"_s).toMap();
        EXPECT_EQ(p.value(u"threadId"_s).toString(), id);
        EXPECT_EQ(p.value(u"userId"_s).toString(), uid);
    }
}

TEST_F(Services, CreateThreadInAProjectAndMemberNameFromTheAccount) {
    const QString uid = newGuest();
    wait(auth->updateDisplayName(u"Ada"_s));
    const QString id = wait(ChatService::createThread(uid, u"Hi"_s, u"p1"_s, u"Garden"_s));
    const QVariantMap t = doc(u"users/%1/threads/%2"_s.arg(uid, id));
    EXPECT_EQ(t.value(u"projectId"_s).toString(), u"p1"_s);
    EXPECT_EQ(t.value(u"projectTitle"_s).toString(), u"Garden"_s);
    EXPECT_EQ(t.value(u"memberDetails"_s).toList().value(0).toMap().value(u"name"_s).toString(), u"Ada"_s);
}

TEST_F(Services, FailedCreationThrowsAndLogsNothing) {
    const QString me = newGuest();
    // The sign-in still matters: the write reaches the access rules as a signed-in user, who is
    // refused in another user's tree.
    Q_UNUSED(me);
    // Somebody else's tree is refused by the access rules.
    EXPECT_THROW(wait(ChatService::createThread(u"someone-else"_s, u"Hi"_s)), std::exception);
    // Spinning 50 ms gives any background analytics a chance to arrive, so the absence below is
    // meaningful.
    spin(50);
    for (const QVariantMap& e : backend().analytics().entries()) EXPECT_NE(e.value(u"name"_s), u"create_thread"_s);
}

TEST_F(Services, RenamePinAndPublish) {
    const QString uid = newGuest();
    const QString id = wait(ChatService::createThread(uid, u"Old"_s));
    const QString path = u"users/%1/threads/%2"_s.arg(uid, id);

    // Renaming trims the title and rewrites its lowercase key with it.
    wait(ChatService::renameThread(uid, id, u"  Trip TO Accra  "_s));
    EXPECT_EQ(doc(path).value(u"title"_s).toString(), u"Trip TO Accra"_s);
    EXPECT_EQ(doc(path).value(u"titleLowercase"_s).toString(), u"trip to accra"_s);
    // updatedAt is captured so the blank rename below can be shown to have written nothing.
    const QVariant updated = doc(path).value(u"updatedAt"_s);
    wait(ChatService::renameThread(uid, id, u"   "_s));  // blank: nothing written, no error
    EXPECT_EQ(doc(path).value(u"title"_s).toString(), u"Trip TO Accra"_s);
    EXPECT_EQ(doc(path).value(u"updatedAt"_s), updated);

    // The argument is the current pinned state, and the call answers the new one: false gives
    // true, and true gives false.
    EXPECT_TRUE(wait(ChatService::togglePinThread(uid, id, false)));
    EXPECT_EQ(doc(path).value(u"isPinned"_s), QVariant(true));
    EXPECT_FALSE(wait(ChatService::togglePinThread(uid, id, true)));
    EXPECT_EQ(doc(path).value(u"isPinned"_s), QVariant(false));

    wait(ChatService::makeThreadPublic(uid, id));
    EXPECT_EQ(doc(path).value(u"isPublic"_s), QVariant(true));
    EXPECT_EQ(doc(path).value(u"permission"_s).toString(), u"public"_s);
    // A missing thread: logged, never thrown.
    EXPECT_NO_THROW(wait(ChatService::makeThreadPublic(uid, u"missing"_s)));
    EXPECT_THROW(wait(ChatService::renameThread(uid, u"missing"_s, u"x"_s)), std::exception);
}

TEST_F(Services, RecentThreadsPinnedFirstWithoutIncognito) {
    const QString other = newGuest();
    const QString me = newGuest();
    putThread(me, u"old"_s, {{u"createdAt"_s, at(1000)}});
    putThread(me, u"newer"_s, {{u"createdAt"_s, at(3000)}});
    putThread(me, u"newest"_s, {{u"createdAt"_s, at(4000)}});
    putThread(me, u"secret"_s, {{u"createdAt"_s, at(5000)}, {u"isIncognito"_s, true}});
    // This thread is in the other user's tree but lists me as a member, so it counts as mine.
    putThread(other, u"joined"_s, {{u"createdAt"_s, at(2000)}, {u"members"_s, QVariantList{other, me}}});
    putThread(other, u"joinedSecret"_s, {{u"createdAt"_s, at(6000)}, {u"members"_s, QVariantList{other, me}}, {u"isIncognito"_s, true}});
    putThread(other, u"notMine"_s, {{u"createdAt"_s, at(7000)}});

    EXPECT_TRUE(wait(ChatService::togglePinThread(me, u"old"_s, false)));
    const auto snapshot = first(ChatService::getRecentThreads(me));
    EXPECT_EQ(ids(snapshot), (QStringList{u"old"_s, u"newest"_s, u"newer"_s, u"joined"_s}));
}

TEST_F(Services, RecentThreadsFollowChangesAndStopAtThirty) {
    const QString me = newGuest();
    // Zero-padded ids t00 to t31 with createdAt 1000 to 1031, so t31 is the newest.
    for (int i = 0; i < 32; ++i) putThread(me, u"t%1"_s.arg(i, 2, 10, QChar(u'0')), {{u"createdAt"_s, at(1000 + i)}});
    QList<QStringList> seen;
    kit::Subscription sub = ChatService::getRecentThreads(me).listen(
        [&](const plugins::cloud_firestore::QuerySnapshot& s) { seen.append(ids(s)); });
    ASSERT_TRUE(spinUntil([&] { return !seen.isEmpty(); }));
    // With 32 threads and the limit applied, t31 leads, and the oldest ones, t00 among them, fall
    // out.
    EXPECT_EQ(seen.last().size(), ChatService::kRecentThreadsLimit);
    EXPECT_EQ(seen.last().first(), u"t31"_s);
    EXPECT_FALSE(seen.last().contains(u"t00"_s));
    wait(ChatService::togglePinThread(me, u"t00"_s, false));
    // Pinning t00 brings it back into the live list and puts it first; the listener sees a later
    // snapshot without subscribing again.
    ASSERT_TRUE(spinUntil([&] { return seen.last().value(0) == u"t00"_s; }));
}

// ---- likes and dislikes ---------------------------------------------------------------------------------

class Marks : public Services {
protected:
    void SetUp() override {
        // The owner's thread "t" holds one assistant message "c1", with both times at 1000.
        Services::SetUp();
        owner = newGuest();
        putThread(owner, u"t"_s, {});
        put(messagePath(), {{u"text"_s, u"An answer"_s}, {u"sender"_s, u"Vornix"_s}, {u"createdAt"_s, at(1000)},
                            {u"updatedAt"_s, at(1000)}});
    }
    // The path is always in the owner's tree, whoever is acting.
    QString messagePath() const { return u"users/%1/threads/t/chats/c1"_s.arg(owner); }
    QVariantMap message() { return doc(messagePath()); }
    QString owner;
};

TEST_F(Marks, LikeAndDislikeFieldEffects) {
    // Feedback is kept under the reader's uid.
    const auto feedback = [&] { return message().value(u"feedback"_s).toMap().value(owner); };
    // The arguments are the message id, the new state, the thread id, the reader's uid, then an
    // optional comment and tags.
    wait(ChatService::toggleDislike(u"c1"_s, true, u"t"_s, owner, u"too long"_s, QStringList{u"verbose"_s}));
    QVariantMap m = message();
    EXPECT_EQ(m.value(u"disLikedBy"_s).toList(), QVariantList{owner});
    EXPECT_EQ(feedback().toMap().value(u"tags"_s).toList(), QVariantList{u"verbose"_s});
    EXPECT_EQ(feedback().toMap().value(u"comment"_s).toString(), u"too long"_s);

    // A like takes the user out of the dislikes, stores an empty tag list and a null comment.
    wait(ChatService::toggleLike(u"c1"_s, true, u"t"_s, owner));
    m = message();
    EXPECT_EQ(m.value(u"likedBy"_s).toList(), QVariantList{owner});
    EXPECT_EQ(m.value(u"disLikedBy"_s).toList(), QVariantList());
    ASSERT_TRUE(feedback().toMap().contains(u"tags"_s));
    EXPECT_EQ(feedback().toMap().value(u"tags"_s).toList(), QVariantList());
    ASSERT_TRUE(feedback().toMap().contains(u"comment"_s));
    EXPECT_TRUE(feedback().toMap().value(u"comment"_s).isNull());
    // Setting a mark bumps updatedAt; the next steps show that removing one does not.
    EXPECT_NE(m.value(u"updatedAt"_s), at(1000));

    // Removing the like deletes the reader's feedback and leaves updatedAt alone.
    const QVariant updated = m.value(u"updatedAt"_s);
    wait(ChatService::toggleLike(u"c1"_s, false, u"t"_s, owner));
    m = message();
    EXPECT_EQ(m.value(u"likedBy"_s).toList(), QVariantList());
    EXPECT_FALSE(feedback().isValid());
    EXPECT_EQ(m.value(u"updatedAt"_s), updated);

    // A dislike without tags stores null tags; removing it behaves like removing a like.
    wait(ChatService::toggleDislike(u"c1"_s, true, u"t"_s, owner));
    ASSERT_TRUE(feedback().toMap().contains(u"tags"_s));
    EXPECT_TRUE(feedback().toMap().value(u"tags"_s).isNull());
    const QVariant disliked = message().value(u"updatedAt"_s);
    wait(ChatService::toggleDislike(u"c1"_s, false, u"t"_s, owner));
    m = message();
    EXPECT_EQ(m.value(u"disLikedBy"_s).toList(), QVariantList());
    EXPECT_FALSE(feedback().isValid());
    EXPECT_EQ(m.value(u"updatedAt"_s), disliked);
}

TEST_F(Marks, MembersMarkTheOwnersMessageInTheirOwnName) {
    const QString member = newGuest();
    actAs(owner);
    put(u"users/%1/threads/t"_s.arg(owner), {{u"id"_s, u"t"_s}, {u"userId"_s, owner}, {u"title"_s, u"Group"_s},
                                           {u"members"_s, QVariantList{owner, member}}, {u"isGroup"_s, true}});
    // A trailing owner argument points the write into the owner's tree. The owner's own call can
    // leave it out, since the path is theirs anyway.
    wait(ChatService::toggleLike(u"c1"_s, true, u"t"_s, owner));
    actAs(member);
    wait(ChatService::toggleLike(u"c1"_s, true, u"t"_s, member, std::nullopt, owner));
    EXPECT_EQ(message().value(u"likedBy"_s).toList(), (QVariantList{owner, member}));
    wait(ChatService::toggleDislike(u"c1"_s, true, u"t"_s, member, u"too short"_s, QStringList{u"incomplete"_s}, owner));
    // The member's dislike takes only the member out of likedBy; the owner's like stays.
    EXPECT_EQ(message().value(u"likedBy"_s).toList(), QVariantList{owner});
    EXPECT_EQ(message().value(u"disLikedBy"_s).toList(), QVariantList{member});
    // Each reader's feedback stays their own: the member's words sit beside the owner's.
    actAs(owner);
    wait(ChatService::toggleLike(u"c1"_s, true, u"t"_s, owner, u"just right"_s));
    actAs(member);
    const QVariantMap feedback = message().value(u"feedback"_s).toMap();
    EXPECT_EQ(feedback.value(owner).toMap().value(u"comment"_s).toString(), u"just right"_s);
    EXPECT_EQ(feedback.value(member).toMap().value(u"comment"_s).toString(), u"too short"_s);
    EXPECT_EQ(feedback.value(member).toMap().value(u"tags"_s).toList(), QVariantList{u"incomplete"_s});
    // The member's marks never create a copy of the message in the member's own tree.
    EXPECT_FALSE(exists(u"users/%1/threads/t/chats/c1"_s.arg(member)));
    // Without the owner the path is the member's own tree, where no such message exists.
    EXPECT_THROW(wait(ChatService::toggleLike(u"c1"_s, false, u"t"_s, member)), std::exception);
}

// A client sets a message's media only to a download URL this installation's storage serves; an
// outside address, a local service, a file of the disk, or a stored path with a made-up token is refused.
TEST_F(Marks, MediaFieldsTakeOnlyThisStoragesDownloadUrls) {
    // The file's bytes do not matter; only the download URL that storage hands back for it does.
    QTemporaryDir dir;
    QFile file(dir.filePath(u"p.png"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really a picture");
    file.close();
    // Uploading into the owner's folder gives a URL carrying this storage's token.
    const QString stored = wait(StorageService::uploadFile(dir.filePath(u"p.png"_s), u"users/%1/p.png"_s.arg(owner)));
    const plugins::cloud_firestore::DocumentReference ref =
        plugins::cloud_firestore::FirebaseFirestore::instance().doc(messagePath());
    struct Case {
        const char* name;
        QString url;
        bool allowed;
    };
    QString forged = stored;
    // The forged URL keeps the real path but replaces the token's value.
    forged.replace(QRegularExpression(u"token=[^&]+"_s), u"token=madeup"_s);
    const Case cases[] = {{"stored", stored, true},
                          {"outside", u"https://tracker.example/p.png"_s, false},
                          {"local_service", u"http://127.0.0.1:6379/p.png"_s, false},
                          {"file", u"file:///etc/passwd"_s, false},
                          {"made_up_token", forged, false}};
    // Each case writes the field directly through the document client, bypassing ChatService, so
    // the access rules alone decide.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap fields{{u"generatedImage"_s, c.url}};
        bool refused = false;
        try {
            wait(ref.update(fields));
        } catch (const std::exception&) {
            refused = true;
        }
        EXPECT_EQ(refused, !c.allowed);
        // After the first case stores its URL, a refused write leaves that earlier value, which
        // never equals the refused URL.
        EXPECT_EQ(message().value(u"generatedImage"_s).toString() == c.url, c.allowed);
    }
}

// ---- regeneration on the device -------------------------------------------------------------------------

class Regeneration : public Marks {
protected:
    // One visible state of the message, with the manual clock's time when it first appeared.
    struct Step {
        qint64 atMs;
        QString text;
        QString status;
    };
    // Runs the regeneration on the manual clock, 20 ms at a time, noting every change of the text or
    // the status together with the time it appeared.
    QList<Step> regenerate(const QString& prompt, std::exception_ptr* error = nullptr) {
        // On the manual clock, time moves only when advanced, so the service's delays become
        // exact, countable steps.
        kit::ScopedManualClock clock;
        bool done = false;
        std::exception_ptr failure;
        // `runner` must outlive the loop; the task only progresses while the event loop is spun.
        auto runner = track(ChatService::triggerVornixResponse(owner, u"t"_s, u"c1"_s, prompt), &done, &failure);
        QList<Step> steps;
        auto note = [&] {
            const QVariantMap m = message();
            const Step s{clock.nowMs(), m.value(u"text"_s).toString(), m.value(u"status"_s).toString()};
            // A state is appended only when the text or status differs from the last one, so a
            // write that changes nothing leaves no step.
            if (steps.isEmpty() || steps.last().text != s.text || steps.last().status != s.status) steps.append(s);
        };
        // Each turn spins until the task has ended or is waiting on a timer, records the state,
        // then moves 20 ms. Delays of 60, 80 and 100 ms are multiples of 20, so each word appears
        // exactly at its due time.
        while (!done) {
            EXPECT_TRUE(spinUntil([&] { return done || clock.pendingTimers() > 0; }));
            note();
            if (done) break;
            clock.advance(20);
        }
        note();
        // With an error pointer, the failure is handed back; without one, it is rethrown in the
        // test.
        if (error) *error = failure;
        else if (failure) std::rethrow_exception(failure);
        return steps;
    }
};

TEST_F(Regeneration, TextAnswerGrowsWordByWordOnTheClock) {
    // The old answer carries a like, a feedback comment, an image, speech and a counter of 2.
    // Regeneration must clear these and bump the counter.
    put(messagePath(), {{u"text"_s, u"Old"_s}, {u"likedBy"_s, QVariantList{owner}}, {u"feedbackComment"_s, u"x"_s},
                        {u"generatedImage"_s, u"https://old/p.png"_s}, {u"timesRegenerated"_s, 2},
                        {u"audioUrls"_s, QVariantMap{{u"en"_s, u"https://old/speech.wav"_s}}},
                        {u"createdAt"_s, at(1000)}});
    const QList<Step> steps = regenerate(u"Tell me a story about this"_s);  // "hi" in "this": the greeting
    const QString greeting = ChatService::getAfrocentricResponse(u"hello"_s);
    // The first step is the reset: empty text and streaming status at time 0, before any delay.
    ASSERT_GE(steps.size(), 3);
    EXPECT_EQ(steps.first().status, u"streaming"_s);
    EXPECT_EQ(steps.first().text, QString());
    EXPECT_EQ(steps.first().atMs, 0);
    // 21 words, one write each, 60/80/100 ms apart; "completed" follows the last word at once.
    const QList<Step> words = steps.mid(1);
    ASSERT_EQ(words.size(), 21);
    // The gaps are 60, 80 and 100 ms in turn, so the words land at 60, 140, 240, then 300, 380,
    // 480.
    const qint64 expected[] = {60, 140, 240, 300, 380, 480};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(words[i].atMs, expected[i]) << i;
    EXPECT_EQ(words[0].text, u"Aafiya!"_s);
    EXPECT_EQ(words[1].text, u"Aafiya! (Peace"_s);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(words[i].status, u"streaming"_s) << i;
    // 21 words in seven rounds of 60 + 80 + 100 = 240 ms give 7 × 240 = 1680 ms for the last word,
    // which already carries "completed".
    EXPECT_EQ(steps.last().atMs, 1680);
    EXPECT_EQ(steps.last().status, u"completed"_s);
    EXPECT_EQ(steps.last().text, greeting);

    const QVariantMap m = message();
    // The counter goes from 2 to 3.
    EXPECT_EQ(m.value(u"timesRegenerated"_s).toLongLong(), 3);
    // The old answer's speech goes with it, so read-aloud never plays the old answer.
    for (const char* gone : {"likedBy", "feedback", "feedbackComment", "generatedImage", "audioUrls"})
        EXPECT_FALSE(m.contains(QLatin1String(gone))) << gone;
    EXPECT_EQ(m.value(u"isImage"_s), QVariant(false));
}

struct MediaCase {
    // `waitMs` is the pause before the media write. `placeholder` is the text while the status is
    // generating. `mediaKey` is the field holding the URL. `media` is the stored object's path.
    // `textPrefix` is the text before the quoted prompt.
    const char* name;
    QString prompt;
    qint64 waitMs;
    QString placeholder;
    QString mediaKey;
    QString media;
    QString textPrefix;
};
void PrintTo(const MediaCase& c, std::ostream* os) { *os << c.name; }
class RegeneratedMedia : public Regeneration, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(RegeneratedMedia, PlaceholderThenMediaAfterThePause) {
    const MediaCase& c = GetParam();
    const QList<Step> steps = regenerate(c.prompt);
    // There are only two states: the placeholder, then the finished answer after the single pause.
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].status, u"generating"_s);
    EXPECT_EQ(steps[0].text, c.placeholder);
    EXPECT_EQ(steps[1].status, u"completed"_s);
    EXPECT_EQ(steps[1].atMs, c.waitMs);
    // For example, "Create video of the market" finishes as the video prefix followed by the
    // prompt in double quotes.
    EXPECT_EQ(steps[1].text, c.textPrefix + u'"' + c.prompt + u'"');
    const QVariantMap m = message();
    // The medium is the shipped one, served by the embedded storage (never an outside host), and
    // it loads from there.
    const auto stored = backend().storage().blobs().find(c.media);
    ASSERT_TRUE(stored) << c.media.toStdString();
    const QString url = m.value(c.mediaKey).toString();
    // The URL is the embedded storage's own URL for the shipped object, and "mediaUrl" repeats it.
    EXPECT_EQ(url, backend().storage().urlFor(*stored));
    EXPECT_EQ(m.value(u"mediaUrl"_s).toString(), url);
    QNetworkAccessManager network;
    // A real HTTP fetch proves the URL is served and not just well formed.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
    ASSERT_TRUE(spinUntil([&] { return reply->isFinished(); }));
    ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    const QByteArray bytes = reply->readAll();
    if (c.mediaKey == u"generatedImage"_s) {
        EXPECT_EQ(QImage::fromData(bytes).width(), 800);
    } else {
        EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), u"video/mp4"_s);
        EXPECT_EQ(bytes.mid(4, 4), QByteArray("ftyp"));   // an MP4 file
    }
    // Exactly one of the two flags is true, and it matches the field that holds the medium.
    EXPECT_EQ(m.value(u"isImage"_s), QVariant(c.mediaKey == u"generatedImage"_s));
    EXPECT_EQ(m.value(u"isVideo"_s), QVariant(c.mediaKey == u"generatedVideo"_s));
    // The message from Marks had no counter, so the first regeneration sets it to 1.
    EXPECT_EQ(m.value(u"timesRegenerated"_s).toLongLong(), 1);
    const QString event = c.mediaKey == u"generatedImage"_s ? u"generate_image"_s : u"generate_video"_s;
    EXPECT_TRUE(spinUntil([&] {
        for (const QVariantMap& e : backend().analytics().entries())
            if (e.value(u"name"_s) == event && e.value(u"params"_s).toMap().value(u"prompt"_s) == c.prompt) return true;
        return false;
    }));
}

const QString kPictureText = u"Here is your Afrocentric generated artwork: "_s;
const QString kPicturePlaceholder = u"Generating Afrocentric high-fidelity masterpiece..."_s;
// A prompt asking for both a picture and a video gets the picture, with its 4000 ms pause. The
// video case waits 5000 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegeneratedMedia,
    ::testing::Values(
        MediaCase{"WomanBeforeSunset", u"Draw a woman at sunset"_s, 4000, kPicturePlaceholder, u"generatedImage"_s,
                  regenerated_media::kWomanPicture, kPictureText},
        MediaCase{"PictureWinsOverVideo", u"generate image and video of the sea"_s, 4000, kPicturePlaceholder,
                  u"generatedImage"_s, regenerated_media::kGeneralPicture, kPictureText},
        MediaCase{"Video", u"Create video of the market"_s, 5000, u"Scribing African cinema presentation..."_s,
                  u"generatedVideo"_s, regenerated_media::kSampleVideo, u"Here is your premium cinema rendering: "_s}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer in a group carries the member who asked; only the thread's owner writes it again (the
// member's regeneration is refused: an answer is the assistant's, not the asker's, to rewrite).
TEST_F(Regeneration, TheOwnerRewritesAnAnswerAMemberAskedForAndTheMemberMayNot) {
    // The member is created first so that actAs can switch between the two existing accounts
    // afterwards.
    const QString member = newGuest();
    actAs(owner);
    put(u"users/%1/threads/t"_s.arg(owner), {{u"id"_s, u"t"_s}, {u"userId"_s, owner}, {u"title"_s, u"Group"_s},
                                           {u"members"_s, QVariantList{owner, member}}, {u"isGroup"_s, true}});
    // The answer records the member as its author. Regeneration must keep that author even when
    // the owner rewrites it.
    put(messagePath(), {{u"text"_s, u"An answer"_s}, {u"sender"_s, u"Vornix"_s}, {u"role"_s, u"Assistant"_s},
                        {u"authorId"_s, member}, {u"createdAt"_s, at(1000)}, {u"updatedAt"_s, at(1000)}});
    actAs(member);
    std::exception_ptr error;
    regenerate(u"Who are you?"_s, &error);
    // The member's attempt fails, and the old text is still there.
    EXPECT_TRUE(error);
    EXPECT_EQ(message().value(u"text"_s).toString(), u"An answer"_s);

    actAs(owner);
    const QList<Step> steps = regenerate(u"Who are you?"_s);
    // The finished text is the canned answer for the prompt's lowercase form without its question
    // mark.
    EXPECT_EQ(steps.last().text, ChatService::getAfrocentricResponse(u"who are you"_s));
    EXPECT_EQ(steps.last().status, u"completed"_s);
    EXPECT_EQ(message().value(u"authorId"_s).toString(), member);
    EXPECT_FALSE(exists(u"users/%1/threads/t/chats/c1"_s.arg(member)));
}

TEST_F(Regeneration, AStrangerIsRefusedAfterTheIgnoredReset) {
    newGuest();  // not a member of the owner's thread
    std::exception_ptr error;
    const QList<Step> steps = regenerate(u"hello"_s, &error);
    EXPECT_TRUE(error);
    // The refused stranger leaves the text and the missing counter as they were.
    EXPECT_EQ(message().value(u"text"_s).toString(), u"An answer"_s);
    EXPECT_FALSE(message().contains(u"timesRegenerated"_s));
}

// ---- projects ---------------------------------------------------------------------------------------------

TEST_F(Services, ProjectCreationMirrorsAndIndexes) {
    const QString uid = newGuest();
    // Both the title and the text are trimmed. The stored description and goals both take the
    // trimmed text.
    const QString id = wait(ProjectService::createProject(u"Ada"_s, QString(), u"  Learn Yoruba "_s, u"default"_s,
                                                          u"  Go Go "_s, uid));
    const QVariantMap p = doc(u"users/%1/projects/%2"_s.arg(uid, id));
    EXPECT_EQ(p.value(u"title"_s).toString(), u"Go Go"_s);
    EXPECT_EQ(p.value(u"description"_s).toString(), u"Learn Yoruba"_s);
    EXPECT_EQ(p.value(u"goals"_s).toString(), u"Learn Yoruba"_s);
    // Each distinct lowercased word of the title and text gives all its prefixes, deduplicated and
    // sorted. "Go Go" adds g and go once; "Learn" adds l through learn.
    EXPECT_EQ(p.value(u"keywords"_s).toStringList(),
              (QStringList{u"g"_s, u"go"_s, u"l"_s, u"le"_s, u"lea"_s, u"lear"_s, u"learn"_s, u"y"_s, u"yo"_s, u"yor"_s,
                           u"yoru"_s, u"yorub"_s, u"yoruba"_s}));
    EXPECT_EQ(p.value(u"authorName"_s).toString(), u"Ada"_s);
    EXPECT_EQ(p.value(u"isShared"_s), QVariant(false));
    EXPECT_EQ(p.value(u"members"_s).toList(), QVariantList());
    EXPECT_EQ(p.value(u"contextFiles"_s).toList(), QVariantList());
    EXPECT_EQ(p.value(u"instructions"_s).toString(), QString());
    EXPECT_EQ(p.value(u"memory"_s).toString(), QString());

    EXPECT_EQ(ProjectService::generateKeywords(u"Go Go"_s, QString(), QString()), (QStringList{u"g"_s, u"go"_s}));
    // The same word in several fields counts once: "ab" appears in all three but yields a and ab
    // once.
    EXPECT_EQ(ProjectService::generateKeywords(u"Ab"_s, u"ab c"_s, u"ab c"_s), (QStringList{u"a"_s, u"ab"_s, u"c"_s}));
}

TEST_F(Services, ProjectArgumentChecks) {
    const QString uid = newGuest();
    // kit::Error::current() reads the error of the exception being handled, so each call's message
    // text can be compared.
    auto textOf = [&](auto&& task) {
        try {
            wait(std::move(task));
        } catch (...) {
            return kit::Error::current().text();
        }
        return QString();
    };
    EXPECT_EQ(textOf(ProjectService::createProject(u"A"_s, {}, {}, u"default"_s, u"   "_s, uid)), u"Title is required"_s);
    // An empty uid is reported with the same text as a blank title.
    EXPECT_EQ(textOf(ProjectService::createProject(u"A"_s, {}, {}, u"default"_s, u"T"_s, QString())), u"Title is required"_s);
    EXPECT_EQ(textOf(ProjectService::updateProject({}, {}, u"default"_s, QString(), u"T"_s, uid)), u"Invalid arguments"_s);
    EXPECT_EQ(textOf(ProjectService::deleteProject(u"p"_s, QString())), u"Invalid arguments"_s);
    // The quiet ones: nothing written, no error.
    EXPECT_EQ(textOf(ProjectService::updateProjectMemory(u"m"_s, QString(), uid)), QString());
    EXPECT_EQ(textOf(ProjectService::addProjectContextFile({{u"name"_s, u"a"_s}}, u"p"_s, QString())), QString());
}

TEST_F(Services, ProjectEditsFilesMemoryAndDeletion) {
    const QString uid = newGuest();
    const QString id = wait(ProjectService::createProject(u"Ada"_s, u"About plants"_s, QString(), u"default"_s, u"Garden"_s, uid));
    const QString path = u"users/%1/projects/%2"_s.arg(uid, id);

    // Unlike creation, an update accepts an empty title.
    wait(ProjectService::updateProject(QString(), u"Grow food"_s, u"project_only"_s, id, QString(), uid));
    QVariantMap p = doc(path);
    EXPECT_EQ(p.value(u"title"_s).toString(), QString());  // allowed here; the editor checks it
    EXPECT_EQ(p.value(u"description"_s).toString(), u"Grow food"_s);
    EXPECT_EQ(p.value(u"goals"_s).toString(), u"Grow food"_s);
    EXPECT_EQ(p.value(u"memoryMode"_s).toString(), u"project_only"_s);
    // The keywords are rebuilt from the new text, so "food" sorts last among them.
    EXPECT_EQ(p.value(u"keywords"_s).toStringList().last(), u"food"_s);

    const QVariantMap a{{u"name"_s, u"a.pdf"_s}, {u"url"_s, u"https://x/a"_s}};
    const QVariantMap b{{u"name"_s, u"b.pdf"_s}, {u"url"_s, u"https://x/b"_s}};
    wait(ProjectService::addProjectContextFile(a, id, uid));
    wait(ProjectService::addProjectContextFile(b, id, uid));
    // Adding an entry equal to one already listed does not duplicate it.
    wait(ProjectService::addProjectContextFile(a, id, uid));
    EXPECT_EQ(doc(path).value(u"contextFiles"_s).toList(), (QVariantList{a, b}));
    wait(ProjectService::removeProjectContextFile({{u"name"_s, u"a.pdf"_s}}, id, uid));  // not equal: kept
    EXPECT_EQ(doc(path).value(u"contextFiles"_s).toList().size(), 2);
    // Only an entry equal in every key removes the stored one.
    wait(ProjectService::removeProjectContextFile(a, id, uid));
    EXPECT_EQ(doc(path).value(u"contextFiles"_s).toList(), QVariantList{b});

    wait(ProjectService::updateProjectMemory(u"  likes tomatoes \n"_s, id, uid));
    wait(ProjectService::updateProjectInstructions(u"\tBe brief "_s, id, uid));
    // Both the memory and the instructions are trimmed of blanks, tabs and newlines.
    EXPECT_EQ(doc(path).value(u"memory"_s).toString(), u"likes tomatoes"_s);
    EXPECT_EQ(doc(path).value(u"instructions"_s).toString(), u"Be brief"_s);

    // Deleting leaves the project's threads alone.
    putThread(uid, u"pt"_s, {{u"projectId"_s, id}, {u"projectTitle"_s, u"Garden"_s}});
    wait(ProjectService::deleteProject(id, uid));
    EXPECT_FALSE(exists(path));
    // Deleting the project leaves the thread's projectId pointing at the deleted project.
    EXPECT_EQ(doc(u"users/%1/threads/pt"_s.arg(uid)).value(u"projectId"_s).toString(), id);
}

// The stored copies of a project's files: removal deletes the entry's object unless another entry names
// it; deletion empties the project's folder (and nothing beside it) before the document goes.
class ProjectFiles : public Services {
protected:
    // Stores bytes at the path and answers the entry the workspace would write for it.
    QVariantMap stored(const QString& path) {
        // One byte is stored, so the entry's size is 1. Its name is the path's last segment.
        wait(StorageService::storage().ref(path).putData("x")->result());
        const QString url = wait(StorageService::storage().ref(path).getDownloadURL());
        return {{u"name"_s, path.section(u'/', -1)}, {u"size"_s, 1}, {u"format"_s, u"txt"_s}, {u"url"_s, url},
                {u"uploadedAt"_s, u"2026-04-13T10:00:00.000"_s}};
    }
    bool objectExists(const QString& path) { return backend().storage().blobs().find(path).has_value(); }
    // `folder` is the storage prefix the project's copies live under, taken from createProject's
    // id.
    QString uid, id, folder;
    void SetUp() override {
        Services::SetUp();
        uid = newGuest();
        id = wait(ProjectService::createProject(u"Ada"_s, {}, {}, u"default"_s, u"Garden"_s, uid));
        folder = ProjectService::projectFolder(uid, id);
    }
};

TEST_F(ProjectFiles, RemovalDeletesTheCopyUnlessStillNamed) {
    const QVariantMap a = stored(folder + u"/context/1_a.txt"_s);
    // The twin names the same stored object through the same URL, under another name.
    QVariantMap twin = a;   // a second entry for the same stored copy
    twin[u"name"_s] = u"again.txt"_s;
    const QVariantMap outside = stored(u"users/%1/uploads/x.txt"_s.arg(uid));
    // The project lists three entries, two of them sharing one object, and one pointing outside
    // the folder.
    for (const auto& e : {a, twin, outside}) wait(ProjectService::addProjectContextFile(e, id, uid));

    wait(ProjectService::removeProjectContextFile(twin, id, uid));
    // Removing the twin drops its entry, but the object is still named by `a`.
    EXPECT_TRUE(objectExists(folder + u"/context/1_a.txt"_s)) << "still named by the other entry";
    QVariantMap changed = a;   // what the screen showed before the entry changed elsewhere
    changed[u"size"_s] = 99;
    // The size differs, so no stored entry equals this one. The list keeps both remaining entries
    // and the object stays.
    wait(ProjectService::removeProjectContextFile(changed, id, uid));
    EXPECT_EQ(doc(u"users/%1/projects/%2"_s.arg(uid, id)).value(u"contextFiles"_s).toList().size(), 2);
    EXPECT_TRUE(objectExists(folder + u"/context/1_a.txt"_s)) << "a changed entry removes nothing";
    wait(ProjectService::removeProjectContextFile(a, id, uid));
    // The last entry naming the object is gone, so the object is deleted.
    EXPECT_FALSE(objectExists(folder + u"/context/1_a.txt"_s));
    // An entry naming an object outside the project's folder never deletes it.
    wait(ProjectService::removeProjectContextFile(outside, id, uid));
    EXPECT_TRUE(objectExists(u"users/%1/uploads/x.txt"_s.arg(uid)));
    EXPECT_EQ(doc(u"users/%1/projects/%2"_s.arg(uid, id)).value(u"contextFiles"_s).toList(), QVariantList());
}

TEST_F(ProjectFiles, DeletionEmptiesTheFolderFirst) {
    // The sibling's folder starts with the same characters as this one. It must survive, so
    // matching has to stop at the "/" boundary.
    const QString sibling = ProjectService::projectFolder(uid, id + u"x"_s);   // a longer id that starts alike
    for (const QString& p : {QString(folder + u"/context/1_a.txt"_s), QString(folder + u"/context/2_b.pdf"_s),
                            QString(folder + u"/other/c.bin"_s), QString(sibling + u"/context/1_keep.txt"_s)})
        stored(p);
    // This URL is captured before deletion so the 404 after it can be checked.
    const QString url = wait(StorageService::storage().ref(folder + u"/context/1_a.txt"_s).getDownloadURL());
    putThread(uid, u"pt"_s, {{u"projectId"_s, id}});

    // A storage failure leaves the project and every file in place.
    tap().refuse = [](const app_test::SentCall& c) { return c.method == u"delete"_s ? u"unavailable"_s : QString(); };
    EXPECT_THROW(wait(ProjectService::deleteProject(id, uid)), std::exception);
    // The failing file delete stopped the run before the document was removed.
    EXPECT_TRUE(exists(u"users/%1/projects/%2"_s.arg(uid, id)));
    EXPECT_TRUE(objectExists(folder + u"/context/1_a.txt"_s));

    tap().refuse = {};
    wait(ProjectService::deleteProject(id, uid));
    EXPECT_FALSE(exists(u"users/%1/projects/%2"_s.arg(uid, id)));
    // Every object under the folder is gone, the nested "other" directory included.
    EXPECT_TRUE(backend().storage().blobs().pathsUnder(folder + u"/"_s).isEmpty());
    EXPECT_TRUE(objectExists(sibling + u"/context/1_keep.txt"_s));
    EXPECT_EQ(testing_support::httpGet(url).status, 404) << "the copy is no longer downloadable";
    EXPECT_EQ(doc(u"users/%1/threads/pt"_s.arg(uid)).value(u"projectId"_s).toString(), id);
}

TEST_F(Services, ProjectLiveLists) {
    const QString uid = newGuest();
    put(u"users/%1/projects/old"_s.arg(uid), {{u"title"_s, u"Old"_s}, {u"createdAt"_s, at(1000)}});
    put(u"users/%1/projects/new"_s.arg(uid), {{u"title"_s, u"New"_s}, {u"goals"_s, u"Only goals"_s}, {u"createdAt"_s, at(2000)}});
    // Newest first by createdAt. A project without a description shows its goals instead.
    const QList<Project> projects = first(ProjectService::streamProjects(uid));
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(projects[0].id, u"new"_s);
    EXPECT_EQ(projects[0].description, u"Only goals"_s);
    EXPECT_EQ(projects[1].id, u"old"_s);

    std::optional<Project> seen;
    int snapshots = 0;
    kit::Subscription sub = ProjectService::streamProject(uid, u"later"_s).listen([&](const std::optional<Project>& p) {
        seen = p;
        ++snapshots;
    });
    // A project that does not exist yet still gives one snapshot holding no project.
    ASSERT_TRUE(spinUntil([&] { return snapshots == 1; }));
    EXPECT_FALSE(seen.has_value());
    put(u"users/%1/projects/later"_s.arg(uid), {{u"title"_s, u"Later"_s}});
    // The same subscription then sees the document once it is written.
    ASSERT_TRUE(spinUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->title, u"Later"_s);

    // There are 22 threads in project "new", p00 to p21.
    for (int i = 0; i < 22; ++i)
        putThread(uid, u"p%1"_s.arg(i, 2, 10, QChar(u'0')), {{u"projectId"_s, u"new"_s}, {u"createdAt"_s, at(1000 + i)}});
    // This thread is newer than all of them but belongs to another project, so it is left out.
    putThread(uid, u"elsewhere"_s, {{u"projectId"_s, u"old"_s}, {u"createdAt"_s, at(5000)}});
    const QList<Thread> threads = first(ProjectService::streamProjectThreads(uid, u"new"_s));
    ASSERT_EQ(threads.size(), ProjectService::kProjectThreadsLimit);
    EXPECT_EQ(threads.first().id, u"p21"_s);
    // p21 down to p02 is 20 threads, the limit; p00 and p01 fall out.
    EXPECT_EQ(threads.last().id, u"p02"_s);

    // A stored value of the wrong type makes the list report an error.
    put(u"users/%1/projects/bad"_s.arg(uid), {{u"title"_s, 42}, {u"createdAt"_s, at(3000)}});
    EXPECT_THROW(first(ProjectService::streamProjects(uid)), kit::ErrorException);

    // Without a user: one empty list, then the end.
    bool ended = false;
    std::optional<QList<Project>> none;
    // The listener has no error handler, and the third callback sees the stream end.
    kit::Subscription empty = ProjectService::streamProjects(QString()).listen([&](const QList<Project>& l) { none = l; }, {},
                                                                                [&] { ended = true; });
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
}

// ---- search ---------------------------------------------------------------------------------------------------

// Threads stored before titles had a word index are found by the start of their title.
TEST_F(Services, TitleSearchIsAPrefixRange) {
    const QString other = newGuest();
    const QString me = newGuest();
    // putThread writes no word index, so these threads can only be found through titleLowercase.
    putThread(me, u"a"_s, {{u"title"_s, u"trip to Lagos"_s}, {u"titleLowercase"_s, u"trip to lagos"_s}});
    putThread(me, u"b"_s, {{u"title"_s, u"Trips"_s}, {u"titleLowercase"_s, u"trips"_s}});
    putThread(me, u"c"_s, {{u"title"_s, u"My trip"_s}, {u"titleLowercase"_s, u"my trip"_s}});
    putThread(me, u"d"_s, {{u"title"_s, u"Trip secret"_s}, {u"titleLowercase"_s, u"trip secret"_s}, {u"isIncognito"_s, true}});
    putThread(other, u"e"_s, {{u"title"_s, u"Trip of theirs"_s}, {u"titleLowercase"_s, u"trip of theirs"_s}});

    auto titles = [](const QList<Thread>& threads) {
        QStringList out;
        for (const Thread& t : threads) out << t.title;
        return out;
    };
    // "Trip" matches the start of "trip to lagos" and "trips" whatever its capitals. "My trip" has
    // the word later and is missed. The incognito thread and the other user's thread are left out.
    EXPECT_EQ(titles(wait(SearchService::search(u"Trip"_s))), (QStringList{u"trip to Lagos"_s, u"Trips"_s}));
    // Not trimmed: a trailing blank only matches titles that go on with a blank.
    EXPECT_EQ(titles(wait(SearchService::search(u"trip "_s))), QStringList{u"trip to Lagos"_s});
    EXPECT_TRUE(wait(SearchService::search(u"zebra"_s)).isEmpty());

    // Recent threads are the three visible ones, a, b and c.
    const QList<Thread> recent = wait(SearchService::getRecentThreads());
    EXPECT_EQ(recent.size(), 3);
    for (const Thread& t : recent) EXPECT_NE(t.title, u"Trip secret"_s);
}

// Titles are found by the start of any of their words, through the word index their writers store;
// the groups the user joined in other people's trees are theirs too, on the search page and among
// the recent threads; nobody else's threads and no incognito ones are.
TEST_F(Services, SearchFindsWordStartsInOwnAndJoinedThreads) {
    const QString other = newGuest();
    // The group is created in the other user's tree and then renamed, which rewrites its title and
    // index.
    const QString group = wait(GroupChatService::createGroupChat(other));
    wait(ChatService::renameThread(other, group, u"Lagos food crawl"_s));
    wait(ChatService::createThread(other, u"Lagos nightlife"_s));   // not shared with anyone
    const QString me = newGuest();
    // Joining answers the group's id.
    EXPECT_EQ(wait(GroupChatService::join(group, other)), group);
    wait(ChatService::createThread(me, u"Plan a trip to Lagos"_s));
    wait(ChatService::createThread(me, u"Trips (2026)"_s));
    const QString renamed = wait(ChatService::createThread(me, u"Old notes"_s));
    wait(ChatService::renameThread(me, renamed, u"Tell me a story"_s));
    // The private chat is the one the last case searches for and must not find.
    wait(GroupChatService::createPrivateChat(me));

    struct Case {
        const char* name;
        QString query;
        QStringList titles;
    };
    const Case cases[] = {
        {"a_later_word", u"lagos"_s, {u"Lagos food crawl"_s, u"Plan a trip to Lagos"_s}},
        {"the_start_of_a_word", u"lag"_s, {u"Lagos food crawl"_s, u"Plan a trip to Lagos"_s}},
        {"capitals", u"LAGOS"_s, {u"Lagos food crawl"_s, u"Plan a trip to Lagos"_s}},
        {"several_words", u"trip to la"_s, {u"Plan a trip to Lagos"_s}},
        {"the_title_start", u"plan"_s, {u"Plan a trip to Lagos"_s}},
        {"after_punctuation", u"2026"_s, {u"Trips (2026)"_s}},
        {"inside_a_word", u"agos"_s, {}},
        {"a_renamed_title", u"story"_s, {u"Tell me a story"_s}},
        {"the_old_title", u"notes"_s, {}},
        {"a_joined_group", u"food"_s, {u"Lagos food crawl"_s}},
        {"someone_elses_thread", u"nightlife"_s, {}},
        {"an_incognito_chat", u"private"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList titles;
        // The queries are lowercased here before searching.
        for (const Thread& t : wait(SearchService::search(c.query.toLower()))) titles << t.title;
        EXPECT_EQ(titles, c.titles);
    }
    QStringList recent;
    for (const Thread& t : wait(SearchService::getRecentThreads())) recent << t.title;
    // The list is sorted, so only its members are compared, not the order the service returns.
    recent.sort();
    EXPECT_EQ(recent, (QStringList{u"Lagos food crawl"_s, u"Plan a trip to Lagos"_s, u"Tell me a story"_s, u"Trips (2026)"_s}));
}

TEST_F(Services, SearchWithoutAUserFails) {
    EXPECT_THROW(wait(SearchService::search(u"a"_s)), kit::ErrorException);
}

// ---- pictures -------------------------------------------------------------------------------------------------

TEST_F(Services, MyImagesNewestFirstUndatedLast) {
    const QString me = newGuest();
    // Both threads belong to me; the pictures are spread over them.
    putThread(me, u"t1"_s, {});
    putThread(me, u"t2"_s, {});
    auto picture = [&](const QString& thread, const QString& id, const QVariant& createdAt) {
        QVariantMap m{{u"authorId"_s, me}, {u"isImage"_s, true}, {u"text"_s, id}};
        // Without createdAt the field is left out, which makes the picture undated.
        if (createdAt.isValid()) m.insert(u"createdAt"_s, createdAt);
        put(u"users/%1/threads/%2/chats/%3"_s.arg(me, thread, id), m);
    };
    picture(u"t1"_s, u"undatedA"_s, {});
    picture(u"t1"_s, u"old"_s, at(1000));
    picture(u"t2"_s, u"new"_s, at(3000));
    picture(u"t2"_s, u"undatedB"_s, {});
    // This message is newer but not a picture, so it is left out.
    put(u"users/%1/threads/t1/chats/text"_s.arg(me), {{u"authorId"_s, me}, {u"isImage"_s, false}, {u"createdAt"_s, at(4000)}});

    const QList<Chat> images = wait(ImageService::getMyImages());
    QStringList order, threads;
    for (const Chat& c : images) {
        order << c.id.value_or(QString());
        threads << c.threadId.value_or(QString());
        // chatId carries the same value as id.
        EXPECT_EQ(c.chatId, c.id);
    }
    EXPECT_EQ(order.mid(0, 2), (QStringList{u"new"_s, u"old"_s}));
    // The undated pictures come after the dated ones in no fixed order, hence the set comparison.
    EXPECT_EQ(QSet<QString>(order.begin() + 2, order.end()), (QSet<QString>{u"undatedA"_s, u"undatedB"_s}));
    EXPECT_EQ(threads.mid(0, 2), (QStringList{u"t2"_s, u"t1"_s}));

    for (const Chat& c : images) EXPECT_EQ(c.threadOwnerId, me);

    // With 25 more dated pictures, the answer is capped at the limit.
    for (int i = 0; i < 25; ++i) picture(u"t1"_s, u"many%1"_s.arg(i), at(10000 + i));
    EXPECT_EQ(wait(ImageService::getMyImages()).size(), ImageService::kMyImagesLimit);
}

TEST_F(Services, MyImagesFromAnotherOwnersGroupNameThatOwner) {
    const QString owner = newGuest();
    const QString me = newGuest();
    putThread(owner, u"g"_s, {{u"isGroup"_s, true}, {u"members"_s, QVariantList{owner, me}}});
    put(u"users/%1/threads/g/chats/p"_s.arg(owner), {{u"authorId"_s, me}, {u"isImage"_s, true}, {u"createdAt"_s, at(5000)}});
    const QList<Chat> images = wait(ImageService::getMyImages());
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images.first().threadId, u"g"_s);
    EXPECT_EQ(images.first().threadOwnerId, owner);
}

TEST_F(Services, MyImagesNeverFail) {
    // With nobody signed in, the answer is an empty list instead of an error.
    EXPECT_TRUE(wait(ImageService::getMyImages()).isEmpty());  // nobody signed in
    const QString me = newGuest();
    // A picture message of the wrong shape makes the read fail: logged, empty list.
    put(u"users/%1/threads/t/chats/bad"_s.arg(me), {{u"authorId"_s, me}, {u"isImage"_s, true}, {u"status"_s, 3}});
    EXPECT_TRUE(wait(ImageService::getMyImages()).isEmpty());
}

TEST_F(Services, ImageStylesFromTheCatalogue) {
    newGuest();
    // The catalogue is a top-level collection whose name contains a space.
    store().commit(kAdmin, {Write::set(u"image styles/zz-test"_s, {{u"name"_s, u"Test"_s}, {u"key"_s, u"test"_s},
                                                                    {u"image"_s, u"https://x/test.png"_s}})});
    const QList<ImageStyle> styles = wait(ImageService::getImageStyles());
    ASSERT_FALSE(styles.isEmpty());
    // The new style is expected as the last entry, after any already in the catalogue.
    EXPECT_EQ(styles.last(), (ImageStyle{u"Test"_s, u"test"_s, u"https://x/test.png"_s}));
    // An entry without key and image makes the whole read throw, not just skip that entry.
    store().commit(kAdmin, {Write::set(u"image styles/zz-bad"_s, {{u"name"_s, u"Bad"_s}})});
    EXPECT_THROW(wait(ImageService::getImageStyles()), std::exception);
}

}  // namespace
