// One main for every test binary: a QApplication on the offscreen platform, so widget tests
// can run without a display, and a private temporary XDG tree so no test touches real data.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    // Qt reads the user folders (Pictures, Downloads, Documents ...) from user-dirs.dirs in the config
    // folder, not from the environment: point them all into the temporary tree.
    QDir().mkpath(home.path() + "/config");
    QFile dirs(home.path() + "/config/user-dirs.dirs");
    if (dirs.open(QIODevice::WriteOnly)) {
        for (const char* entry : {"DESKTOP=Desktop", "DOWNLOAD=Downloads", "DOCUMENTS=Documents", "MUSIC=Music",
                                  "PICTURES=Pictures", "VIDEOS=Videos", "TEMPLATES=Templates", "PUBLICSHARE=Public"}) {
            const QByteArray e(entry);
            const qsizetype eq = e.indexOf('=');
            dirs.write("XDG_" + e.left(eq) + "_DIR=\"" + home.path().toUtf8() + "/" + e.mid(eq + 1) + "\"\n");
        }
        dirs.close();
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
