// The export file: names from the backend never leave the Downloads folder nor replace a file there,
// the JSON is indented by two spaces, and a failed write leaves nothing behind.
#include "app/services/data_export_file.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

struct NameCase {
    const char* name;
    // An invalid QVariant keeps the key out of the result entirely, which is a different case from
    // an empty string.
    QVariant filename;   // invalid: no key
    const char* expected;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};
class ExportName : public ::testing::TestWithParam<NameCase> {};

// Whatever filename the backend sends, the result is one path segment. It has no slash, never
// starts with a dot, and ends in .json.
TEST_P(ExportName, StaysOneSafeSegmentEndingInJson) {
    QVariantMap result{{u"payload"_s, QVariantMap{}}};
    if (GetParam().filename.isValid()) result.insert(u"filename"_s, GetParam().filename);
    // The second argument is the millisecond time used to build the fallback name.
    const QString name = data_export::fileName(result, 1700000000123);
    EXPECT_EQ(name, QString::fromUtf8(GetParam().expected));
    EXPECT_FALSE(name.contains(u'/'));
    EXPECT_FALSE(name.startsWith(u'.'));
}

// Traced cases: every slash becomes an underscore, so "../../x" cannot climb out and "/etc/passwd"
// loses its root. ".." alone, an empty name and a missing key all fall back to the name stamped
// with the time. ".json" is appended when missing, and an existing ending in any case is kept. The
// right-to-left control mark becomes an underscore, so the shown name cannot disguise its real
// ending.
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

// An existing file with the same name makes the writer pick "export (1).json", and the old file
// keeps its bytes.
TEST(ExportWrite, AnExistingFileIsNeverReplaced) {
    QTemporaryDir dir;
    QFile old(dir.filePath(u"export.json"_s));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("keep me");
    old.close();
    // std::nullopt means no path was chosen, so the suggested name is placed in the given folder.
    const QString path = data_export::write("{}", u"export.json"_s, std::nullopt, QDir(dir.path()));
    EXPECT_EQ(QFileInfo(path).fileName(), u"export (1).json"_s);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("keep me"));
}

TEST(ExportWrite, ChosenPathGetsTheBytes) {
    QTemporaryDir dir;
    const QString chosen = dir.filePath(u"mine.json"_s);
    // A chosen path takes precedence over the suggested name, and write returns that path.
    EXPECT_EQ(data_export::write("[1]", u"ignored.json"_s, chosen, QDir(dir.path())), chosen);
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[1]"));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"ignored.json"_s)));
}

// The export holds the whole account: its file is the owner's alone, whatever the umask allows and
// whatever mode a file it replaces had.
struct ModeCase {
    const char* name;
    bool chosen;       // the user picked the path in the save dialog
    bool replacing;    // a world-readable file already stands there
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};
class ExportMode : public ::testing::TestWithParam<ModeCase> {};

