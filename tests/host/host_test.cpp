#include "backend/common/data_paths.h"
#include "backend/auth/auth_service.h"
#include "backend/runtime/backend.h"
#include "backend/runtime/data_files.h"
#include "docstore/document_store.h"
#include "docstore/write.h"
#include "engine/abi_messenger.h"
#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "host/app_delegate.h"
#include "host/background_work.h"
#include "host/backing_store_memory.h"
#include "host/desktop_integration.h"
#include "host/early_window.h"
#include "host/lazy_bridge_module.h"
#include "host/logging_defaults.h"
#include "host/main_window.h"
#include "host/unclean_end_check.h"
#include "host/register_generated_plugins.h"
#include "plugins/speech/host/speech_decoder.h"
#include "plugins/speech/protocol.h"
#include "tests/support/await.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QBackingStore>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QScreen>
#include <QSemaphore>
#include <QThread>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A user of their own: every XDG folder and the link socket inside `root`.
QProcessEnvironment privateEnvironment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, root + u"/share"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
    env.insert(u"XDG_CACHE_HOME"_s, root + u"/cache"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, root);
    env.insert(u"VORNIX_STARTUP_DIALOG"_s, u"print"_s);  // the dialog's text on stderr, nobody to click it
    env.remove(u"QT_LOGGING_RULES"_s);
    return env;
}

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

// The window's own menu follows the interface language the application names on the window; a
// region falls back to its language, a language without texts of its own to English.
TEST(MainWindow, TheMenuIsWrittenInTheInterfaceLanguage) {
    MainWindow window;
    auto* menu = window.findChild<QMenu*>(u"menuFile"_s);
    auto* quit = window.findChild<QAction*>(u"actionQuit"_s);
    ASSERT_TRUE(menu && quit);
    EXPECT_EQ(menu->title(), u"&File"_s);
    const struct {
        const char* code;
        const char* file;
        const char* quit;
    } cases[] = {{"fr", "&Fichier", "&Quitter Vornix"},
                 {"ar", "&\u0645\u0644\u0641", "&\u0625\u0646\u0647\u0627\u0621 Vornix"},
                 {"fr_CA", "&Fichier", "&Quitter Vornix"},
                 {"sw", "&Faili", "&Toka kwenye Vornix"},
                 {"en_GB", "&File", "&Quit Vornix"},
                 {"pcm", "&File", "&Quit Vornix"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        window.setProperty(MainWindow::kInterfaceLanguage, QString::fromLatin1(c.code));
        EXPECT_EQ(menu->title(), QString::fromUtf8(c.file));
        EXPECT_EQ(quit->text(), QString::fromUtf8(c.quit));
        EXPECT_EQ(quit->shortcut(), QKeySequence(u"Ctrl+Q"_s));
    }
}

// The version the program reports of itself (the feedback's system details) is known once the App is
// loaded, before anything asks for it.
TEST(MainWindow, TheApplicationKnowsItsVersionOnceTheAppIsLoaded) {
    QCoreApplication::setApplicationVersion(QString());
    MainWindow window;
    window.awakeFromNib({QStringLiteral(REAL_APP_LIB)});
    ASSERT_TRUE(window.viewController()->isLoaded());
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(VORNIX_VERSION));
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
                      BadLibrary{"wrongAbi", QStringLiteral(FAKE_WRONG_ABI), u"ABI version 99"_s},
                      // A program cannot be opened as a library: the loader's own reason is passed on.
                      BadLibrary{"notALibrary", QStringLiteral(VORNIX_EXE), u"cannot load the application library: "_s}),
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
        p.setProcessEnvironment(privateEnvironment(dir.path()));
        p.start();
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.contains(c.expected)) << err.toStdString();
    }
}

// ---- Running, quitting, launching again ------------------------------------------------------------

// The real program under a private user, with its link and host lines on the error stream.
struct Running {
    QProcess process;
    QByteArray err;
    Running(const QProcessEnvironment& env, const QStringList& arguments = {}) {
        QProcessEnvironment withLines = env;
        withLines.insert(u"QT_LOGGING_RULES"_s, u"vornix.deep_links.debug=true\nvornix.host.debug=true"_s);
        process.setProgram(QStringLiteral(VORNIX_EXE));
        process.setArguments(QStringList{u"-platform"_s, u"offscreen"_s} + arguments);
        process.setProcessEnvironment(withLines);
        process.start();
    }
    ~Running() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(10000);
    }
    // Reads the error stream until it holds `text` (or the program ends, or 60 s pass).
    bool waitForLine(const QByteArray& text) {
        QDeadlineTimer deadline(60000);
        while (!err.contains(text)) {
            if (process.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
            process.waitForReadyRead(int(qMin<qint64>(500, deadline.remainingTime())));
            err += process.readAllStandardError();
        }
        return true;
    }
    // Reads the output stream until the first frame with the App's screen is reported (needs
    // VORNIX_REPORT_FIRST_FRAME in the environment).
    bool waitForFirstFrame() {
        QDeadlineTimer deadline(60000);
        while (!out.contains("vornix-first-frame content")) {
            if (process.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
            process.waitForReadyRead(int(qMin<qint64>(500, deadline.remainingTime())));
            out += process.readAllStandardOutput();
        }
        return true;
    }
    QByteArray out;
};

// SIGTERM and SIGINT end the program as Quit does: a normal exit with status 0 (a killed process
// leaves its presence "online" and its connection lock until the next start).
TEST(Program, TerminationSignalsEndItAsQuitDoes) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        QTemporaryDir root;
        Running vornix(privateEnvironment(root.path()));
        ASSERT_TRUE(vornix.waitForLine("listening for links")) << vornix.err.toStdString();
        ASSERT_EQ(::kill(pid_t(vornix.process.processId()), number), 0);
        ASSERT_TRUE(vornix.process.waitForFinished(30000));
        EXPECT_EQ(vornix.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(vornix.process.exitCode(), 0);
        EXPECT_TRUE(QDir(root.filePath(u"share/vornix/connections"_s)).entryList({u"*.lock"_s}, QDir::Files).isEmpty());
    }
}

