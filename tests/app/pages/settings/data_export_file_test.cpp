// The export file: names from the backend never leave the Downloads folder nor replace a file there,
// the JSON is indented by two spaces, and a failed write leaves nothing behind.
#include "app/services/data_export_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct NameCase {
    const char* name;
    QVariant filename;   // invalid: no key
    const char* expected;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};
class ExportName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExportName, StaysOneSafeSegmentEndingInJson) {
    QVariantMap result{{u"payload"_s, QVariantMap{}}};
    if (GetParam().filename.isValid()) result.insert(u"filename"_s, GetParam().filename);
    const QString name = data_export::fileName(result, 1700000000123);
    EXPECT_EQ(name, QString::fromUtf8(GetParam().expected));
    EXPECT_FALSE(name.contains(u'/'));
    EXPECT_FALSE(name.startsWith(u'.'));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExportName,
    ::testing::Values(NameCase{"plain", u"vornix-export.json"_s, "vornix-export.json"},
                      NameCase{"climbsOut", u"../../.config/autostart/x.desktop"_s, "_.._.config_autostart_x.desktop.json"},
                      NameCase{"absolute", u"/etc/passwd"_s, "_etc_passwd.json"},
                      NameCase{"subfolder", u"a/b"_s, "a_b.json"},
                      NameCase{"dotDot", u".."_s, "vornix-data-export-1700000000123.json"},
                      NameCase{"empty", u""_s, "vornix-data-export-1700000000123.json"},
                      NameCase{"missing", QVariant(), "vornix-data-export-1700000000123.json"},
                      NameCase{"noJson", u"my data"_s, "my data.json"},
                      NameCase{"upperJson", u"DATA.JSON"_s, "DATA.JSON"},
                      NameCase{"bidiMarks", u"exp\u202Enosj.exe"_s, "exp_nosj.exe.json"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportWrite, AnExistingFileIsNeverReplaced) {
    QTemporaryDir dir;
    QFile old(dir.filePath(u"export.json"_s));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    const QString path = data_export::write("{}", u"export.json"_s, std::nullopt, QDir(dir.path()));
    EXPECT_EQ(QFileInfo(path).fileName(), u"export (1).json"_s);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("keep me"));
}

TEST(ExportWrite, ChosenPathGetsTheBytes) {
    QTemporaryDir dir;
    const QString chosen = dir.filePath(u"mine.json"_s);
    EXPECT_EQ(data_export::write("[1]", u"ignored.json"_s, chosen, QDir(dir.path())), chosen);
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[1]"));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"ignored.json"_s)));
}

TEST(ExportWrite, AFailedWriteLeavesNoFile) {
    QTemporaryDir dir;
    // A chosen path in a folder that does not exist: nothing is created on the way.
    EXPECT_THROW(data_export::write("{}", u"x.json"_s, dir.filePath(u"nowhere/x.json"_s), QDir(dir.path())),
                 std::runtime_error);
    EXPECT_FALSE(QFile::exists(dir.filePath(u"nowhere"_s)));
    // A Downloads folder that cannot be written to (not testable with rights that ignore permissions).
    const QString locked = dir.filePath(u"locked"_s);
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!QFileInfo(locked).isWritable()) {
        EXPECT_THROW(data_export::write("{}", u"x.json"_s, std::nullopt, QDir(locked)), std::runtime_error);
        EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(ExportEncode, PayloadIndentedByTwoSpacesElseTheWholeAnswer) {
    const QVariantMap payload{{u"threads"_s, QVariantList{QVariantMap{{u"title"_s, u"Line one\nline two \u00e9 \U0001F600"_s}}}}};
    const QByteArray bytes = data_export::encode(QVariantMap{{u"payload"_s, payload}, {u"filename"_s, u"x.json"_s}});
    EXPECT_EQ(bytes, QByteArray("{\n  \"threads\": [\n    {\n      \"title\": \"Line one\\nline two \xc3\xa9 \xf0\x9f\x98\x80\"\n"
                                "    }\n  ]\n}"));
    EXPECT_EQ(QJsonDocument::fromJson(bytes).toVariant().toMap(), payload);
    // No payload: the whole answer is saved.
    const QVariantMap whole{{u"ok"_s, true}};
    EXPECT_EQ(QJsonDocument::fromJson(data_export::encode(whole)).toVariant().toMap(), whole);
}

}  // namespace
