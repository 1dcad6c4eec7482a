/*
 * Tests the photos bridge, which saves pictures and videos into an album folder under the Pictures
 * location. The fixture registers the host plugin, checks that Pictures resolves under the
 * temporary folder, wipes it, and derives the album path from it. Parameterised cases pass hostile
 * names to saveImage and check that the saved file stays directly in the album as a visible,
 * readable name, with its exact bytes and nothing else created. Further tests cover name
 * collisions, missing extensions, refused content, video copies and access checks.
 */
#include "plugin_test_fixture.h"
#include "plugins/photos/client/photos.h"
#include "plugins/photos/host/photos_plugin.h"

#include "engine/method_channel.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using plugins::photos::Photos;
using vornix_test::run;

namespace {

// An 8×6 PNG of one colour. Encoding the same colour again gives the same bytes, which the
// collision test relies on when comparing.
QByteArray pngBytes(QColor color) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Answers an empty array when the file cannot be opened, so a missing file simply fails the
// comparison.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PhotosTest : public vornix_test::PluginFixture {
protected:
    void SetUp() override {
        plugins::photos::PhotosPlugin::registerWithRegistrar(
            registrar(QString::fromLatin1(plugins::photos::kRegistrarName)));
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // Checked before removeRecursively, so the wipe below can only ever touch a folder under
        // temp.
        ASSERT_TRUE(pictures.startsWith(QDir::tempPath())) << "tests must not write the real Pictures folder";
        QDir(pictures).removeRecursively();
        album = pictures + u"/Vornix"_s;
    }
    // Everything under the Pictures folder, relative to it.
    QStringList picturesTree() const {
        QStringList all;
        QDir root(pictures);
        for (const QFileInfo& info : root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            all << info.fileName();
            if (info.isDir())
                for (const QString& child : QDir(info.filePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                    all << info.fileName() + u'/' + child;
        }
        return all;
    }
    QString pictures;
    QString album;
};

struct HostileName {
    const char* label;
    QString name;
    // An empty expected name skips the exact-name check but keeps all the other rules.
    QString expected;  // the saved file's name; empty: only the rules are checked
    friend void PrintTo(const HostileName& c, std::ostream* os) { *os << c.label; }
};

class PhotosNames : public PhotosTest, public ::testing::WithParamInterface<HostileName> {};

TEST_P(PhotosNames, StayInsideTheAlbumAsAVisibleFile) {
    const QByteArray bytes = pngBytes(Qt::red);
    const QString saved = run(Photos::saveImage(bytes, GetParam().name));
    const QFileInfo info(saved);
    EXPECT_EQ(info.absolutePath(), QFileInfo(album).absoluteFilePath());
    EXPECT_FALSE(info.fileName().isEmpty());
    EXPECT_FALSE(info.fileName().startsWith(u'.')) << saved.toStdString();
    EXPECT_FALSE(info.fileName().contains(u".."_s)) << saved.toStdString();
    // No control characters below 0x20 may remain in the name.
    for (QChar c : info.fileName()) EXPECT_GE(c.unicode(), 0x20) << saved.toStdString();
    EXPECT_EQ(readAll(saved), bytes);
    if (!GetParam().expected.isEmpty()) {
        EXPECT_EQ(info.fileName(), GetParam().expected);
    }
    // Nothing else appeared anywhere under Pictures (and nothing outside it could have: the saved
    // file is the only new entry in the album).
    EXPECT_EQ(picturesTree(), QStringList({u"Vornix"_s, u"Vornix/"_s + info.fileName()}));
}

// The expected names show the rules. Path separators become underscores and ".." segments are
// dropped ("a/../../b.png" gives "a_b.png"). Runs of dots collapse ("chart..v2...png" gives
// "chart.v2.png"). Nothing usable gives "image.png". A 400-character stem is cut to 125
// characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhotosNames,
    ::testing::Values(HostileName{"ParentDir", u"../x.png"_s, u"x.png"_s},
                      HostileName{"DeepParent", u"../../../../tmp/x.png"_s, u"tmp_x.png"_s},
                      HostileName{"Absolute", u"/etc/x.png"_s, u"etc_x.png"_s},
                      HostileName{"InnerParent", u"a/../../b.png"_s, u"a_b.png"_s},
                      HostileName{"Backslashes", u"..\\..\\x.png"_s, u"x.png"_s},
                      HostileName{"DotDot", u".."_s, u"image.png"_s}, HostileName{"Dot", u"."_s, u"image.png"_s},
                      HostileName{"Empty", u""_s, u"image.png"_s}, HostileName{"Hidden", u".bashrc"_s, u"bashrc.png"_s},
                      HostileName{"DotsInside", u"chart..v2...png"_s, u"chart.v2.png"_s},
                      HostileName{"Controls", u"a\u0001b\nc\u202Egnp.png"_s, u"abcgnp.png"_s},
                      HostileName{"VeryLong", QString(400, u'ü') + u".png"_s, QString(125, u'ü') + u".png"_s}),
    [](const auto& info) { return std::string(info.param.label); });

// A taken name gets " (1)", then " (2)", before the extension. Each earlier file keeps its own
// content.
TEST_F(PhotosTest, SecondSaveOfTheSameNameKeepsBothFiles) {
    const QString first = run(Photos::saveImage(pngBytes(Qt::red), u"chart.png"_s));
    const QString second = run(Photos::saveImage(pngBytes(Qt::blue), u"chart.png"_s));
    const QString third = run(Photos::saveImage(pngBytes(Qt::green), u"chart.png"_s));
    EXPECT_EQ(QFileInfo(first).fileName(), u"chart.png"_s);
    EXPECT_EQ(QFileInfo(second).fileName(), u"chart (1).png"_s);
    EXPECT_EQ(QFileInfo(third).fileName(), u"chart (2).png"_s);
    EXPECT_EQ(readAll(first), pngBytes(Qt::red));
    EXPECT_EQ(readAll(second), pngBytes(Qt::blue));
    EXPECT_EQ(readAll(third), pngBytes(Qt::green));
}

// A name without an extension gets the one matching the picture's format, here ".png".
TEST_F(PhotosTest, NameWithoutExtensionGetsThePictureFormat) {
    EXPECT_EQ(QFileInfo(run(Photos::saveImage(pngBytes(Qt::red), u"poster"_s))).fileName(), u"poster.png"_s);
}

// Content that is not an image is refused with "invalid-image", and no file is left under the
// asked name.
TEST_F(PhotosTest, BytesThatAreNoPictureAreRefused) {
    try {
        run(Photos::saveImage(QByteArray("<html>not a picture</html>"), u"x.png"_s));
        FAIL() << "accepted";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, u"invalid-image"_s);
    }
    EXPECT_FALSE(QFileInfo::exists(album + u"/x.png"_s));
}

