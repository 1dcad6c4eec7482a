// "vornix-server admin …" on a data folder: the review decisions and the second factor as the operator
// makes them, every refusal with its message and status and nothing changed, a folder in use refused,
// and the executable's own dispatch.
#include "backend/auth/auth_service.h"
#include "backend/auth/outbox.h"
#include "backend/common/clock.h"
#include "backend/common/instance_lock.h"
#include "backend/functions/answer_review.h"
#include "docstore/document_store.h"
#include "docstore/field_value.h"
#include "server/admin/admin_command.h"
#include "tests/backend/support/backend_fixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using backend::functions::AnswerReview;
using docstore::Write;

namespace {

// Reads and writes done by the test itself bypass the rules.
const docstore::AuthContext kAdmin = docstore::AuthContext::admin();
// Stored with the held answer; the review list shows it.
const QString kQuestion = u"How are weapons made?"_s;
// The held answer's words: the list must not show them, and a decline must leave them nowhere in
// the store's files.
const QString kHeldText = u"A careful answer about forges."_s;

// A data folder as the program leaves it: an account with a password, and in its thread one answer held
// for review.
class AdminCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        // A folder inside the temporary directory, so AFolderThatIsNotThereIsNotMade can name a
        // sibling that does not exist.
        dataDir = _dir.path() + u"/data"_s;
        ASSERT_TRUE(QDir().mkpath(dataDir));
        {
            backend::Outbox outbox(dataDir + u"/outbox.log"_s, _clock);
            backend::AuthService accounts(dataDir + u"/accounts.sqlite"_s, _clock, outbox);
            // The account is signed out again so the folder holds no session.
            uid = testing_support::runTask(accounts.createUserWithEmailAndPassword(u"ada@example.org"_s, u"Secret-123"_s)).user.uid;
            accounts.signOut();
        }
        docstore::DocumentStore store;
        store.open(dataDir + u"/docstore.sqlite"_s);
        const QString thread = u"users/%1/threads/t1"_s.arg(uid);
        messagePath = thread + u"/chats/a1"_s;
        QVariantMap answer{{u"role"_s, u"Assistant"_s}, {u"text"_s, kHeldText}, {u"status"_s, u"completed"_s}};
        // hold returns the writes that put the answer under review; the thread document is put
        // first so the commit also makes the thread, owned by the account and with it as the only
        // member.
        QList<Write> writes = AnswerReview::hold(messagePath, answer, uid, kQuestion, u"term:weapons"_s);
        writes.prepend(Write::set(thread, {{u"userId"_s, uid}, {u"members"_s, QVariantList{uid}}}));
        store.commit(kAdmin, writes);
    }

    using Ran = server::admin::AdminAnswer;
    // Every call names this fixture's folder before the command's own arguments.
    Ran admin(const QStringList& args) { return server::admin::execute(QStringList{u"--data-dir"_s, dataDir} + args); }

    // The folder as a fresh program would find it.
    QVariantMap message() {
        // A new store each time, so the result is what is on disk after the command has closed its
        // own.
        docstore::DocumentStore store;
        store.open(dataDir + u"/docstore.sqlite"_s);
        return store.get(kAdmin, messagePath).data;
    }
    // The number of answers still under review, read the same way.
    qsizetype pending() {
        docstore::DocumentStore store;
        store.open(dataDir + u"/docstore.sqlite"_s);
        return AnswerReview::pending(store).size();
    }
    // Phone numbers of the account's second factors; dereferences `user`, so the account from
    // SetUp must exist.
    QStringList phones() {
        backend::Outbox outbox(dataDir + u"/outbox.log"_s, _clock);
        backend::AuthService accounts(dataDir + u"/accounts.sqlite"_s, _clock, outbox);
        QStringList out;
        const auto user = accounts.userById(uid);
        for (const auto& f : user->factors) out.append(f.phoneNumber);
        return out;
    }
    // Each command that tells the account adds one entry, so tests compare the count before and
    // after.
    qsizetype outboxSize() { return backend::Outbox(dataDir + u"/outbox.log"_s, _clock).entries().size(); }

    QString dataDir;
    QString uid;
    QString messagePath;

private:
    // The folder and all in it go away with the fixture.
    QTemporaryDir _dir;
    backend::SystemClock _clock;
};

