#include "engine/view_controller.h"
#include "host/main_window.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MainWindow, WakesAtStartSizeWithLimitsCentred) {
    MainWindow window;
    window.move(37, 41);  // as a restored session might leave it
    window.awakeFromNib({QStringLiteral(REAL_APP_LIB)});
    ASSERT_TRUE(window.viewController()->isLoaded()) << window.viewController()->loadError().toStdString();
    EXPECT_EQ(window.size(), MainWindow::kStartSize);
    EXPECT_EQ(window.minimumSize(), MainWindow::kMinimumSize);
    EXPECT_EQ(window.centralWidget(), window.viewController());
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_LE((window.geometry().center() - screen.center()).manhattanLength(), 2);

    window.resize(300, 300);
    EXPECT_EQ(window.size(), MainWindow::kMinimumSize);
}

TEST(MainWindow, RegistersEveryBridgeOnceInOrder) {
    MainWindow window;
    window.awakeFromNib({QStringLiteral(REAL_APP_LIB)});
    const QStringList expected = {
        u"DeepLinksPlugin"_s,   u"AudioPlayerPlugin"_s,  u"CloudFirestorePlugin"_s, u"CloudFunctionsPlugin"_s,
        u"DeviceInfoPlugin"_s,  u"FileSelectorPlugin"_s, u"ImagePickerPlugin"_s,    u"FirebaseAiPlugin"_s,
        u"AnalyticsPlugin"_s,   u"AppCheckPlugin"_s,     u"AuthPlugin"_s,           u"FirebaseCorePlugin"_s,
        u"RealtimeDatabasePlugin"_s, u"MessagingPlugin"_s, u"StoragePlugin"_s,      u"PhotosPlugin"_s,
        u"GoogleSignInPlugin"_s, u"ClipboardPlugin"_s,   u"PdfPrintingPlugin"_s,    u"MicrophonePlugin"_s,
        u"ShareSheetPlugin"_s,  u"PreferencesPlugin"_s,  u"AppleSignInPlugin"_s,    u"SpeechPlugin"_s,
        u"SqlDatabasePlugin"_s, u"UrlLauncherPlugin"_s,  u"VideoPlayerPlugin"_s,    u"WebViewPlugin"_s};
    EXPECT_EQ(window.viewController()->registrationOrder(), expected);
}

struct BadLibrary {
    const char* name;
    QString path;
    QString expectedError;
};

void PrintTo(const BadLibrary& c, std::ostream* os) { *os << c.name; }

class Loader : public ::testing::TestWithParam<BadLibrary> {};

TEST_P(Loader, RefusesWithOneClearLine) {
    engine::AppLoader loader;
    EXPECT_FALSE(loader.load({GetParam().path}));
    EXPECT_TRUE(loader.errorString().startsWith(u"vornix: "_s)) << loader.errorString().toStdString();
    EXPECT_TRUE(loader.errorString().contains(GetParam().expectedError)) << loader.errorString().toStdString();
    EXPECT_FALSE(loader.errorString().contains(u'\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, Loader,
    ::testing::Values(BadLibrary{"missing", u"/nonexistent/libApp.so"_s, u"was not found"_s},
                      BadLibrary{"missingSymbol", QStringLiteral(FAKE_NO_SHUTDOWN), u"lacks the symbol vx_app_shutdown"_s},
                      BadLibrary{"wrongAbi", QStringLiteral(FAKE_WRONG_ABI), u"ABI version 99"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// The program itself: without its library it says why on stderr and exits non-zero, no crash.
TEST(Program, ExitsWithErrorLineWhenLibraryIsMissingOrBroken) {
    struct Case {
        QString library;  // copied beside the executable as libApp.so; empty: none
        QString expected;
    };
    const Case cases[] = {{QString(), u"was not found"_s},
                          {QStringLiteral(FAKE_NO_SHUTDOWN), u"lacks the symbol"_s}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(QFile::copy(QStringLiteral(VORNIX_EXE), dir.filePath(u"vornix"_s)));
        if (!c.library.isEmpty()) {
            ASSERT_TRUE(QFile::copy(c.library, dir.filePath(u"libApp.so"_s)));
        }
        QProcess p;
        p.setProgram(dir.filePath(u"vornix"_s));
        p.setArguments({u"-platform"_s, u"offscreen"_s});
        p.start();
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(c.expected)) << err.toStdString();
    }
}

}  // namespace