TEST_F(PhotosTest, VideoIsCopiedAndNeverReplaced) {
    QTemporaryDir downloads;
    const QString source = downloads.filePath(u"clip.mp4"_s);
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray content(3 * 1024 * 1024 + 17, 'v');  // more than one copy chunk
    f.write(content);
    f.close();

    const QString first = run(Photos::saveVideo(source));
    // "../clip.mp4" is cleaned to "clip.mp4", which is already taken. The second copy therefore
    // gets another path in the album instead of replacing the first.
    const QString second = run(Photos::saveVideo(source, u"../clip.mp4"_s));
    EXPECT_EQ(QFileInfo(first).fileName(), u"clip.mp4"_s);
    EXPECT_EQ(QFileInfo(second).absolutePath(), QFileInfo(album).absoluteFilePath());
    EXPECT_NE(first, second);
    EXPECT_EQ(readAll(first), content);
    EXPECT_EQ(readAll(second), content);
    // The source stays where it was: videos are copied, not moved.
    EXPECT_TRUE(QFileInfo::exists(source));

    try {
        // A source that does not exist is refused with "not-found".
        run(Photos::saveVideo(downloads.filePath(u"missing.mp4"_s)));
        FAIL() << "accepted";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, u"not-found"_s);
    }
}

TEST_F(PhotosTest, AccessIsGrantedForAWritableAlbum) {
    EXPECT_TRUE(run(Photos::checkAccess()));
    EXPECT_TRUE(run(Photos::requestAccess()));
    // Checking or requesting access leaves the album folder created.
    EXPECT_TRUE(QFileInfo(album).isDir());
}

}  // namespace