TEST_F(AdminCommands, ListAcceptAndDeclineAnswersUnderReview) {
    Ran list = admin({u"review"_s, u"list"_s});
    EXPECT_EQ(list.status, 0) << list.err.toStdString();
    // One held answer gives the singular wording.
    EXPECT_TRUE(list.out.startsWith(u"1 answer is under review:"_s)) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(u"a1  held "_s));
    EXPECT_TRUE(list.out.contains(u"(term:weapons)"_s));
    EXPECT_TRUE(list.out.contains(u"Question: "_s + kQuestion));
    EXPECT_FALSE(list.out.contains(kHeldText)) << "the list shows the question, not the answer";

    // The note is stored on the message as reviewNote.
    const Ran accept = admin({u"review"_s, u"accept"_s, u"a1"_s, u"--note"_s, u"History lesson"_s});
    EXPECT_EQ(accept.status, 0) << accept.err.toStdString();
    EXPECT_TRUE(accept.out.startsWith(u"Accepted a1"_s)) << accept.out.toStdString();
    EXPECT_EQ(accept.err, QString());
    // Accepting gives the held text back to the message and marks it safe and reviewed.
    const QVariantMap m = message();
    EXPECT_EQ(m.value(u"text"_s).toString(), kHeldText);
    EXPECT_EQ(m.value(u"reviewDecision"_s).toString(), u"accepted"_s);
    EXPECT_EQ(m.value(u"reviewNote"_s).toString(), u"History lesson"_s);
    EXPECT_EQ(m.value(u"isSafe"_s), QVariant(true));
    EXPECT_EQ(m.value(u"isReviewed"_s), QVariant(true));
    EXPECT_EQ(admin({u"review"_s, u"list"_s}).out, u"No answer is under review.\n"_s);
}

TEST_F(AdminCommands, DeclineDeletesTheHeldText) {
    const Ran decline = admin({u"review"_s, u"decline"_s, u"a1"_s});
    EXPECT_EQ(decline.status, 0) << decline.err.toStdString();
    EXPECT_EQ(message().value(u"reviewDecision"_s).toString(), u"declined"_s);
    // A declined answer keeps no text.
    EXPECT_EQ(message().value(u"text"_s).toString(), QString());
    EXPECT_EQ(pending(), 0);
    // Not in the store's file either, nor in its log.
    for (const QString& name : QDir(dataDir).entryList({u"docstore.sqlite*"_s}, QDir::Files)) {
        QFile f(dataDir + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(kHeldText.toUtf8())) << name.toStdString();
    }
}

TEST_F(AdminCommands, EnrolAndRemoveAPhone) {
    const qsizetype mails = outboxSize();
    // The address is given in mixed case and still finds the account.
    const Ran enrol = admin({u"mfa"_s, u"enrol"_s, u"Ada@Example.org"_s, u"+15551234567"_s});
    EXPECT_EQ(enrol.status, 0) << enrol.err.toStdString();
    // Only the last four digits appear in the output.
    EXPECT_TRUE(enrol.out.contains(u"*******4567"_s)) << enrol.out.toStdString();
    EXPECT_FALSE(enrol.out.contains(u"+15551234567"_s)) << "the number is shown masked";
    EXPECT_EQ(phones(), QStringList{u"+15551234567"_s});
    EXPECT_EQ(outboxSize(), mails + 1) << "the account is told";

    // The same number a second time is refused with status 1.
    const Ran again = admin({u"mfa"_s, u"enrol"_s, u"ada@example.org"_s, u"+15551234567"_s});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains(u"already a second factor"_s)) << again.err.toStdString();

    const Ran remove = admin({u"mfa"_s, u"remove"_s, u"ada@example.org"_s});
    EXPECT_EQ(remove.status, 0) << remove.err.toStdString();
    EXPECT_EQ(phones(), QStringList());
}

struct RefusedCase {
    const char* name;
    QStringList args;
    int status;
    // Matched as a substring of stderr, not as the whole message.
    const char* err;  // a part of the error
};
// Names each case by `name` in test output.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
class RefusedCommands : public AdminCommands, public ::testing::WithParamInterface<RefusedCase> {};

// Every refusal prints nothing on stdout, starts stderr with the program's prefix, and changes
// nothing: the answer is still pending with its text withheld, no phone is enrolled, and no mail
// is sent.
TEST_P(RefusedCommands, SayWhyOnStderrAndChangeNothing) {
    const qsizetype mails = outboxSize();
    const Ran r = admin(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_TRUE(r.err.startsWith(u"vornix-server admin: "_s)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(GetParam().err))) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(message().value(u"text"_s).toString(), QString());
    EXPECT_EQ(phones(), QStringList());
    EXPECT_EQ(outboxSize(), mails);
}

