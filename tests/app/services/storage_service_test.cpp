// Saving generated pictures and videos: into the album through the real Photos bridge, and into the
// Downloads folder when the album refuses, with names from outside made safe.
#include "plugin_test_fixture.h"
#include "plugins/photos/host/photos_plugin.h"
#include "plugins/photos/protocol.h"
#include "services/storage_service.h"

#include <QBuffer>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QDirIterator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using vornix_test::run;

namespace {

// Builds a real 4×4 PNG in memory, so the bytes served over HTTP can be compared byte for byte
// with the saved file.
QByteArray pngBytes() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives an empty array when the file cannot be opened, so a missing file fails an equality check
// instead of throwing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class StorageServiceTest : public vornix_test::PluginFixture {
protected:
    // Registers the Photos plugin so saves go through the real bridge, then empties the standard
    // folders. The assertion comes first so that nothing is removed unless Pictures lies under the
    // temporary folder.
    void SetUp() override {
        plugins::photos::PhotosPlugin::registerWithRegistrar(
            registrar(QString::fromLatin1(plugins::photos::kRegistrarName)));
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        ASSERT_TRUE(pictures.startsWith(QDir::tempPath()));
        // Both calls run because an earlier breakAlbum may have left a plain file where a folder
        // should be, and removeRecursively does not delete a plain file.
        for (const QString& dir : {pictures, downloads, documents}) {
            QDir(dir).removeRecursively();
            QFile::remove(dir);
        }
        // Only Downloads is recreated. Pictures and Documents start absent, so album creation and
        // the Documents fallback both begin from nothing.
        QDir().mkpath(downloads);

        // /png serves the fixture's picture, /text a non-image and /empty a zero-byte body with an
        // image type. An unrouted path such as /missing gets the server's not-found answer.
        server.route(u"/png"_s, [this] { return QHttpServerResponse("image/png", png); });
        server.route(u"/text"_s, [] { return QHttpServerResponse("text/plain", QByteArray("not a picture")); });
        server.route(u"/empty"_s, [] { return QHttpServerResponse("image/png", QByteArray()); });
        // The hook runs before the body is returned, so it can look at temporary storage while the
        // service's download is still open.
        server.route(u"/video"_s, [this] {
            if (duringVideo) duringVideo();
            return QHttpServerResponse("video/mp4", video);
        });
        // Listening without a port takes a free one, and 0 means listening failed.
        const quint16 port = server.listen(QHostAddress::LocalHost);
        ASSERT_NE(port, 0);
        base = u"http://127.0.0.1:%1"_s.arg(port);
    }

