// The database service as the running application uses it: requests carry whoever is signed in
// through the sign-in service, and live listeners follow a sign-in or sign-out.
#include "plugins/auth/client/firebase_auth.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"
#include "tests/backend/support/backend_fixture.h"

#include "backend/auth/auth_service.h"

#include <optional>

using namespace Qt::StringLiterals;
using plugins::cloud_firestore::DocumentSnapshot;
using plugins::cloud_firestore::FirebaseFirestore;
using plugins::cloud_firestore::FirestoreException;
using plugins::cloud_firestore::ListenerRegistration;

namespace {

// Runs against the full backend fixture. The sign-in client is made once the backend is up,
// because it needs the App messenger, and is dropped before the backend shuts down.
class SignedInDatabase : public testing_support::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        auth = std::make_unique<plugins::auth::FirebaseAuth>(appMessenger());
    }
    void TearDown() override {
        auth.reset();
        BackendFixture::TearDown();
    }
    // Each anonymous sign-in replaces whoever was signed in, so the newest guest makes every later
    // request.
    QString newGuest() { return wait(auth->signInAnonymously()).user->uid; }
    // Signs back in as an existing account, through a custom token the backend mints for that uid.
    void actAs(const QString& uid) { wait(auth->signInWithCustomToken(backend().auth().createCustomToken(uid, 60000))); }
    static FirebaseFirestore& db() { return FirebaseFirestore::instance(); }
    template <typename T>
    QString failure(QCoro::Task<T> task) {
        try {
            wait(std::move(task));
        } catch (const FirestoreException& e) {
            return e.code;
        }
        return {};
    }
    std::unique_ptr<plugins::auth::FirebaseAuth> auth;
};

TEST_F(SignedInDatabase, RequestsCarryTheSignedInUser) {
    // Before any sign-in, requests carry no user, so even a write to an unclaimed profile path is
    // refused.
    EXPECT_EQ(failure(db().doc(u"users/nobody"_s).set({{u"name"_s, u"x"_s}})), u"permission-denied"_s) << "signed out";

    const QString alice = newGuest();
    wait(db().doc(u"users/"_s + alice).set({{u"name"_s, u"Alice"_s}, {u"email"_s, u"alice@example.org"_s}}));
    EXPECT_EQ(wait(db().doc(u"users/"_s + alice).get()).get(u"email"_s).toString(), u"alice@example.org"_s);

    const QString bob = newGuest();
    // The second guest is now signed in, so the first guest's project is out of reach, while the
    // first guest's profile can still be read in part.
    EXPECT_EQ(failure(db().doc(u"users/%1/projects/p"_s.arg(alice)).set({{u"title"_s, u"x"_s}})), u"permission-denied"_s);
    const DocumentSnapshot seen = wait(db().doc(u"users/"_s + alice).get());
    EXPECT_EQ(seen.get(u"name"_s).toString(), u"Alice"_s);
    EXPECT_FALSE(seen.data().contains(u"email"_s)) << "another user's profile shows name and picture only";
    wait(db().doc(u"users/"_s + bob).set({{u"name"_s, u"Bob"_s}}));
}

TEST_F(SignedInDatabase, ListenersFollowASignInAndEndAtASignOut) {
    const QString alice = newGuest();
    wait(db().doc(u"users/"_s + alice).set({{u"name"_s, u"Alice"_s}, {u"email"_s, u"alice@example.org"_s}}));
    wait(db().doc(u"users/%1/threads/t1"_s.arg(alice)).set({{u"userId"_s, alice}, {u"members"_s, QVariantList{alice}}}));

    QList<DocumentSnapshot> profile;
    ListenerRegistration profileListener = db().doc(u"users/"_s + alice).snapshots([&](const DocumentSnapshot& s) { profile.append(s); });
    std::optional<QString> threadError;
    int threadSnapshots = 0;
    ListenerRegistration threadListener = db().doc(u"users/%1/threads/t1"_s.arg(alice))
                                              .snapshots([&](const DocumentSnapshot&) { ++threadSnapshots; },
                                                         [&](const FirestoreException& e) { threadError = e.code; });
    int catalogueSnapshots = 0;
    ListenerRegistration catalogueListener = db().doc(u"languages/yo"_s).snapshots([&](const DocumentSnapshot&) { ++catalogueSnapshots; });
    // All three listeners deliver a first snapshot while the first guest is signed in, and the
    // profile snapshot includes the email.
    ASSERT_TRUE(spinUntil([&] { return profile.size() == 1 && threadSnapshots == 1 && catalogueSnapshots == 1; }));
    EXPECT_TRUE(profile[0].data().contains(u"email"_s));

    // Someone else signs in on this device: the profile narrows to what others see, the private
    // thread is refused.
    newGuest();
    // The sign-in change reaches listeners that are still running, without re-creating them. The
    // profile gets a second, narrowed snapshot; the thread listener receives permission-denied and
    // stops.
    ASSERT_TRUE(spinUntil([&] { return profile.size() == 2 && threadError.has_value(); }));
    EXPECT_FALSE(profile[1].data().contains(u"email"_s));
    EXPECT_EQ(profile[1].get(u"name"_s).toString(), u"Alice"_s);
    EXPECT_EQ(*threadError, u"permission-denied"_s);
    EXPECT_FALSE(threadListener.isActive());

    EXPECT_EQ(catalogueSnapshots, 1) << "what everybody sees brings no new snapshot";

    // Alice again: her full profile comes back.
    actAs(alice);
    // Signing back in as the first guest brings a third profile snapshot, with the email again.
    ASSERT_TRUE(spinUntil([&] { return profile.size() == 3; }));
    EXPECT_TRUE(profile[2].data().contains(u"email"_s));
    wait(auth->signOut());
    // After sign-out the profile listener is refused and stops. The catalogue, readable by
    // everyone, keeps its single snapshot and stays active.
    ASSERT_TRUE(spinUntil([&] { return !profileListener.isActive(); })) << "signed out, the profile is refused";
    EXPECT_EQ(catalogueSnapshots, 1);
    EXPECT_TRUE(catalogueListener.isActive());
}

}  // namespace
