/*
 * Tests the image picker plugin by running each pick as a coroutine task and acting as the user in
 * the file dialog it opens. pickWith checks that the dialog offers PNG files, points it at the
 * pictures' folder, and chooses the given files by name or cancels. The cases check that a picture
 * larger than the bound comes back as a scaled copy with the same file name while the user's file
 * stays as it was, and that a picture within the bound comes back unchanged. Multiple picks,
 * cancelling, and the unavailable camera are also covered.
 */
#include "plugin_test_fixture.h"
#include "plugins/image_picker/client/image_picker.h"
#include "plugins/image_picker/host/image_picker_plugin.h"
#include "plugins/image_picker/protocol.h"

#include "engine/method_channel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace plugins::image_picker;
using vornix_test::run;

namespace {

class ImagePickerTest : public vornix_test::PluginFixture {
protected:
    void SetUp() override {
        ImagePickerPlugin::registerWithRegistrar(registrar(QString::fromLatin1(kRegistrarName)));
    }
    // Saves a solid-colour picture of the given size into the test folder; the format follows the
    // file name's extension.
    QString makePicture(const QString& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Plays the user: waits for the picker's dialog and chooses `paths` (none: cancels).
    template <typename T>
    T pickWith(QCoro::Task<T> task, const QStringList& paths) {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        auto running = vornix_test::start(std::move(task), &value, &error, &done);
        QFileDialog* dialog = vornix_test::waitForWindow<QFileDialog>();
        if (!dialog) throw std::runtime_error("no file dialog appeared");
        EXPECT_TRUE(dialog->nameFilters().join(u' ').contains(u"*.png"_s));
        // The dialog is answered with bare file names, so it must first be shown the folder that
        // holds them.
        if (!paths.isEmpty()) dialog->setDirectory(QFileInfo(paths.first()).absolutePath());
        QStringList names;
        for (const QString& p : paths) names << QFileInfo(p).fileName();
        vornix_test::answerFileDialog(dialog, names);
        if (!vornix_test::waitUntil([&] { return done; })) throw std::runtime_error("the pick did not finish");
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
    QTemporaryDir folder;
};

// picture is the source size, bound is the box it must fit, and expected is the size of the
// returned image.
struct BoundCase {
    const char* label;
    QSize picture;
    ImageBound bound;
    QSize expected;
    bool copied;  // a scaled copy rather than the user's own file
    friend void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.label; }
};

class ImagePickerBound : public ImagePickerTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(ImagePickerBound, SinglePickIsScaledIntoTheBound) {
    const BoundCase& c = GetParam();
    const QString original = makePicture(u"holiday photo.png"_s, c.picture);
    const QString picked = pickWith(ImagePicker::pickImage(ImageSource::Gallery, c.bound), {original});
    ASSERT_FALSE(picked.isEmpty());
    EXPECT_EQ(QImageReader(picked).size(), c.expected);
    EXPECT_EQ(picked != original, c.copied);
    EXPECT_EQ(QFileInfo(picked).fileName(), u"holiday photo.png"_s);  // uploads use the picked file's name
    EXPECT_EQ(QImageReader(original).size(), c.picture) << "the user's file was changed";
}

// The scale is the smaller ratio that fits, rounded down: 1600x1200 in 1024x1024 gives 0.64, so
// 1024x768, and 3001x2000 gives 2000*1024/3001 = 682.4, so 682. A height of 0 means only the width
// limits, so 2000x3000 becomes 1000x1500. 2000x1500 in 1800x900 takes the smaller ratio 0.6 and
// becomes 1200x900. A picture that already fits, or no bound at all, returns the original file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImagePickerBound,
    ::testing::Values(BoundCase{"Landscape", {1600, 1200}, {1024, 1024}, {1024, 768}, true},
                      BoundCase{"Portrait", {500, 2000}, {1024, 1024}, {256, 1024}, true},
                      BoundCase{"OddRatioRounds", {3001, 2000}, {1024, 1024}, {1024, 682}, true},
                      BoundCase{"WidthOnly", {2000, 3000}, {1000, 0}, {1000, 1500}, true},
                      BoundCase{"HeightLimits", {2000, 1500}, {1800, 900}, {1200, 900}, true},
                      BoundCase{"WithinBound", {800, 600}, {1024, 1024}, {800, 600}, false},
                      BoundCase{"NoBound", {1600, 1200}, {}, {1600, 1200}, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ImagePickerTest, MultiplePicksAndCancel) {
    const QString a = makePicture(u"a.png"_s, {300, 200});
    const QString b = makePicture(u"b.png"_s, {2048, 1024});
    QStringList picked = pickWith(ImagePicker::pickMultiImage({1024, 1024, -1}), {a, b});
    // The order of the returned paths is not fixed, so they are sorted by file name before
    // checking.
    std::sort(picked.begin(), picked.end(), [](const QString& x, const QString& y) {
        return QFileInfo(x).fileName() < QFileInfo(y).fileName();
    });
    ASSERT_EQ(picked.size(), 2);
    // a, at 300x200, fits the bound and comes back as the user's own file; b, at 2048x1024, is
    // halved to 1024x512.
    EXPECT_EQ(picked[0], a);
    EXPECT_EQ(QImageReader(picked[1]).size(), QSize(1024, 512));

    // A single pick with nothing chosen returns a null string.
    EXPECT_TRUE(pickWith(ImagePicker::pickImage(ImageSource::Gallery), {}).isNull());
}

// Asking for the camera fails with camera-unavailable and a message that is not empty, with no
// dialog shown.
TEST_F(ImagePickerTest, CameraIsNotAvailable) {
    try {
        run(ImagePicker::pickImage(ImageSource::Camera, {1024, 1024, -1}));
        FAIL() << "a camera picture was taken";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, u"camera-unavailable"_s);
        EXPECT_FALSE(e.message.isEmpty());
    }
}

}  // namespace