    // The album cannot be created: a plain file stands where the Pictures folder would be.
    void breakAlbum() {
        // Opening for writing creates an empty file at the Pictures path, so no album folder can
        // be made there.
        QFile blocker(pictures);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    // Returns files only, sorted by name, so the expected lists are written in a fixed order.
    QStringList entries(const QString& dir) const { return QDir(dir).entryList(QDir::Files, QDir::Name); }

    QHttpServer server;
    QString base, pictures, downloads, documents;
    QByteArray png = pngBytes();
    QByteArray video = QByteArray(300000, 'v');
    // Empty unless a test sets it, and the /video route checks for that before calling.
    std::function<void()> duringVideo;   // runs while a video download is under way
};

// Shows the extension rule. "sunset" gets ".png", "photo.jpeg" still gets ".png" appended, and
// "kept.jpg" is kept as it is.
TEST_F(StorageServiceTest, PictureGoesIntoTheAlbum) {
    run(StorageService::saveImage(u"sunset"_s, base + u"/png"_s));
    run(StorageService::saveImage(u"photo.jpeg"_s, base + u"/png"_s));
    run(StorageService::saveImage(u"kept.jpg"_s, base + u"/png"_s));
    EXPECT_EQ(entries(pictures + u"/Vornix"_s),
              (QStringList{u"kept.jpg"_s, u"photo.jpeg.png"_s, u"sunset.png"_s}));
    EXPECT_EQ(readAll(pictures + u"/Vornix/sunset.png"_s), png);
    EXPECT_TRUE(entries(downloads).isEmpty());
}

// The outside name loses its path separators and comes out as "_.._.bashrc", so it stays inside
// Downloads. The second identical save gets " (1)" before the extension rather than replacing the
// first.
TEST_F(StorageServiceTest, RefusedPictureFallsBackToDownloadsSafelyAndWithoutReplacing) {
    breakAlbum();
    run(StorageService::saveImage(u"../../.bashrc"_s, base + u"/png"_s));
    run(StorageService::saveImage(u"../../.bashrc"_s, base + u"/png"_s));
    EXPECT_EQ(entries(downloads), (QStringList{u"_.._.bashrc (1).png"_s, u"_.._.bashrc.png"_s}));
    EXPECT_EQ(readAll(downloads + u"/_.._.bashrc.png"_s), png);
}

// With the album blocked and Downloads gone, the save lands in Documents, and the slash in "a/b"
// becomes an underscore.
TEST_F(StorageServiceTest, NoDownloadsFolderMeansDocuments) {
    breakAlbum();
    QDir(downloads).removeRecursively();
    run(StorageService::saveImage(u"a/b"_s, base + u"/png"_s));
    EXPECT_EQ(entries(documents), QStringList{u"a_b.png"_s});
}

// Covers three failures. A zero-byte body gives the quoted message, a not-found answer throws, and
// a file address throws. None of them may leave anything in Downloads.
TEST_F(StorageServiceTest, DownloadFailures) {
    try {
        run(StorageService::saveImage(u"x"_s, base + u"/empty"_s));
        FAIL() << "an empty download must fail";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Failed to download image data");
    }
    EXPECT_ANY_THROW(run(StorageService::saveImage(u"x"_s, base + u"/missing"_s)));
    // Only web addresses are fetched, never a local file.
    EXPECT_ANY_THROW(run(StorageService::saveImage(u"x"_s, u"file:///etc/hostname"_s)));
    EXPECT_TRUE(entries(downloads).isEmpty());
}

TEST_F(StorageServiceTest, VideoIntoTheAlbumOrDownloads) {
    run(StorageService::saveVideo(u"clip"_s, base + u"/video"_s));
    EXPECT_EQ(readAll(pictures + u"/Vornix/clip.mp4"_s), video);

    // The album folder is removed first so that breakAlbum can open a file at that path, which an
    // existing directory would block.
    QDir(pictures).removeRecursively();
    breakAlbum();
    // "clip.mp4" already has the extension and keeps it. The repeat becomes "clip (1).mp4", with
    // the counter placed before the extension.
    run(StorageService::saveVideo(u"clip.mp4"_s, base + u"/video"_s));
    run(StorageService::saveVideo(u"clip.mp4"_s, base + u"/video"_s));
    EXPECT_EQ(entries(downloads), (QStringList{u"clip (1).mp4"_s, u"clip.mp4"_s}));
    EXPECT_EQ(readAll(downloads + u"/clip (1).mp4"_s), video);
    // The temporary download is gone once the video is saved.
    EXPECT_FALSE(QFile::exists(QStandardPaths::writableLocation(QStandardPaths::TempLocation) + u"/clip.mp4"_s));
}

// The video is downloaded into a folder of its own that only the owner can enter, under a random name,
// never as a predictable name in the shared temporary folder; nothing of it stays there afterwards.
TEST_F(StorageServiceTest, VideoIsDownloadedIntoAPrivateFolder) {
    // TMPDIR is pointed at a fresh folder, so the only entries there are the ones this save makes.
    // It is restored right after the save.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QByteArray previousTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    QStringList inTemp;   // each file under the temporary folder, with the mode of the folder holding it
    duringVideo = [&] {
        // Walks hidden files and subfolders too. Each entry is recorded as its path relative to
        // the shared folder, plus " in " and the octal permission bits of the folder that holds
        // it.
        QDirIterator it(shared.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            struct stat st {};
            ::stat(QFile::encodeName(file.absolutePath()).constData(), &st);
            inTemp << QDir(shared.path()).relativeFilePath(file.filePath()) + u" in "_s + QString::number(st.st_mode & 0777, 8);
        }
    };
    run(StorageService::saveVideo(u"clip"_s, base + u"/video"_s));
    qputenv("TMPDIR", previousTmp);
    EXPECT_EQ(readAll(pictures + u"/Vornix/clip.mp4"_s), video);
    // Exactly one file may exist during the download. It must be clip.mp4 inside a folder named
    // with the fixed prefix and six word characters, and that folder must have mode 700.
    ASSERT_EQ(inTemp.size(), 1) << inTemp.join(u", "_s).toStdString();
    EXPECT_TRUE(QRegularExpression(u"^vornix-video-\\w{6}/clip\\.mp4 in 700$"_s).match(inTemp.first()).hasMatch())
        << inTemp.first().toStdString();
    // The folder must be empty afterwards, hidden entries included, so both the file and its
    // private folder have been removed.
    EXPECT_TRUE(QDir(shared.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

}  // namespace
