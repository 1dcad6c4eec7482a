// Reading an import file: a ZIP archive gives its conversations file from memory, never more than the
// backend's limit once unpacked, and never an entry that is a link or whose name climbs out.
#include "app/services/data_import_file.h"
#include "tests/app/pages/settings/zip_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using settings_test::makeZip;
using settings_test::ZipEntry;

namespace {

// The payload several cases share: a one-conversation JSON array, compared byte for byte with the
// text that read returns.
const QByteArray kConversations = R"([{"title": "Kilimanjaro", "messages": [{"role": "user", "content": "How tall?"}]}])";

// One archive case: the entries handed to makeZip, then either the entry expected to be taken with
// its text, or, when fileName is nullptr, a fragment that the thrown message must contain.
struct ZipCase {
    const char* name;
    QList<ZipEntry> entries;
    const char* fileName;     // the entry taken, or nullptr when the archive is refused
    QByteArray text;          // what it holds
    const char* error;        // part of the refusal
    // gtest prints a failing case by its name instead of dumping its entries' bytes.
    friend void PrintTo(const ZipCase& c, std::ostream* os) { *os << c.name; }
};
class ZipImport : public ::testing::TestWithParam<ZipCase> {};

// Each case writes a fresh export.zip into its own temporary directory and reads it back by path,
// as the app does.
TEST_P(ZipImport, TakesTheConversationsFileOrRefuses) {
    QTemporaryDir dir;
    QFile file(dir.filePath(u"export.zip"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(makeZip(GetParam().entries));
    file.close();
    if (GetParam().fileName) {
        const data_import::Content content = data_import::read(file.fileName());
        // Only the entry's base name is kept: "export/conversations.json" gives
        // "conversations.json", and "notes/chat.TXT" gives "chat.TXT".
        EXPECT_EQ(content.filename, QString::fromUtf8(GetParam().fileName));
        EXPECT_EQ(content.text.toUtf8(), GetParam().text);
    } else {
        // A refusal must come as std::runtime_error; if read returns normally the case fails, and
        // the message must hold the case's error fragment.
        try {
            data_import::read(file.fileName());
            ADD_FAILURE() << "the archive was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(GetParam().error), std::string::npos) << e.what();
        }
    }
}

// Exactly kMaxBytes spaces, used as both content and expected text, so the limit itself is
// accepted while kMaxBytes + 1 is refused.
const QByteArray kEightMb(data_import::kMaxBytes, ' ');

// The four entries named with "..", a leading "/" or a link give the same "no conversations file"
// as an archive with no candidate, so such entries are not counted as candidates. Two candidates
// are refused rather than one being chosen, and an upper-case ".TXT" extension is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Archives, ZipImport,
    ::testing::Values(
        ZipCase{"providerExport",
                {{u"chat.html"_s, "<html></html>", {}},
                 {u"user.json"_s, R"({"id": "u"})", {}},
                 {u"export/conversations.json"_s, kConversations, {}},
                 {u"images/a.png"_s, QByteArray(2000, 'x'), {}}},
                "conversations.json", kConversations, nullptr},
        ZipCase{"onlyText", {{u"notes/chat.TXT"_s, "User: hi\nAssistant: hello\n", {}}}, "chat.TXT",
                "User: hi\nAssistant: hello\n", nullptr},
        ZipCase{"exactlyTheLimit", {{u"conversations.json"_s, kEightMb, {}}}, "conversations.json", kEightMb, nullptr},
        ZipCase{"unpacksPastTheLimit", {{u"conversations.json"_s, QByteArray(data_import::kMaxBytes + 1, ' '), {}}},
                nullptr, {}, "larger than 8 MB"},
        ZipCase{"twoCandidates", {{u"a.json"_s, "[]", {}}, {u"b.txt"_s, "x", {}}}, nullptr, {}, "no conversations file"},
        ZipCase{"noneAtAll", {{u"photo.png"_s, "png", {}}}, nullptr, {}, "no conversations file"},
        ZipCase{"climbsOut", {{u"../conversations.json"_s, kConversations, {}}}, nullptr, {}, "no conversations file"},
        ZipCase{"climbsOutOfAFolder", {{u"a/../../conversations.json"_s, kConversations, {}}}, nullptr, {},
                "no conversations file"},
        ZipCase{"absolute", {{u"/tmp/conversations.json"_s, kConversations, {}}}, nullptr, {}, "no conversations file"},
        ZipCase{"link", {{u"conversations.json"_s, {}, "/etc/passwd"}}, nullptr, {}, "no conversations file"},
        // A link beside the real file: the file is taken, the link never followed.
        ZipCase{"linkBesideFile",
                {{u"x/conversations.json"_s, {}, "/etc/passwd"}, {u"conversations.json"_s, kConversations, {}}},
                "conversations.json", kConversations, nullptr}));

// Each damaged input must throw rather than return empty content.
TEST(ZipImportFile, ADamagedArchiveIsRefused) {
    // A valid archive, whose first half serves as the truncated case.
    const QByteArray whole = makeZip({{u"conversations.json"_s, kConversations, {}}});
    struct Case {
        const char* name;
        QString file;
        QByteArray bytes;
    };
    // A .zip name holding plain text, and a zero-byte .zip, are refused rather than read as text.
    const Case cases[] = {{"truncated", u"export.zip"_s, whole.left(whole.size() / 2)},
                          {"notAZipAtAll", u"export.zip"_s, "User: hi"},
                          {"empty", u"export.zip"_s, {}},
                          // Known by its signature though named as text.
                          {"signatureOnly", u"export.txt"_s, QByteArray("PK\x03\x04", 4) + QByteArray(40, '\x01')}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        QFile file(dir.filePath(c.file));
        // Truncate matters because the first three cases reuse export.zip, and a shorter write
        // would otherwise leave the previous case's tail behind.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        EXPECT_THROW(data_import::read(file.fileName()), std::runtime_error) << c.name;
    }
}

// A plain text file is returned under its own name, with its bytes as the text.
TEST(ZipImportFile, PlainFilesKeepTheirNameAndTheLimit) {
    QTemporaryDir dir;
    QFile file(dir.filePath(u"chat.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("User: hi\n");
    file.close();
    const data_import::Content content = data_import::read(file.fileName());
    EXPECT_EQ(content.filename, u"chat.txt"_s);
    EXPECT_EQ(content.text, u"User: hi\n"_s);
    // WriteOnly on a QFile truncates, so the same file now holds kMaxBytes + 1 bytes: plain files
    // have the same limit, and one byte over it is refused.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(data_import::kMaxBytes + 1, 'x'));
    file.close();
    EXPECT_THROW(data_import::read(file.fileName()), std::runtime_error);
}

}  // namespace