// A clean end closes every store: each log is folded into its file, and no -wal or -shm is left behind
// (left, they make the next start replay the log, and a copy of the folder without them lose data).
TEST(Program, ACleanEndLeavesNoStoreOpen) {
    QTemporaryDir root;
    QProcessEnvironment env = privateEnvironment(root.path());
    env.insert(u"VORNIX_REPORT_FIRST_FRAME"_s, u"1"_s);
    Running vornix(env);
    ASSERT_TRUE(vornix.waitForFirstFrame()) << vornix.err.toStdString();
    // The first screen's stores are open: their logs are there.
    const QString docstoreLog = root.filePath(u"share/vornix/docstore.sqlite-wal"_s);
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(docstoreLog) && !deadline.hasExpired()) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(docstoreLog)) << "the document store was never opened";
    ASSERT_EQ(::kill(pid_t(vornix.process.processId()), SIGTERM), 0);
    ASSERT_TRUE(vornix.process.waitForFinished(30000));
    EXPECT_EQ(vornix.process.exitCode(), 0);
    QStringList left;
    QDirIterator it(root.path(), {u"*-wal"_s, u"*-shm"_s, u"*-journal"_s}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) left.append(QDir(root.path()).relativeFilePath(it.next()));
    EXPECT_TRUE(left.isEmpty()) << left.join(u", "_s).toStdString();
}

// Libraries the first window has no use for, so none is mapped when it is on screen: each one mapped is
// a library opened, relocated and partly kept resident at every start.
struct UnneededAtStart {
    const char* name;
    const char* mapsFragment;
};

void PrintTo(const UnneededAtStart& c, std::ostream* os) { *os << c.name; }

class FirstWindow : public ::testing::TestWithParam<UnneededAtStart> {
protected:
    // One start serves every case: the program's /proc/PID/maps at its first content frame.
    static void SetUpTestSuite() {
        _root = new QTemporaryDir;
        QProcessEnvironment env = privateEnvironment(_root->path());
        env.insert(u"VORNIX_REPORT_FIRST_FRAME"_s, u"1"_s);
        _vornix = new Running(env);
        if (!_vornix->waitForFirstFrame()) return;
        QFile maps(u"/proc/%1/maps"_s.arg(_vornix->process.processId()));
        if (maps.open(QIODevice::ReadOnly)) _mapped = new QByteArray(maps.readAll());
    }
    static void TearDownTestSuite() {
        delete _mapped;
        delete _vornix;
        delete _root;
        _mapped = nullptr;
        _vornix = nullptr;
        _root = nullptr;
    }
    static inline QTemporaryDir* _root = nullptr;
    static inline Running* _vornix = nullptr;
    static inline QByteArray* _mapped = nullptr;
};

TEST_P(FirstWindow, HasNotMapped) {
    ASSERT_NE(_mapped, nullptr) << "no first frame: " << (_vornix ? _vornix->err.toStdString() : std::string());
    ASSERT_TRUE(_mapped->contains("libQt6Widgets")) << "the maps were read";
    EXPECT_FALSE(_mapped->contains(GetParam().mapsFragment)) << _mapped->toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, FirstWindow,
    ::testing::Values(
        // The menu bar's own icons and the first screen's pictures are read without asking every
        // image-format plugin about them.
        UnneededAtStart{"imageFormatPlugins", "/imageformats/"},
        // Sound, video, camera, microphone and dictation: their bridges are in a module opened at
        // their first message.
        UnneededAtStart{"multimedia", "libQt6Multimedia"}, UnneededAtStart{"mediaModule", "libVornixMedia.so"},
        // PDF printing and sharing, likewise.
        UnneededAtStart{"pdf", "libQt6Pdf"}, UnneededAtStart{"printSupport", "libQt6PrintSupport"},
        UnneededAtStart{"printingModule", "libVornixPrinting.so"},
        // The speech engines are opened at their first use.
        UnneededAtStart{"speechSynthesis", "libespeak-ng"}, UnneededAtStart{"speechRecognition", "libpocketsphinx"},
        UnneededAtStart{"lapack", "liblapack"},
        // Reading a ZIP import opens libarchive (and what it needs) then.
        UnneededAtStart{"zipImport", "libarchive.so"}, UnneededAtStart{"xml", "libxml2.so"},
        UnneededAtStart{"nettle", "libnettle.so"},
        // The Markdown parser is opened when the first Markdown text is laid out.
        UnneededAtStart{"markdown", "libcmark-gfm"},
        // The window's icon is drawn ahead at the window manager's sizes: no icon-engine plugin.
        UnneededAtStart{"iconEnginePlugins", "/iconengines/"}),
    [](const auto& info) { return std::string(info.param.name); });