// Under umask 022 a new file would get mode 0644, and the replaced file is 0644 too. Expecting
// 0600 in all four cases means write must set the mode itself.
TEST_P(ExportMode, IsReadableByTheOwnerOnly) {
    // Restored right after write, so the process umask does not leak into other tests.
    const mode_t previous = ::umask(022);
    QTemporaryDir dir;
    const QString target = dir.filePath(u"export.json"_s);
    if (GetParam().replacing) {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Leaves the old file readable by group and others, mode 0644.
        ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    const std::optional<QString> chosen = GetParam().chosen ? std::optional<QString>(target) : std::nullopt;
    const QString written = data_export::write("{\"a\": 1}", u"export.json"_s, chosen, QDir(dir.path()));
    ::umask(previous);
    struct stat st {};
    // Checks the path write returned. Beside an older export that is the new "export (1).json",
    // not the old file.
    ASSERT_EQ(::stat(QFile::encodeName(written).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << written.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, ExportMode,
                         ::testing::Values(ModeCase{"ChosenNewFile", true, false}, ModeCase{"ChosenReplacingAFile", true, true},
                                           ModeCase{"DownloadsFolder", false, false},
                                           ModeCase{"DownloadsBesideAnOlderExport", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExportWrite, AFailedWriteLeavesNoFile) {
    QTemporaryDir dir;
    // A chosen path in a folder that does not exist: nothing is created on the way.
    EXPECT_THROW(data_export::write("{}", u"x.json"_s, dir.filePath(u"nowhere/x.json"_s), QDir(dir.path())),
                 std::runtime_error);
    // The failed write must not create the missing folder on its way.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"nowhere"_s)));
    // A Downloads folder that cannot be written to (not testable with rights that ignore permissions).
    const QString locked = dir.filePath(u"locked"_s);
    ASSERT_TRUE(QDir().mkpath(locked));
    // Read and search only, with no write right.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!QFileInfo(locked).isWritable()) {
        EXPECT_THROW(data_export::write("{}", u"x.json"_s, std::nullopt, QDir(locked)), std::runtime_error);
        // Checks that no partial or temporary file is left behind, hidden ones included.
        EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // Restores the write right so QTemporaryDir can remove the folder.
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
    // Without a payload key, the whole map is encoded.
    EXPECT_EQ(QJsonDocument::fromJson(data_export::encode(whole)).toVariant().toMap(), whole);
}

// Qt's own indented form with every line's indentation halved: what the export file has always held.
QByteArray qtTwoSpaceForm(const QVariant& content) {
    // Reference encoder. QJsonDocument holds only an object or an array, so a scalar is wrapped in
    // a one-element array and its compact form is taken with the brackets stripped. For example,
    // 42 becomes "[42]" and then "42".
    const QJsonValue value = QJsonValue::fromVariant(content);
    if (!value.isObject() && !value.isArray())
        return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    // Qt indents each level by four spaces; halving the leading spaces of every line gives two per
    // level.
    const QByteArray four = value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented)
                                             : QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    // chopped(1) drops the trailing newline of Qt's indented output, so the reference ends without
    // one, as encode does.
    QByteArrayList lines = four.chopped(1).split('\n');
    for (QByteArray& line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ') ++spaces;
        // Example: a line indented by 8 spaces loses 4 and keeps 4.
        line.remove(0, spaces / 2);
    }
    return lines.join('\n');
}

// Compares encode with the reference over awkward content: control characters, lone surrogates,
// noncharacters, 64-bit limits, NaN, infinity, minus zero, invalid and null values, dates, byte
// arrays, hashes, key order, a top-level list, empty containers and bare scalars.
TEST(ExportEncode, ByteForByteWhatQtsIndentedFormHalvedGives) {
    QString controls;
    // All 32 control characters, U+0000 to U+001F.
    for (char16_t c = 0; c < 0x20; ++c) controls += QChar(c);
    const QVariantMap nested{{u"empty map"_s, QVariantMap{}},
                             {u"empty list"_s, QVariantList{}},
                             {u"list of empties"_s, QVariantList{QVariantMap{}, QVariantList{}, QVariant()}},
                             {u"names"_s, QStringList{u"Ada"_s, u"Bea \"B\""_s}}};
    struct Case {
        const char* name;
        QVariant content;
    };
    const Case cases[] = {
        {"strings", QVariantMap{{u"controls"_s, controls},
                                {u"marks"_s, u"\"quoted\" back\\slash / slash \u007f del"_s},
                                {u"scripts"_s, u"\u00e9 \u00df \u4e2d\u6587 \u0639\u0631\u0628\u064a \U0001F600 \U0001F44D\U0001F3FD"_s},
                                {u"loneHigh"_s, QString(QString(QChar(0xD83D)) + u"x"_s)},
                                {u"loneLow"_s, QString(u"x"_s + QChar(0xDE00))},
                                {u"highAtEnd"_s, QString(u"x"_s + QChar(0xD83D))},
                                {u"nonCharacters"_s, u"\uFFFE\uFFFF\uFEFF"_s},
                                {u"nullString"_s, QString()}}},
        {"numbers", QVariantMap{{u"zero"_s, 0}, {u"negative"_s, -1}, {u"big"_s, qint64(9007199254740993)},
                                {u"max"_s, std::numeric_limits<qint64>::max()},
                                {u"umax"_s, std::numeric_limits<quint64>::max()}, {u"uint"_s, 4000000000u},
                                {u"half"_s, 1.5}, {u"tenth"_s, 0.1}, {u"whole"_s, 3.0}, {u"huge"_s, 1e21},
                                {u"tiny"_s, 1e-7}, {u"minusZero"_s, -0.0}, {u"float"_s, 0.25f},
                                {u"nan"_s, std::nan("")}, {u"inf"_s, std::numeric_limits<double>::infinity()}}},
        {"others", QVariantMap{{u"yes"_s, true}, {u"no"_s, false}, {u"invalid"_s, QVariant()},
                               {u"null"_s, QVariant::fromValue(nullptr)}, {u"nested"_s, nested},
                               {u"time"_s, QDateTime(QDate(2026, 4, 3), QTime(21, 5), Qt::UTC)},
                               {u"bytes"_s, QByteArray("raw")}, {u"hash"_s, QVariantHash{{u"b"_s, 1}, {u"a"_s, 2}}}}},
        {"keyOrder", QVariantMap{{u"Z"_s, 1}, {u"a"_s, 2}, {u"\u00e9"_s, 3}, {u"\U0001F600"_s, 4}, {u"\uFFFF"_s, 5},
                                 {u""_s, 6}, {u"a b"_s, 7}}},
        {"topLevelList", QVariantList{1, u"two"_s, QVariantList{QVariantList{}}, nested}},
        {"emptyMap", QVariantMap{}},
        {"emptyList", QVariantList{}},
        {"bareString", u"just text \U0001F600"_s},
        {"bareNumber", 42},
        {"bareNull", QVariant()},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = data_export::encode(QVariantMap{{u"payload"_s, c.content}});
        EXPECT_EQ(bytes, qtTwoSpaceForm(c.content)) << c.name;
        // And it reads back as what Qt makes of the content.
        if (c.content.typeId() == QMetaType::QVariantMap) {
            EXPECT_EQ(QJsonDocument::fromJson(bytes).object().toVariantMap(),
                      QJsonValue::fromVariant(c.content).toObject().toVariantMap())
                << c.name;
        }
    }
}

}  // namespace
