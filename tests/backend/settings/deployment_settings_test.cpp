// Deployment settings: defaults, owner-only file rights, strict reading, and keys kept out of every
// answer and log line.
#include "backend/common/service_error.h"
#include "backend/settings/deployment_settings.h"
#include "plugins/firebase_core/client/firebase_core_client.h"
#include "tests/backend/support/backend_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using backend::DeploymentSettings;

namespace {

// Returns only the permission bits, for example 0600 for owner read and write. If stat fails it
// returns -1, which matches no expected mode.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

// The file is written and closed before its permissions change. The ASSERT inside this void helper
// returns only from the helper, not from the test.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions perms) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    f.setPermissions(perms);
}

// Owner read and write plus read for group and others; load must narrow this to 0600.
constexpr auto kWide = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
// Placed in settings files so tests can search error messages, answers and log lines for it.
const QByteArray kSecret = "AIza-very-secret-test-key-0123456789";

// Collects every log line written while it lives.
class LogCapture {
public:
    // Clears the shared list first, so lines from an earlier capture do not count. The handler
    // captures nothing, so it converts to a plain function pointer; that is why the lines live in
    // a static list.
    LogCapture() {
        lines().clear();
        _previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
            lines().append(msg);
        });
    }
    // Puts back whatever handler was installed before this capture.
    ~LogCapture() { qInstallMessageHandler(_previous); }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }

private:
    QtMessageHandler _previous;
};

TEST(DeploymentSettingsFile, AbsentFileGivesDefaultsAndAnOwnerOnlyTemplate) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.json"_s);
    const DeploymentSettings s = DeploymentSettings::load(path);
    EXPECT_EQ(s.backend, u"embedded"_s);
    EXPECT_FALSE(s.hasGeminiKey());
    EXPECT_FALSE(QFile::exists(path));  // reading writes nothing
    ASSERT_TRUE(DeploymentSettings::writeTemplate(path));
    ASSERT_TRUE(QFile::exists(path));
    // The template is written owner-only from the start.
    EXPECT_EQ(modeOf(path), 0600);
    // The template loads back and gives the same projectId as the defaults.
    EXPECT_EQ(DeploymentSettings::load(path).firebase.projectId, s.firebase.projectId);
}

TEST(DeploymentSettingsFile, ReadsValuesAndNarrowsAWideFileToOwnerOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.json"_s);
    writeFile(path, R"({"firebase": {"projectId": "p1", "apiKey": "k"}, "gemini": {"apiKey": "g", "chatModel": "m", "imageModel": "im"}})",
              kWide);
    const DeploymentSettings s = DeploymentSettings::load(path);
    EXPECT_EQ(s.firebase.projectId, u"p1"_s);
    EXPECT_EQ(s.geminiApiKey, u"g"_s);
    EXPECT_EQ(s.chatModel, u"m"_s);
    EXPECT_EQ(s.imageModel, u"im"_s);
    EXPECT_EQ(s.suggestionsModel, DeploymentSettings::defaults().suggestionsModel);  // absent key: default
    EXPECT_EQ(s.reviewTerms, QStringList()) << "no review terms unless the operator lists some";
    // load itself narrowed the wide file written above to owner-only.
    EXPECT_EQ(modeOf(path), 0600);
    writeFile(path, R"({"review": {"terms": ["weapons", "  ", " home remedy "]}})", QFile::ReadOwner | QFile::WriteOwner);
    // Terms are trimmed and blank ones dropped: ["weapons", "  ", " home remedy "] becomes
    // ["weapons", "home remedy"].
    EXPECT_EQ(DeploymentSettings::load(path).reviewTerms, (QStringList{u"weapons"_s, u"home remedy"_s}));
}

struct BadFile {
    const char* name;
    QByteArray content;
};
class MalformedSettings : public ::testing::TestWithParam<BadFile> {};