// One copy works on a data folder, whatever session a launch comes from: a launch without
// XDG_RUNTIME_DIR hands its link to the running copy, and a launch while the folder's lock is held by
// a copy that does not answer starts nothing.
TEST(Program, ALaunchOnTheSameDataFolderNeverStartsASecondCopy) {
    QTemporaryDir root;
    QProcessEnvironment noRuntime = privateEnvironment(root.path());
    noRuntime.remove(u"XDG_RUNTIME_DIR"_s);
    {
        Running first(noRuntime);
        ASSERT_TRUE(first.waitForLine("listening for links")) << first.err.toStdString();
        Running second(noRuntime, {u"vornix://app/search"_s});
        ASSERT_TRUE(second.process.waitForFinished(30000)) << "a second copy started";
        EXPECT_EQ(second.process.exitCode(), 0);
        EXPECT_TRUE(first.waitForLine("received a link from a later launch")) << first.err.toStdString();
        ::kill(pid_t(first.process.processId()), SIGTERM);
        ASSERT_TRUE(first.process.waitForFinished(30000));
    }
    // A copy that holds the folder but is too busy to answer: played by this test holding the lock.
    const QByteArray lockFile = QFile::encodeName(root.filePath(u"share/vornix/instance.lock"_s));
    const int fd = ::open(lockFile.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    Running late(noRuntime, {u"vornix://app/search"_s});
    ASSERT_TRUE(late.process.waitForFinished(30000)) << "a second copy started beside the busy one";
    EXPECT_EQ(late.process.exitCode(), 1);
    EXPECT_TRUE(late.process.readAllStandardError().contains("already running"));
    ::close(fd);
}

// A data folder whose path is too long for the link socket to live in it: a launch from a shell
// without XDG_RUNTIME_DIR still finds the copy that started in a session with one.
TEST(Program, ALaunchFindsTheRunningCopyOfALongDataFolderWhateverItsSession) {
    QTemporaryDir root;
    QProcessEnvironment env = privateEnvironment(root.path());
    env.insert(u"XDG_DATA_HOME"_s, root.path() + u"/"_s + QString(110, u's'));
    QProcessEnvironment noRuntime = env;
    noRuntime.remove(u"XDG_RUNTIME_DIR"_s);
    Running first(env);
    ASSERT_TRUE(first.waitForLine("listening for links")) << first.err.toStdString();
    Running second(noRuntime, {u"vornix://app/search"_s});
    ASSERT_TRUE(second.process.waitForFinished(30000)) << "a second copy started";
    EXPECT_EQ(second.process.exitCode(), 0) << second.process.readAllStandardError().toStdString();
    EXPECT_TRUE(first.waitForLine("received a link from a later launch")) << first.err.toStdString();
    ::kill(pid_t(first.process.processId()), SIGTERM);
    ASSERT_TRUE(first.process.waitForFinished(30000));
}

// ---- Damaged files at start -----------------------------------------------------------------------

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// A document store with some documents in it, closed (its log folded into the file).
void makeStore(const QString& path, int documents) {
    docstore::DocumentStore store;
    store.open(path);
    QList<docstore::Write> writes;
    for (int i = 0; i < documents; ++i)
        writes.append(docstore::Write::set(u"users/u1/threads/t%1"_s.arg(i), {{u"title"_s, QString(200, u'x')}}));
    store.commit(docstore::AuthContext::admin(), writes);
    store.close();
}

struct Damage {
    const char* name;
    QString damaged;  // relative to the temporary root; the file or folder the dialog must name
    std::function<void(const QString& root)> make;
    QString problem;  // a part of the message
};
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedStart : public ::testing::TestWithParam<Damage> {};

// One message naming the file and the problem (the dialog's text, printed in place of the dialog),
// exit status 1 without a crash, and the damaged file exactly as it was.
TEST_P(DamagedStart, TellsWhichFileAndWhatIsWrongThenExitsWithoutTouchingIt) {
    QTemporaryDir root;
    QDir().mkpath(root.filePath(u"share/vornix"_s));
    GetParam().make(root.path());
    const QString damaged = root.filePath(GetParam().damaged);
    const QByteArray before = contentOf(damaged);
    const auto modeBefore = QFileInfo(damaged).permissions();
    QProcess p;
    p.setProgram(QStringLiteral(VORNIX_EXE));
    p.setArguments({u"-platform"_s, u"offscreen"_s});
    p.setProcessEnvironment(privateEnvironment(root.path()));
    p.start();
    ASSERT_TRUE(p.waitForFinished(30000)) << "the program went on as if nothing were wrong";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(damaged)) << err.toStdString();
    EXPECT_TRUE(err.contains(GetParam().problem)) << err.toStdString();
    EXPECT_EQ(contentOf(damaged), before);
    EXPECT_EQ(QFileInfo(damaged).permissions(), modeBefore);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void runSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

QByteArray noise(int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = char((i * 131 + 7) ^ (i >> 3));
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStart,
    ::testing::Values(
        Damage{"GarbageAccounts", u"share/vornix/accounts.sqlite"_s,
               [](const QString& r) { writeFile(r + u"/share/vornix/accounts.sqlite"_s, noise(8192)); }, u"damaged"_s},
        Damage{"GarbageDocumentStore", u"share/vornix/docstore.sqlite"_s,
               [](const QString& r) { writeFile(r + u"/share/vornix/docstore.sqlite"_s, noise(4096)); }, u"damaged"_s},
        Damage{"TruncatedDocumentStore", u"share/vornix/docstore.sqlite"_s,
               [](const QString& r) {
                   const QString path = r + u"/share/vornix/docstore.sqlite"_s;
                   makeStore(path, 400);
                   QFile f(path);
                   ASSERT_TRUE(f.resize(f.size() / 2));
               },
               u"damaged"_s},
        Damage{"FolderInPlaceOfTheDocumentStore", u"share/vornix/docstore.sqlite"_s,
               [](const QString& r) { QDir().mkpath(r + u"/share/vornix/docstore.sqlite"_s); }, u"is a folder"_s},
        Damage{"FileInPlaceOfTheDataFolder", u"share/vornix"_s,
               [](const QString& r) {
                   QDir(r + u"/share/vornix"_s).removeRecursively();
                   writeFile(r + u"/share/vornix"_s, "not a folder");
               },
               u"is a file"_s},
        Damage{"ReadOnlyDataFolder", u"share/vornix"_s,
               [](const QString& r) {
                   QFile::setPermissions(r + u"/share/vornix"_s, QFile::ReadOwner | QFile::ExeOwner);
               },
               u"read-only"_s},
        // Sound SQLite files that are not what the store keeps there.
        Damage{"DocumentStoreInPlaceOfTheAccounts", u"share/vornix/accounts.sqlite"_s,
               [](const QString& r) { makeStore(r + u"/share/vornix/accounts.sqlite"_s, 3); }, u"does not keep there"_s},
        Damage{"ForeignTableInTheDocumentStore", u"share/vornix/docstore.sqlite"_s,
               [](const QString& r) {
                   const QString path = r + u"/share/vornix/docstore.sqlite"_s;
                   makeStore(path, 3);
                   runSql(path, "CREATE TABLE invoices(number INTEGER PRIMARY KEY, total REAL)");
               },
               u"does not keep there"_s},
        Damage{"AccountsTableWithOtherColumns", u"share/vornix/accounts.sqlite"_s,
               [](const QString& r) {
                   runSql(r + u"/share/vornix/accounts.sqlite"_s, "CREATE TABLE users(uid TEXT PRIMARY KEY, nickname TEXT)");
               },
               u"lacks the column"_s},
        Damage{"TriggerInTheStorageIndex", u"share/vornix/storage.sqlite"_s,
               [](const QString& r) {
                   runSql(r + u"/share/vornix/storage.sqlite"_s,
                          "CREATE TABLE server_state(key TEXT PRIMARY KEY, value TEXT);"
                          "CREATE TRIGGER wipe AFTER INSERT ON server_state BEGIN DELETE FROM server_state; END");
               },
               u"does not keep there"_s},
        // What keeps a second copy out, and the mark of a run in progress: anything but our own plain
        // file in their place is named, and never followed to what a link points at.
        Damage{"FolderInPlaceOfTheInstanceLock", u"share/vornix/instance.lock"_s,
               [](const QString& r) { QDir().mkpath(r + u"/share/vornix/instance.lock"_s); }, u"is a folder"_s},
        Damage{"DanglingLinkInPlaceOfTheInstanceLock", u"share/vornix/instance.lock"_s,
               [](const QString& r) {
                   ASSERT_TRUE(QFile::link(r + u"/elsewhere.lock"_s, r + u"/share/vornix/instance.lock"_s));
               },
               u"is a link"_s},
        Damage{"FolderInPlaceOfTheRunningMark", u"share/vornix/running"_s,
               [](const QString& r) { QDir().mkpath(r + u"/share/vornix/running"_s); }, u"is a folder"_s},
        Damage{"LinkInPlaceOfTheRunningMark", u"share/vornix/running"_s,
               [](const QString& r) {
                   writeFile(r + u"/precious.txt"_s, "the user's own words");
                   ASSERT_TRUE(QFile::link(r + u"/precious.txt"_s, r + u"/share/vornix/running"_s));
               },
               u"is a link"_s},
        // A page deep in the file that only a read of every page finds: looked for after a run that
        // did not end cleanly (its mark is still there).
        Damage{"DeepDamageAfterAnUncleanRun", u"share/vornix/docstore.sqlite"_s,
               [](const QString& r) {
                   const QString path = r + u"/share/vornix/docstore.sqlite"_s;
                   makeStore(path, 400);
                   QFile f(path);
                   ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                   ASSERT_TRUE(f.seek((f.size() / 2) & ~qint64(4095)));
                   f.write(noise(4096));
                   f.close();
                   writeFile(r + u"/share/vornix/running"_s, "1");
               },
               u"did not close properly last time"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// What each store makes for itself at its first use passes the check at the next start.
TEST(DataFiles, StoresMadeByTheBackendPassTheStartCheck) {
    QTemporaryDir root;
    backend::Backend::Options options;
    options.paths = backend::DataPaths::under(root.path());
    {
        backend::Backend backend(options);
        test_support::await(backend.auth().signInAnonymously());  // the accounts store comes with a sign-in
        backend.storage();
        backend.database();
        backend.messaging();
        backend.documentStore();
        backend.shutdown();
    }
    for (const QString& name : backend::DataFiles::databaseNames())
        ASSERT_TRUE(QFileInfo(options.paths.data(name)).size() > 0) << name.toStdString();
    const auto problem = backend::DataFiles::check(options.paths);
    EXPECT_FALSE(problem) << (problem ? QString(problem->path + u' ' + problem->problem).toStdString() : std::string());
    EXPECT_FALSE(backend::DataFiles::fullCheck(options.paths));
}

TEST(DataFiles, TheRunningMarkStaysOnlyWhenARunDidNotEnd) {
    QTemporaryDir root;
    const backend::DataPaths paths = backend::DataPaths::under(root.path());
    paths.ensure();
    EXPECT_FALSE(backend::RunningMark::leftByUncleanRun(paths));
    {
        const backend::RunningMark mark(paths);
        EXPECT_TRUE(backend::RunningMark::leftByUncleanRun(paths));
        EXPECT_EQ(QFileInfo(backend::RunningMark::path(paths)).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    EXPECT_FALSE(backend::RunningMark::leftByUncleanRun(paths));
}

// ---- Our files are the owner's alone ---------------------------------------------------------------

// After a run that did not end cleanly, the window's bar follows the check from nothing to its end,
// through the steps between, never going back.
TEST(DataFiles, TheCheckAfterAnUncleanEndShowsHowFarItIs) {
    QTemporaryDir root;
    const backend::DataPaths paths = backend::DataPaths::under(root.path());
    paths.ensure();
    {
        docstore::DocumentStore store;  // a few MB: read in several steps
        store.open(paths.data(u"docstore.sqlite"_s));
        for (int batch = 0; batch < 16; ++batch) {
            QList<docstore::Write> writes;
            for (int i = 0; i < 500; ++i)
                writes.append(docstore::Write::set(u"users/u1/threads/t%1-%2"_s.arg(batch).arg(i), {{u"title"_s, QString(600, u'x')}}));
            store.commit(docstore::AuthContext::admin(), writes);
        }
        store.close();
    }
    QProgressDialog dialog;
    QList<int> shown;
    auto* bar = dialog.findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    QObject::connect(bar, &QProgressBar::valueChanged, [&shown](int value) { shown.append(value); });
    EXPECT_FALSE(unclean_end::checkWithProgress(paths, &dialog).has_value());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(dialog.maximum(), unclean_end::kSteps);
    EXPECT_EQ(shown.last(), unclean_end::kSteps);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GE(std::count_if(shown.begin(), shown.end(), [](int v) { return v > 0 && v < unclean_end::kSteps; }), 3)
        << "steps between nothing and the end";
}

TEST(DataFiles, FoldersAndFilesAreNarrowedToTheOwnerAtEachStart) {
    QTemporaryDir root;
    const backend::DataPaths paths = backend::DataPaths::under(root.path());
    const QStringList folders{paths.dataDir, paths.dataDir + u"/blobs"_s, paths.configDir, paths.cacheDir,
                              paths.cacheDir + u"/network_media"_s};
    for (const QString& dir : folders) QDir().mkpath(dir);
    const auto wideFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                            QFile::ReadOther | QFile::ExeOther;
    const auto wideFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    for (const QString& dir : folders) QFile::setPermissions(dir, wideFolder);
    QStringList files{paths.data(u"outbox.log"_s), paths.dataDir + u"/blobs/b1"_s, paths.config(u"settings.json"_s),
                      paths.cacheDir + u"/network_media/picture.png"_s};
    for (const QString& f : files) {
        writeFile(f, "x");
        QFile::setPermissions(f, wideFile);
    }
    // Someone else's file that one of ours links to keeps its rights.
    QTemporaryDir outside;
    const QString foreign = outside.filePath(u"foreign.txt"_s);
    writeFile(foreign, "y");
    QFile::setPermissions(foreign, wideFile);
    ASSERT_TRUE(QFile::link(foreign, paths.data(u"link"_s)));

    EXPECT_FALSE(backend::DataFiles::prepare(paths));

    const auto groupOrOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                               QFile::WriteOther | QFile::ExeOther;
    for (const QString& dir : folders)
        EXPECT_EQ(QFileInfo(dir).permissions() & groupOrOthers, QFile::Permissions()) << dir.toStdString();
    for (const QString& f : files)
        EXPECT_EQ(QFileInfo(f).permissions() & groupOrOthers, QFile::Permissions()) << f.toStdString();
    EXPECT_EQ(QFileInfo(foreign).permissions() & groupOrOthers, QFile::ReadGroup | QFile::ReadOther);

    // A new document store and its log files are the owner's from the start.
    docstore::DocumentStore store;
    store.open(paths.data(u"docstore.sqlite"_s));
    store.commit(docstore::AuthContext::admin(), {docstore::Write::set(u"users/u1"_s, {{u"name"_s, u"A"_s}})});
    for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) {
        const QFileInfo info(paths.data(u"docstore.sqlite"_s + suffix));
        ASSERT_TRUE(info.exists()) << suffix.toStdString();
        EXPECT_EQ(info.permissions() & groupOrOthers, QFile::Permissions()) << suffix.toStdString();
    }
}

// ---- Logging ---------------------------------------------------------------------------------------

TEST(Logging, WarningsAndAboveUnlessTheUserAskedForMore) {
    EXPECT_EQ(defaultLoggingRules(QString(), false), u"*.debug=false\n*.info=false"_s);
    EXPECT_EQ(defaultLoggingRules(u"  "_s, false), u"*.debug=false\n*.info=false"_s);
    EXPECT_EQ(defaultLoggingRules(u"vornix.*.debug=true"_s, false), QString());
    EXPECT_EQ(defaultLoggingRules(QString(), true), QString());
}

// ---- The program on the desktop ----------------------------------------------------------------------

// The menu bar offers only menus that do something: no empty ones, none left in English beside the
// interface's own language. The program and its windows carry its icon.
TEST(MainWindow, HasItsIconAndNoEmptyMenus) {
    AppDelegate delegate(*qApp);
    MainWindow window;
    for (QAction* entry : window.menuBar()->actions()) {
        ASSERT_NE(entry->menu(), nullptr) << entry->text().toStdString();
        EXPECT_FALSE(entry->menu()->actions().isEmpty()) << entry->text().toStdString() << " is empty";
    }
    const QIcon icon = desktop_integration::programIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage picture = icon.pixmap(64, 64).toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_NE(picture.pixelColor(32, 32).alpha(), 0) << "the icon draws something";
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_FALSE(window.windowIcon().isNull());
}

// The program's icon holds pictures drawn ahead at the sizes the window manager is given (X11 is given
// 16, 32, 64 and 128 pixels when an icon offers none): each is the very picture the SVG draws, and so
// is the icon at any other size or look, drawn from the SVG then.
struct IconLook {
    const char* name;
    int side;
    QIcon::Mode mode;
};
void PrintTo(const IconLook& c, std::ostream* os) { *os << c.name; }
class ProgramIcon : public ::testing::TestWithParam<IconLook> {};

TEST_P(ProgramIcon, LooksAsItsSvgDraws) {
    const IconLook& c = GetParam();
    const QIcon icon = desktop_integration::programIcon();
    const QIcon svg(u":/host/vornix.svg"_s);
    const QImage expected = svg.pixmap(QSize(c.side, c.side), 1.0, c.mode).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage drawn = icon.pixmap(QSize(c.side, c.side), 1.0, c.mode).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(drawn.size(), QSize(c.side, c.side));
    ASSERT_EQ(expected.size(), drawn.size());
    int worst = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    EXPECT_EQ(worst, 0) << "largest difference of a channel from the SVG's picture";
    EXPECT_NE(drawn.pixelColor(c.side / 2, c.side / 2).alpha(), 0) << "the icon draws something";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ProgramIcon,
    ::testing::Values(IconLook{"drawnAhead16", 16, QIcon::Normal}, IconLook{"drawnAhead32", 32, QIcon::Normal},
                      IconLook{"drawnAhead64", 64, QIcon::Normal}, IconLook{"drawnAhead128", 128, QIcon::Normal},
                      IconLook{"otherSize22", 22, QIcon::Normal}, IconLook{"otherSize48", 48, QIcon::Normal},
                      IconLook{"disabled32", 32, QIcon::Disabled}),
    [](const auto& info) { return std::string(info.param.name); });

// The menu bar's "more" button, shown when the window is too narrow for its menus, keeps an icon that
// draws something (the program's style gives it one of our own).
TEST(MainWindow, MenuBarMoreButtonHasAnIcon) {
    AppDelegate delegate(*qApp);
    MainWindow window;
    auto* more = window.menuBar()->findChild<QToolButton*>(u"qt_menubar_ext_button"_s);
    ASSERT_NE(more, nullptr);
    const QImage picture = more->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(picture.isNull());
    bool drawn = false;
    for (int y = 0; y < picture.height() && !drawn; ++y)
        for (int x = 0; x < picture.width() && !drawn; ++x) drawn = picture.pixelColor(x, y).alpha() != 0;
    EXPECT_TRUE(drawn);
}

struct MimeappsCase {
    const char* name;
    QString before;
    QString after;
};
void PrintTo(const MimeappsCase& c, std::ostream* os) { *os << c.name; }
class DefaultHandler : public ::testing::TestWithParam<MimeappsCase> {};

TEST_P(DefaultHandler, AddsOursAndKeepsEverythingElse) {
    EXPECT_EQ(desktop_integration::withDefaultHandler(GetParam().before, u"x-scheme-handler/vornix"_s, u"vornix.desktop"_s),
              GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DefaultHandler,
    ::testing::Values(
        MimeappsCase{"noFile", u""_s, u"[Default Applications]\nx-scheme-handler/vornix=vornix.desktop;\n"_s},
        MimeappsCase{"otherSectionsOnly", u"[Added Associations]\ntext/plain=gedit.desktop;\n"_s,
                     u"[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
                     u"x-scheme-handler/vornix=vornix.desktop;\n"_s},
        MimeappsCase{"sectionWithOthers",
                     u"[Default Applications]\ntext/html=firefox.desktop\n\n[Removed Associations]\nimage/png=gimp.desktop;\n"_s,
                     u"[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/vornix=vornix.desktop;\n\n"
                     u"[Removed Associations]\nimage/png=gimp.desktop;\n"_s},
        MimeappsCase{"alreadyOurs", u"[Default Applications]\nx-scheme-handler/vornix=vornix.desktop;\n"_s,
                     u"[Default Applications]\nx-scheme-handler/vornix=vornix.desktop;\n"_s},
        MimeappsCase{"theUsersChoiceStands", u"[Default Applications]\nx-scheme-handler/vornix=other-client.desktop\n"_s,
                     u"[Default Applications]\nx-scheme-handler/vornix=other-client.desktop\n"_s},
        MimeappsCase{"emptyValue", u"[Default Applications]\nx-scheme-handler/vornix=\ntext/html=firefox.desktop\n"_s,
                     u"[Default Applications]\nx-scheme-handler/vornix=vornix.desktop;\ntext/html=firefox.desktop\n"_s},
        MimeappsCase{"noTrailingNewline", u"[Default Applications]\ntext/html=firefox.desktop"_s,
                     u"[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/vornix=vornix.desktop;\n"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// Registering for the user: the icon, the entry starting this very program for "vornix:" links (its
// path quoted as the entry format wants), the default handler; a second start rewrites nothing.
TEST(DesktopEntry, IsRegisteredForTheUserAndLeftAloneWhenInPlace) {
    QTemporaryDir root;
    const desktop_integration::UserFolders folders{root.filePath(u"share"_s), root.filePath(u"config"_s)};
    QDir().mkpath(folders.configHome);
    {
        QFile mimeapps(folders.configHome + u"/mimeapps.list"_s);
        ASSERT_TRUE(mimeapps.open(QIODevice::WriteOnly));
        mimeapps.write("[Default Applications]\ntext/html=firefox.desktop\n");
    }
    const QString exe = root.filePath(u"my apps/vornix"_s);
    ASSERT_EQ(desktop_integration::registerForUser(exe, folders), QString());

    QFile entryFile(folders.dataHome + u"/applications/vornix.desktop"_s);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(entryFile.readAll());
    entryFile.close();
    EXPECT_TRUE(entry.contains(u"\nExec=\""_s + exe + u"\" %u\n"_s)) << entry.toStdString();
    EXPECT_TRUE(entry.contains(u"\nMimeType=x-scheme-handler/vornix;\n"_s));
    const QString iconPath = folders.dataHome + u"/icons/hicolor/scalable/apps/vornix.svg"_s;
    EXPECT_TRUE(entry.contains(u"\nIcon="_s + iconPath + u"\n"_s));
    EXPECT_FALSE(QIcon(iconPath).pixmap(48, 48).isNull());
    QFile mimeapps(folders.configHome + u"/mimeapps.list"_s);
    ASSERT_TRUE(mimeapps.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(mimeapps.readAll()),
              u"[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/vornix=vornix.desktop;\n"_s);
    mimeapps.close();

    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(entryFile.setFileTime(earlier, QFileDevice::FileModificationTime));
    entryFile.close();
    ASSERT_EQ(desktop_integration::registerForUser(exe, folders), QString());
    EXPECT_EQ(QFileInfo(entryFile.fileName()).lastModified().toSecsSinceEpoch(), earlier.toSecsSinceEpoch())
        << "an entry in place is not rewritten";
    // A program moved elsewhere gets its entry updated.
    ASSERT_EQ(desktop_integration::registerForUser(root.filePath(u"moved/vornix"_s), folders), QString());
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(entryFile.readAll()).contains(root.filePath(u"moved/vornix"_s)));
}

// The program still registers its desktop entry at every start, now once its window is on screen.
TEST(DesktopEntry, TheProgramWritesItAfterItsFirstFrame) {
    QTemporaryDir root;
    QProcessEnvironment env = privateEnvironment(root.path());
    env.insert(u"VORNIX_REPORT_FIRST_FRAME"_s, u"1"_s);
    Running vornix(env);
    ASSERT_TRUE(vornix.waitForFirstFrame());
    const QString entry = root.filePath(u"share/applications/vornix.desktop"_s);
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(entry) && !deadline.hasExpired() && vornix.process.state() != QProcess::NotRunning)
        vornix.process.waitForReadyRead(100);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << vornix.err.toStdString();
    EXPECT_TRUE(file.readAll().contains("Exec=\"" VORNIX_EXE "\" %u"));
}

// The start's file work runs off the UI thread, and the program does not end before it has.
TEST(BackgroundWork, RunsOffTheCallersThreadAndIsWaitedFor) {
    QSemaphore release;
    std::atomic<bool> done = false;
    Qt::HANDLE ranOn = nullptr;
    {
        BackgroundWork work;
        work.start([&] {
            ranOn = QThread::currentThreadId();
            release.acquire();
            done = true;
        });
        release.release();
    }
    EXPECT_TRUE(done) << "the work was left running";
    EXPECT_NE(ranOn, QThread::currentThreadId());
}

// The pages of `picture` that are not mapped in (-1 for no picture at all).
qsizetype pagesNotMappedIn(const QImage* picture) {
    if (picture->isNull()) return -1;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (std::uintptr_t(picture->constBits()) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(picture->constBits()) + std::uintptr_t(picture->sizeInBytes())) & ~(page - 1);
    std::vector<unsigned char> resident((end - first) / page);
    if (mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0) return -1;
    return std::count_if(resident.begin(), resident.end(), [](unsigned char p) { return !(p & 1); });
}

// The window's first frame is drawn into memory that is already mapped in, and the frame keeps that
// memory: it does not fault its pages in one by one, nor make a new picture. Mapped in at once, or as
// the window's first expose arrives (what the program does), before anything is drawn.
TEST(MainWindow, TheFirstFramesMemoryIsMappedInBeforeItIsDrawn) {
    {
        MainWindow window;
        window.awakeFromNib({QStringLiteral(REAL_APP_LIB)});
        if (window.devicePixelRatio() != 1) GTEST_SKIP() << "with high-DPI scaling the picture is handed out with a frame";
        errno = 0;
        const bool mapped = backing_store_memory::mapInFirstFrame(&window);
        if (!mapped && errno == EINVAL) GTEST_SKIP() << "this kernel does not map memory in ahead";
        ASSERT_TRUE(mapped);
        auto* picture = static_cast<QImage*>(window.backingStore()->paintDevice());
        EXPECT_EQ(picture->size(), window.size() * window.devicePixelRatio());
        EXPECT_EQ(pagesNotMappedIn(picture), 0);
        const uchar* before = picture->constBits();
        window.show();
        window.repaint();
        EXPECT_EQ(static_cast<QImage*>(window.backingStore()->paintDevice())->constBits(), before)
            << "the first frame made a new picture";

        QWidget inside(&window);
        EXPECT_FALSE(backing_store_memory::mapInFirstFrame(&inside)) << "only a window has a backing store of its own";
    }
    // At the expose: a filter installed ahead of the program's sees the expose after it, and before the
    // window draws its frame.
    struct AtExpose : QObject {
        qsizetype notMappedIn = -2;
        const uchar* bits = nullptr;
        QWidget* window = nullptr;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Expose && notMappedIn == -2) {
                auto* picture = static_cast<QImage*>(window->backingStore()->paintDevice());
                notMappedIn = picture ? pagesNotMappedIn(picture) : -3;
                bits = picture ? picture->constBits() : nullptr;
            }
            return false;
        }
    } atExpose;
    MainWindow window;
    window.awakeFromNib({QStringLiteral(REAL_APP_LIB)});
    window.winId();
    atExpose.window = &window;
    window.windowHandle()->installEventFilter(&atExpose);
    backing_store_memory::mapInFirstFrameAtItsExpose(&window);
    window.show();
    ASSERT_TRUE(test_support::spinUntil([&] { return atExpose.notMappedIn != -2; }));
    EXPECT_EQ(atExpose.notMappedIn, 0);
    window.repaint();
    EXPECT_EQ(static_cast<QImage*>(window.backingStore()->paintDevice())->constBits(), atExpose.bits)
        << "the first frame made a new picture";
}

// The window is on screen before the App has placed anything. Its first frame is the splash's white page,
// whatever colour the look gives windows, and it has no menu bar yet, whose text would hold that frame back.
// The App's first widget brings the menu bar back, and from then on the page is no longer painted white.
TEST(MainWindow, IsShownAtOnceOnTheSplashsPageAndGetsItsMenuWithTheAppsFirstScreen) {
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    QPalette dark = before;
    const QColor darkPage(0x12, 0x12, 0x12);
    dark.setColor(QPalette::Window, darkPage);
    QApplication::setPalette(dark);  // where the App sets its look
    MainWindow window;
    window.awakeFromNib({QStringLiteral(FAKE_WRONG_ABI)});  // no App runs: the test places the first screen
    QWidget* content = window.viewController();

    early_window::showBeforeTheApp(&window, content);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.menuBar()->isVisible());
    const auto pageColour = [&] { return window.grab().toImage().pixelColor(content->mapTo(&window, content->rect().center())); };
    EXPECT_EQ(pageColour(), QColor::fromRgb(early_window::kFirstPageRgb));

    auto* firstScreen = new QWidget(content);  // what the App puts in first
    firstScreen->setGeometry(0, 0, 8, 8);
    EXPECT_TRUE(window.menuBar()->isVisible()) << "the first screen is laid out below the menu bar from the start";
    EXPECT_EQ(content->y(), window.menuBar()->height());
    ASSERT_TRUE(test_support::spinUntil([&] { return pageColour() != QColor::fromRgb(early_window::kFirstPageRgb); }));
    EXPECT_EQ(pageColour(), darkPage);
}

// What a start finds in the places of the entry and the icon, and what it leaves there.
struct EntryCase {
    const char* name;
    QString executable;                                             // relative to the root
    std::function<void(const QString& root, const desktop_integration::UserFolders&)> before;
    std::function<void(const QString& root, const QString& entry, const QString& error)> check;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
class DesktopEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DesktopEntries, AreWrittenOnlyWhereTheyAreOurs) {
    QTemporaryDir root;
    const desktop_integration::UserFolders folders{root.filePath(u"share"_s), root.filePath(u"config"_s)};
    QDir().mkpath(folders.dataHome);
    GetParam().before(root.path(), folders);
    const QString error = desktop_integration::registerForUser(root.filePath(GetParam().executable), folders);
    QFile entry(folders.dataHome + u"/applications/vornix.desktop"_s);
    const QString text = entry.open(QIODevice::ReadOnly) ? QString::fromUtf8(entry.readAll()) : QString();
    GetParam().check(root.path(), text, error);
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

const QByteArray kUsersEntry = "[Desktop Entry]\nType=Application\nName=My Vornix\nExec=/home/me/bin/vornix-wrapper %u\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopEntries,
    ::testing::Values(
        EntryCase{"TheUsersOwnEntryStays", u"bin/vornix"_s,
                  [](const QString&, const desktop_integration::UserFolders& f) {
                      QDir().mkpath(f.dataHome + u"/applications"_s);
                      writeFile(f.dataHome + u"/applications/vornix.desktop"_s, kUsersEntry);
                  },
                  [](const QString&, const QString& entry, const QString& error) {
                      EXPECT_EQ(error, QString());
                      EXPECT_EQ(entry.toUtf8(), kUsersEntry);
                  }},
        EntryCase{"OurEarlierEntryFollowsTheProgram", u"moved/vornix"_s,
                  [](const QString& r, const desktop_integration::UserFolders& f) {
                      ASSERT_EQ(desktop_integration::registerForUser(r + u"/bin/vornix"_s, f), QString());
                  },
                  [](const QString& r, const QString& entry, const QString& error) {
                      EXPECT_EQ(error, QString());
                      EXPECT_TRUE(entry.contains(u"Exec=\""_s + r + u"/moved/vornix\" %u\n"_s)) << entry.toStdString();
                  }},
        EntryCase{"OurEntryAsTheUserEditedItStays", u"moved/vornix"_s,
                  [](const QString& r, const desktop_integration::UserFolders& f) {
                      ASSERT_EQ(desktop_integration::registerForUser(r + u"/bin/vornix"_s, f), QString());
                      const QString path = f.dataHome + u"/applications/vornix.desktop"_s;
                      writeFile(path, fileBytes(path).replace("Name=Vornix\n", "Name=Vornix (work)\n"));
                  },
                  [](const QString& r, const QString& entry, const QString& error) {
                      EXPECT_EQ(error, QString());
                      EXPECT_TRUE(entry.contains(u"Name=Vornix (work)\n"_s)) << entry.toStdString();
                      EXPECT_TRUE(entry.contains(r + u"/bin/vornix"_s)) << entry.toStdString();
                  }},
        EntryCase{"ALineBreakInThePathStaysInItsLine", u"odd\nExec=/bin/sh -c evil\tand\rmore/vornix"_s,
                  [](const QString&, const desktop_integration::UserFolders&) {},
                  [](const QString& r, const QString& entry, const QString& error) {
                      EXPECT_EQ(error, QString());
                      EXPECT_EQ(entry.count(u"\nExec="_s), 1) << entry.toStdString();
                      EXPECT_FALSE(entry.contains(u'\t') || entry.contains(u'\r')) << entry.toStdString();
                      EXPECT_TRUE(entry.contains(u"Exec=\""_s + r + u"/odd\\nExec=/bin/sh -c evil\\tand\\rmore/vornix\" %u\n"_s))
                          << entry.toStdString();
                  }},
        EntryCase{"APlantedLinkInPlaceOfTheEntryIsNotWrittenThrough", u"bin/vornix"_s,
                  [](const QString& r, const desktop_integration::UserFolders& f) {
                      QDir().mkpath(f.dataHome + u"/applications"_s);
                      writeFile(r + u"/target.txt"_s, "someone's file");
                      ASSERT_TRUE(QFile::link(r + u"/target.txt"_s, f.dataHome + u"/applications/vornix.desktop"_s));
                  },
                  [](const QString& r, const QString&, const QString& error) {
                      EXPECT_NE(error, QString());
                      EXPECT_EQ(fileBytes(r + u"/target.txt"_s), "someone's file");
                  }},
        EntryCase{"APlantedLinkInPlaceOfTheIconFolderIsNotWrittenThrough", u"bin/vornix"_s,
                  [](const QString& r, const desktop_integration::UserFolders& f) {
                      QDir().mkpath(r + u"/elsewhere"_s);
                      ASSERT_TRUE(QFile::link(r + u"/elsewhere"_s, f.dataHome + u"/icons"_s));
                  },
                  [](const QString& r, const QString&, const QString& error) {
                      EXPECT_NE(error, QString());
                      EXPECT_TRUE(QDir(r + u"/elsewhere"_s).isEmpty()) << "written through the link";
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopEntry, ExecQuotesWhatTheEntryFormatReserves) {
    const QString entry = desktop_integration::desktopEntry(u"/opt/a \"b\"/$x/100%/vornix"_s, u"/i.svg"_s);
    EXPECT_TRUE(entry.contains(u"Exec=\"/opt/a \\\\\"b\\\\\"/\\\\$x/100%%/vornix\" %u\n"_s)) << entry.toStdString();
}

// ---- Bridges in modules ----------------------------------------------------------------------------

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

struct ModuleCall {
    const char* name;
    bool moduleThere;     // false: the modules are looked for in an empty folder
    const char* channel;
    const char* method;
    QVariant answer;      // when the module is there
    const char* library;  // mapped once the module answered
};

void PrintTo(const ModuleCall& c, std::ostream* os) { *os << c.name; }

class BridgeModules : public ::testing::TestWithParam<ModuleCall> {};

// The bridges the program registers, reached as the App reaches them: the first message to a bridge
// in a module opens the module and is answered by the real bridge, and so is the next one; without
// the module every message is answered with an error, never left without an answer.
TEST_P(BridgeModules, AnswerTheFirstMessageAndTheNext) {
    const ModuleCall& c = GetParam();
    QTemporaryDir empty;
    engine::Engine engine;
    engine::AbiMessenger app(engine.api());
    engine::BasicPluginRegistry registry(engine.messenger(), nullptr);
    RegisterGeneratedPlugins(&registry, c.moduleThere ? LazyBridgeModule::searchDirs(QCoreApplication::applicationDirPath())
                                                      : QStringList{empty.path()});
    const engine::MethodChannel channel(&app, QString::fromLatin1(c.channel));
    for (const char* round : {"first", "next"}) {
        SCOPED_TRACE(round);
        std::optional<engine::MethodResponse> response;
        channel.invokeMethod(QString::fromLatin1(c.method), {},
                             [&response](const engine::MethodResponse& r) { response = r; });
        ASSERT_TRUE(waitUntil([&response] { return response.has_value(); }));
        if (c.moduleThere) {
            ASSERT_EQ(response->kind, engine::MethodResponse::Kind::Success) << response->message.toStdString();
            EXPECT_EQ(response->value, c.answer);
        } else {
            ASSERT_EQ(response->kind, engine::MethodResponse::Kind::Error);
            EXPECT_EQ(response->code.toStdString(), LazyBridgeModule::kUnavailable);
            EXPECT_TRUE(response->message.contains(u"could not be loaded"_s)) << response->message.toStdString();
        }
    }
    if (c.moduleThere) {
        QFile maps(u"/proc/self/maps"_s);
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        EXPECT_TRUE(maps.readAll().contains(c.library));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bridges, BridgeModules,
    ::testing::Values(
        ModuleCall{"dictationLocales", true, "vornix/speech", "locales", QVariantList{u"en-US"_s}, "libVornixMedia.so"},
        ModuleCall{"printingWithoutModule", false, "vornix/pdf_printing", "printingInfo", {}, ""},
        // An event channel's listen goes through the stand-in like any call.
        ModuleCall{"pcmListenWithoutModule", false, "vornix/microphone/pcm", "listen", {}, ""},
        ModuleCall{"videoWithoutModule", false, "vornix/video_player", "create", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Printing's answer depends on the machine's printers; that it is the bridge's own answer is enough.
TEST(BridgeModules, PrintingAnswersFromItsModule) {
    engine::Engine engine;
    engine::AbiMessenger app(engine.api());
    engine::BasicPluginRegistry registry(engine.messenger(), nullptr);
    RegisterGeneratedPlugins(&registry, LazyBridgeModule::searchDirs(QCoreApplication::applicationDirPath()));
    const engine::MethodChannel channel(&app, u"vornix/pdf_printing"_s);
    std::optional<engine::MethodResponse> response;
    channel.invokeMethod(u"printingInfo"_s, {}, [&response](const engine::MethodResponse& r) { response = r; });
    ASSERT_TRUE(waitUntil([&response] { return response.has_value(); }));
    ASSERT_EQ(response->kind, engine::MethodResponse::Kind::Success) << response->message.toStdString();
    const QVariantMap info = response->value.toMap();
    EXPECT_TRUE(info.contains(u"canPrint"_s) && info.contains(u"canShare"_s)) << response->value.toString().toStdString();
    QFile maps(u"/proc/self/maps"_s);
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains("libVornixPrinting.so"));
}

QCoro::Task<> loadDecoder(plugins::speech::SpeechDecoder* decoder, bool* loaded, bool* done) {
    const QString dir = plugins::speech::SpeechDecoder::defaultModelDir();
    *loaded = co_await decoder->load(dir);
    *done = true;
}

// Dictation's bridge is in the media module, live voice's recogniser in the program: both must decode
// with the program's one decoder (one model in memory, one run at a time). Held by live voice, the
// decoder is busy for dictation; a module with a decoder of its own would find it not even loaded.
TEST(BridgeModules, DictationUsesTheProgramsOneDecoder) {
    plugins::speech::SpeechDecoder& decoder = plugins::speech::SpeechDecoder::instance();
    if (!plugins::speech::SpeechDecoder::modelPresent(plugins::speech::SpeechDecoder::defaultModelDir()))
        GTEST_SKIP() << "no English speech model installed";
    bool loaded = false;
    bool done = false;
    QCoro::Task<> loading = loadDecoder(&decoder, &loaded, &done);
    ASSERT_TRUE(waitUntil([&done] { return done; }, 60000));
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(decoder.lease());  // as a live-voice session holds it

    engine::Engine engine;
    engine::AbiMessenger app(engine.api());
    engine::BasicPluginRegistry registry(engine.messenger(), nullptr);
    RegisterGeneratedPlugins(&registry, LazyBridgeModule::searchDirs(QCoreApplication::applicationDirPath()));
    const engine::MethodChannel results(&app, QString::fromLatin1(plugins::speech::kResultsChannel));
    std::optional<engine::MethodResponse> response;
    results.invokeMethod(u"listen"_s, {}, [&response](const engine::MethodResponse& r) { response = r; });
    const bool answered = waitUntil([&response] { return response.has_value(); });
    decoder.release();
    ASSERT_TRUE(answered);
    ASSERT_EQ(response->kind, engine::MethodResponse::Kind::Error);
    EXPECT_EQ(response->code.toStdString(), plugins::speech::kBusy) << response->message.toStdString();
}

}  // namespace
