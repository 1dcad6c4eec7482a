// The generator refuses data that would make a wrong table.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One set of changes to the copied locale data, the expected exit and, for failures, text the
// error output must contain; name labels the instance.
struct GeneratorCase {
    const char* name;
    // Changes to a copy of the real data (file name -> JSON object text, empty text removes the file).
    std::vector<std::pair<QString, QString>> files;
    bool succeeds;
    const char* fault;  // a part of the reported fault
    friend void PrintTo(const GeneratorCase& c, std::ostream* os) { *os << c.name; }
};

class Generator : public ::testing::TestWithParam<GeneratorCase> {};

TEST_P(Generator, StopsOnFaultyData) {
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    QDir().mkpath(data);
    // Every JSON table from the real data folder is copied, so each case starts from data the
    // generator accepts, as the RealData row checks.
    for (const QString& name : QDir(VORNIX_L10N_DATA).entryList({"*.json"})) {
        QFile::copy(QString(VORNIX_L10N_DATA) + "/" + name, data + "/" + name);
    }
    for (const auto& [name, text] : GetParam().files) {
        // A listed file is first removed, then rewritten unless its text is empty, so empty text
        // leaves the table deleted.
        QFile::remove(data + "/" + name);
        if (text.isEmpty()) continue;
        QFile f(data + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    QProcess p;
    // The locale list fixes which tables must exist: zu is listed, so removing app_zu.json fails,
    // and xx is not, so adding app_xx.json fails.
    p.start(VORNIX_PYTHON3, {VORNIX_GEN_L10N, "--data", data, "--out", dir.filePath("out"), "--locales",
                             "aa,am,ar,de,efi,en,en_CA,en_GB,en_US,es,fr,ha,hr,ht,hy,ig,it,ja,jam,kmb,ln,nl,om,pt,ru,sn,"
                             "so,sw,ti,tw,wo,yo,zh,zu"});
    // Waits up to 60 s; a zero exit code must match succeeds, and stderr is printed on any
    // mismatch.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode() == 0, GetParam().succeeds) << err.toStdString();
    if (!GetParam().succeeds) {
        EXPECT_TRUE(err.contains(QString::fromUtf8(GetParam().fault))) << err.toStdString();
    }
}

// A translation may reorder a message's placeholders, but each must appear exactly once and be one
// the message knows, texts must be non-empty and keys must exist in the source.
INSTANTIATE_TEST_SUITE_P(
    Data, Generator,
    ::testing::Values(
        GeneratorCase{"RealData", {}, true, ""},
        GeneratorCase{"TranslatedMessageReordersValues",
                      {{"app_de.json", R"({"@@locale":"de","end_session_confirm":"{location}: Sitzung von \"{device}\" beenden?"})"}},
                      true, ""},
        GeneratorCase{"UnknownKey", {{"app_fr.json", R"({"@@locale":"fr","no_such_key":"x"})"}}, false, "unknown key"},
        GeneratorCase{"ValueMissing", {{"app_fr.json", R"({"@@locale":"fr","step_count":"Étape /4"})"}}, false,
                      "appears 0 times"},
        GeneratorCase{"ValueTwice", {{"app_wo.json", R"({"@@locale":"wo","importing_provider":"{provider} {provider}"})"}},
                      false, "appears 2 times"},
        GeneratorCase{"UnknownValue", {{"app_es.json", R"({"@@locale":"es","to_prefix":"Para: {who}"})"}}, false,
                      "unknown value {who}"},
        GeneratorCase{"EmptyText", {{"app_it.json", R"({"@@locale":"it","cancel":""})"}}, false, "non-empty"},
        GeneratorCase{"TableMissing", {{"app_zu.json", ""}}, false, "app_zu.json: missing"},
        GeneratorCase{"ExtraTable", {{"app_xx.json", R"({"@@locale":"xx"})"}}, false, "not a supported locale"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