TEST_P(MalformedSettings, AreRefusedWithoutRepeatingTheirValues) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"settings.json"_s);
    writeFile(path, GetParam().content, QFile::ReadOwner | QFile::WriteOwner);
    try {
        DeploymentSettings::load(path);
        FAIL() << "accepted";
    } catch (const backend::ServiceError& e) {
        EXPECT_EQ(e.code, u"invalid-argument"_s);
        // The message may describe the problem but must not echo the key that sat in the file.
        EXPECT_FALSE(e.message.contains(QString::fromLatin1(kSecret)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedSettings,
    ::testing::Values(BadFile{"NotJson", "{\"gemini\": {\"apiKey\": \"" + kSecret + "\""},
                      BadFile{"NotAnObject", "[\"" + kSecret + "\"]"},
                      BadFile{"KeyOfWrongType", "{\"gemini\": {\"apiKey\": 42}, \"x\": \"" + kSecret + "\"}"},
                      BadFile{"SectionOfWrongType", "{\"gemini\": \"" + kSecret + "\"}"},
                      BadFile{"UnknownBackend", "{\"backend\": \"" + kSecret + "\"}"},
                      BadFile{"ReviewTermsNotAList", "{\"review\": {\"terms\": \"weapons\"}}"},
                      BadFile{"AReviewTermNotAText", "{\"review\": {\"terms\": [\"weapons\", 7]}}"}),
    [](const auto& info) { return std::string(info.param.name); });

class FirebaseSetUp : public testing_support::BackendFixture {
protected:
    // Writes into the running backend's config folder, owner-only, so load accepts it without
    // narrowing.
    void writeSettings(const QJsonObject& root) {
        writeFile(backend().paths().config(u"settings.json"_s), QJsonDocument(root).toJson(),
                  QFile::ReadOwner | QFile::WriteOwner);
    }
};

TEST_F(FirebaseSetUp, InitializeAppAnswersPublicOptionsAndNeverAKey) {
    writeSettings({{u"firebase"_s, QJsonObject{{u"apiKey"_s, QString::fromLatin1(kSecret)}, {u"projectId"_s, u"p9"_s}}},
                   {u"gemini"_s, QJsonObject{{u"apiKey"_s, QString::fromLatin1(kSecret)}}}});
    LogCapture log;
    const auto app = wait(plugins::firebase_core::Firebase::initializeApp());
    EXPECT_EQ(app.name, u"[DEFAULT]"_s);
    EXPECT_EQ(app.options.value(u"projectId"_s).toString(), u"p9"_s);
    // The key must be missing both as an option and anywhere in the serialized options.
    EXPECT_FALSE(app.options.contains(u"apiKey"_s));
    const QByteArray everything = QJsonDocument(QJsonObject::fromVariantMap(app.options)).toJson();
    EXPECT_FALSE(everything.contains(kSecret));
    // The gemini key is still loaded for the backend's own use, just never handed out.
    EXPECT_TRUE(backend().settings().hasGeminiKey());
    for (const QString& line : LogCapture::lines()) EXPECT_FALSE(line.contains(QString::fromLatin1(kSecret))) << line.toStdString();
}

TEST_F(FirebaseSetUp, InitializeAppAnswersTheContactLinksSetOrEmpty) {
    writeSettings({{u"links"_s, QJsonObject{{u"supportEmail"_s, u"help@example.org"_s}, {u"communityLink"_s, u"https://chat.example.org/v"_s}}}});
    const auto app = wait(plugins::firebase_core::Firebase::initializeApp());
    EXPECT_EQ(app.options.value(u"supportEmail"_s).toString(), u"help@example.org"_s);
    EXPECT_EQ(app.options.value(u"communityLink"_s).toString(), u"https://chat.example.org/v"_s);
    // Links not set in the file come back as empty strings.
    EXPECT_EQ(app.options.value(u"webSite"_s).toString(), QString());
    EXPECT_EQ(app.options.value(u"makerSite"_s).toString(), QString());
}

TEST_F(FirebaseSetUp, InitializeAppReportsBadSettingsAndForeignBackends) {
    writeSettings({{u"backend"_s, u"firebase"_s}});
    // A backend other than the embedded one answers unavailable; a file that is not JSON answers
    // invalid-argument.
    EXPECT_EQ(errorOf(plugins::firebase_core::Firebase::initializeApp()), u"unavailable"_s);
    writeFile(backend().paths().config(u"settings.json"_s), "{oops", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(errorOf(plugins::firebase_core::Firebase::initializeApp()), u"invalid-argument"_s);
}

// A fresh machine starts on the defaults without writing anything; the template the owner fills in is
// written later, off the UI thread, and never over a file that appeared in between.
struct TemplateCase {
    const char* name;
    QByteArray writtenMeanwhile;  // empty: nothing
};
class FreshMachine : public FirebaseSetUp, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(FreshMachine, StartsOnTheEmbeddedBackendAndWritesTheTemplateLater) {
    QList<std::pair<qint64, std::function<void()>>> later;
    // Captures scheduled work instead of running it, so the test decides when the template gets
    // written. restart makes the new option take effect.
    options.laterSchedule = [&](qint64 ms, std::function<void()> fn) { later.append({ms, std::move(fn)}); };
    restart();
    const QString path = backend().paths().config(u"settings.json"_s);
    const auto app = wait(plugins::firebase_core::Firebase::initializeApp());
    EXPECT_EQ(app.options.value(u"backend"_s).toString(), u"embedded"_s);
    EXPECT_FALSE(QFile::exists(path));
    // A second read must not plan a second template.
    wait(plugins::firebase_core::Firebase::initializeApp());  // read again: still one template planned
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later[0].first, backend::Backend::kSettingsTemplateDelayMs);

    const QByteArray meanwhile = GetParam().writtenMeanwhile;
    // Simulates the owner writing a file between scheduling and the delayed run.
    if (!meanwhile.isEmpty()) writeFile(path, meanwhile, QFile::ReadOwner | QFile::WriteOwner);
    later[0].second();
    // The template is written off the UI thread, so the test waits for that write to finish before
    // checking.
    backend().waitForSettingsTemplate();
    EXPECT_EQ(modeOf(path), 0600);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A file that appeared meanwhile is kept byte for byte; otherwise the defaults' JSON is
    // written.
    EXPECT_EQ(file.readAll(), meanwhile.isEmpty() ? DeploymentSettings::defaults().toJson() : meanwhile);
    EXPECT_EQ(QDir(backend().paths().configDir).entryList(QDir::Files | QDir::Hidden), QStringList{u"settings.json"_s})
        << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Cases, FreshMachine,
                         ::testing::Values(TemplateCase{"NothingThere", {}},
                                           TemplateCase{"WrittenMeanwhile", R"({"notebook": {"host": "nb.example.org"}})"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