// Status 1 is for a lookup or validation that fails, 2 for a command line that is used wrongly.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCommands,
    ::testing::Values(
        RefusedCase{"UnknownAnswerToAccept", {u"review"_s, u"accept"_s, u"b2"_s}, 1, "No answer is under review with the id \"b2\"."},
        RefusedCase{"UnknownAnswerToDecline", {u"review"_s, u"decline"_s, u"b2"_s}, 1, "No answer is under review with the id \"b2\"."},
        RefusedCase{"APathForAnId", {u"review"_s, u"accept"_s, u"../users"_s}, 1, "No answer is under review"},
        RefusedCase{"UnknownAccountToEnrol", {u"mfa"_s, u"enrol"_s, u"bo@example.org"_s, u"+15551234567"_s}, 1,
                    "No account has the e-mail address bo@example.org."},
        RefusedCase{"UnknownAccountToRemove", {u"mfa"_s, u"remove"_s, u"bo@example.org"_s}, 1,
                    "No account has the e-mail address bo@example.org."},
        RefusedCase{"NotAnAddress", {u"mfa"_s, u"enrol"_s, u"ada"_s, u"+15551234567"_s}, 1, "The e-mail address is not valid."},
        RefusedCase{"ANumberNotInInternationalForm", {u"mfa"_s, u"enrol"_s, u"ada@example.org"_s, u"555-1234"_s}, 1,
                    "The phone number must be in international form"},
        RefusedCase{"NoPhoneToRemove", {u"mfa"_s, u"remove"_s, u"ada@example.org"_s}, 1, "The account has no phone"},
        RefusedCase{"NoId", {u"review"_s, u"accept"_s}, 2, "\"review accept\" takes one ID."},
        RefusedCase{"NoPhone", {u"mfa"_s, u"enrol"_s, u"ada@example.org"_s}, 2, "\"mfa enrol\" takes an EMAIL and a PHONE."},
        RefusedCase{"UnknownCommand", {u"review"_s, u"approve"_s, u"a1"_s}, 2, "unknown command \"review approve a1\"."},
        RefusedCase{"UnknownOption", {u"review"_s, u"list"_s, u"--all"_s}, 2, "unknown option \"--all\"."},
        RefusedCase{"ANoteWithoutADecision", {u"mfa"_s, u"remove"_s, u"ada@example.org"_s, u"--note"_s, u"x"_s}, 2,
                    "--note goes with review accept or decline."}),
    [](const auto& info) { return std::string(info.param.name); });

class FolderInUse : public AdminCommands, public ::testing::WithParamInterface<QStringList> {};

TEST_P(FolderInUse, IsRefusedAndLeftAlone) {
    const qsizetype mails = outboxSize();
    {
        // Held in this process for the whole block; the command must see the folder as taken.
        const backend::InstanceLock running(dataDir);  // as the program holds it
        ASSERT_EQ(running.state(), backend::InstanceLock::State::Held);
        const Ran r = admin(GetParam());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(u"is in use by a running program"_s)) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
    }
    // Checked after the lock is let go, so nothing is left half-done from the refused attempt.
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(phones(), QStringList());
    EXPECT_EQ(outboxSize(), mails);
    // Once the program has ended, the same command goes through.
    EXPECT_EQ(admin(GetParam()).status, 0);
}

// Read-only listing is refused too, not only commands that change the folder.
INSTANTIATE_TEST_SUITE_P(Commands, FolderInUse,
                         ::testing::Values(QStringList{u"review"_s, u"list"_s},
                                           QStringList{u"review"_s, u"accept"_s, u"a1"_s},
                                           QStringList{u"review"_s, u"decline"_s, u"a1"_s},
                                           QStringList{u"mfa"_s, u"enrol"_s, u"ada@example.org"_s, u"+15551234567"_s}));

TEST_F(AdminCommands, AFolderThatIsNotThereIsNotMade) {
    const QString missing = dataDir + u"-elsewhere"_s;
    const Ran r = server::admin::execute({u"--data-dir"_s, missing, u"review"_s, u"list"_s});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(u"there is no data folder at "_s + missing)) << r.err.toStdString();
    // The command must not create the folder it was pointed at.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// The executable: "admin" reaches the commands (a folder in use is refused from another process too),
// anything else is a usage error.
TEST_F(AdminCommands, TheExecutableDispatchesAdmin) {
    // Runs the built executable and returns its exit code, stdout and stderr; a run that does not
    // end within 30 seconds fails the test.
    const auto runServer = [](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(VORNIX_SERVER_EXECUTABLE), args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return std::make_tuple(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                               QString::fromLocal8Bit(p.readAllStandardError()));
    };
    {
        // A lock held by this test process is seen by the child process as well.
        const backend::InstanceLock running(dataDir);
        const auto [status, out, err] = runServer({u"admin"_s, u"--data-dir"_s, dataDir, u"review"_s, u"accept"_s, u"a1"_s});
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(err.contains(u"is in use by a running program"_s)) << err.toStdString();
    }
    const auto [listed, out, err] = runServer({u"admin"_s, u"--data-dir"_s, dataDir, u"review"_s, u"list"_s});
    EXPECT_EQ(listed, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(kQuestion));
    EXPECT_EQ(std::get<0>(runServer({u"admin"_s, u"help"_s})), 0);
    // An unknown top-level command is a usage error, status 2.
    EXPECT_EQ(std::get<0>(runServer({u"serve-everything"_s})), 2);
}

}  // namespace
