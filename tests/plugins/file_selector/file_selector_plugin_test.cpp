/*
 * Tests the file selector plugin by running each client call as a coroutine task and acting as the
 * user in the QFileDialog it opens. withDialog starts the task, waits for the dialog, lets a
 * callback inspect it and accept, reject or answer it, then waits for the task and returns its
 * value or rethrows its error. The cases check how a suggested name is made safe, how extension
 * filters are built, and what a cancelled dialog returns.
 */
#include "plugin_test_fixture.h"
#include "plugins/file_selector/client/file_selector.h"
#include "plugins/file_selector/host/file_selector_plugin.h"
#include "plugins/file_selector/protocol.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace plugins::file_selector;

namespace {

class FileSelectorTest : public vornix_test::PluginFixture {
protected:
    // Registers the host before each test so that client calls have something to answer them.
    void SetUp() override { FileSelectorPlugin::registerWithRegistrar(registrar(QString::fromLatin1(kRegistrarName))); }

    // Runs `task` while `act` plays the user in the dialog it opens.
    template <typename T>
    T withDialog(QCoro::Task<T> task, const std::function<void(QFileDialog*)>& act) {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        // The started task writes its result into value, or its exception into error, and sets
        // done when it finishes.
        auto running = vornix_test::start(std::move(task), &value, &error, &done);
        QFileDialog* dialog = vornix_test::waitForWindow<QFileDialog>();
        // Throwing makes the test fail instead of hanging while it waits for an answer that will
        // never come.
        if (!dialog) throw std::runtime_error("no file dialog appeared");
        act(dialog);
        if (!vornix_test::waitUntil([&] { return done; })) throw std::runtime_error("the dialog did not answer");
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
    QTemporaryDir folder;
};

TEST_F(FileSelectorTest, SaveFileWritesTheBytesUnderTheSuggestedSafeName) {
    // The suggested name starts with "../". The dialog must show only the base name, and the file
    // must be written into the chosen folder.
    const DialogOptions options{u"Save Vornix Data Export"_s, folder.path(), {{u"JSON"_s, {u"json"_s}}},
                                u"../vornix-data-export-1700000000000.json"_s};
    QString suggested;
    const QString path = withDialog(FileSelector::saveFile(QByteArray("{\n  \"a\": 1\n}"), options), [&](QFileDialog* d) {
        EXPECT_EQ(d->windowTitle(), u"Save Vornix Data Export"_s);
        EXPECT_EQ(d->nameFilters().value(0), u"JSON (*.json)"_s);
        suggested = d->findChild<QLineEdit*>(u"fileNameEdit"_s)->text();
        // accept is reached through QDialog, where it is public; the call still dispatches to
        // QFileDialog's override.
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(suggested, u"vornix-data-export-1700000000000.json"_s);
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{\n  \"a\": 1\n}"));
}

TEST_F(FileSelectorTest, CancelledDialogsAnswerNothing) {
    // When the dialog is cancelled, single-path calls return a null string and openFiles returns
    // an empty list.
    EXPECT_TRUE(withDialog(FileSelector::getSaveLocation({}), [](QFileDialog* d) { d->reject(); }).isNull());
    EXPECT_TRUE(withDialog(FileSelector::openFiles({}), [](QFileDialog* d) { d->reject(); }).isEmpty());
    EXPECT_TRUE(withDialog(FileSelector::getDirectory({}), [](QFileDialog* d) { d->reject(); }).isNull());
}

TEST_F(FileSelectorTest, OpenFilesWithAnExtensionFilter) {
    for (const char* name : {"a.pdf", "b.pdf"}) {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The label contains parentheses, one extension has a leading dot, one has "*.", and one
    // contains a semicolon; the expected filter shows how each is handled.
    const DialogOptions options{{}, folder.path(), {{u"Documents (PDF)"_s, {u".pdf"_s, u"*.doc"_s, u"x;rm"_s}}}, {}};
    const QStringList paths = withDialog(FileSelector::openFiles(options), [](QFileDialog* d) {
        // Parentheses in the label and unsafe extensions cannot break the pattern list.
        EXPECT_EQ(d->nameFilters().value(0), u"Documents PDF (*.pdf *.doc)"_s);
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        vornix_test::answerFileDialog(d, {u"a.pdf"_s, u"b.pdf"_s});
    });
    ASSERT_EQ(paths.size(), 2);
    // Returned paths are absolute.
    EXPECT_TRUE(paths.contains(QFileInfo(folder.filePath(u"a.pdf"_s)).absoluteFilePath()));
}

}  // namespace
