/*
 * Tests the PDF printing bridge through its App client over the real channels. The fixture
 * registers the host plugin with a print-dialog callback that records the offered page count and
 * job name. Depending on the fixture's printTo and range fields, the callback either cancels or
 * points the printer at a PDF file, optionally for a page range. Each test sets those fields
 * before calling printPdf or sharePdf and then inspects the written file. The share tests start
 * sharePdf without awaiting it, press buttons on the ShareSheetDialog that appears, and check the
 * answered action, the clipboard and the temporary files left behind.
 */
#include <QFile>
#include "plugin_test_fixture.h"
#include "plugins/pdf_printing/client/pdf_printing.h"
#include "plugins/pdf_printing/host/pdf_printing_plugin.h"
#include "plugins/pdf_printing/protocol.h"

#include "engine/method_channel.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace plugins::pdf_printing;
using plugins::share_sheet::ShareSheetDialog;
using vornix_test::run;

namespace {

// One colour per page of the generated document. The range test uses it again to check which
// source page each printed page came from.
const QList<QColor> kPageColours{Qt::red, Qt::green, Qt::blue};

// A three-page document, each page filled with its own colour.
QByteArray threePagePdf() {
    // Writes an A5 PDF into memory. newPage is called before every page but the first, and each
    // page's viewport is filled with its colour. painter.end() finishes the document in the buffer
    // before the bytes are returned.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    for (int i = 0; i < kPageColours.size(); ++i) {
        if (i > 0) writer.newPage();
        painter.fillRect(painter.viewport(), kPageColours[i]);
    }
    painter.end();
    return bytes;
}

class PdfPrintingTest : public vornix_test::PluginFixture {
protected:
    // The print callback receives the printer, the page count, a parent widget and a completion
    // callback. Calling done(false) is a cancel; done(true) after setting PDF output prints to the
    // file in printTo. The last argument answers true for every URL.
    void SetUp() override {
        PdfPrintingPlugin::registerWithRegistrar(
            registrar(QString::fromLatin1(kRegistrarName)),
            [this](QPrinter* printer, int pageCount, QWidget*, std::function<void(bool)> done) {
                // Recorded before the cancel check, so a cancelled print still reports what was
                // offered.
                offeredPages = pageCount;
                jobName = printer->docName();
                if (!printTo) {
                    done(false);
                    return;
                }
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(*printTo);
                if (range) {
                    printer->setPrintRange(QPrinter::PageRange);
                    // setFromTo is 1-based, so range {2, 3} selects the second and third source
                    // pages.
                    printer->setFromTo(range->first, range->second);
                }
                done(true);
            },
            [](const QUrl&) { return true; });
    }
    // Receives the printed files and is removed with the fixture.
    QTemporaryDir folder;
    std::optional<QString> printTo;  // none: the user cancels
    // Unset means the whole document is printed.
    std::optional<std::pair<int, int>> range;
    int offeredPages = 0;
    QString jobName;
};

// With no range, the file written by the PDF printer must equal the input byte for byte. It is not
// a re-rendering.
TEST_F(PdfPrintingTest, WholeDocumentToAPdfPrinterIsTheDocumentItself) {
    const QByteArray pdf = threePagePdf();
    printTo = folder.filePath(u"printed.pdf"_s);
    EXPECT_TRUE(run(PdfPrinting::printPdf(pdf, u"Vornix_chat.pdf"_s, u"Vornix Conversation"_s)));
    EXPECT_EQ(offeredPages, 3);
    EXPECT_EQ(jobName, u"Vornix Conversation"_s);
    QFile out(*printTo);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), pdf);
}

TEST_F(PdfPrintingTest, PageRangeIsRenderedPageByPage) {
    printTo = folder.filePath(u"range.pdf"_s);
    range = {2, 3};
    // The generous 60 s timeout allows for rendering pages one by one.
    EXPECT_TRUE(run(PdfPrinting::printPdf(threePagePdf(), u"doc"_s), 60000));
    QPdfDocument printed;
    ASSERT_EQ(printed.load(*printTo), QPdfDocument::Error::None);
    ASSERT_EQ(printed.pageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        // Each printed page is rendered at 60×80 and sampled at its centre, (30, 40). A tolerance
        // of 40 per channel absorbs rendering and colour-conversion differences.
        const QImage image = printed.render(page, QSize(60, 80));
        const QColor centre = image.pixelColor(30, 40);
        // Printed page 0 is source page 2, so it must be green (kPageColours[1]), and printed page
        // 1 must be blue.
        const QColor expected = kPageColours[page + 1];
        EXPECT_NEAR(centre.red(), expected.red(), 40) << "page " << page;
        EXPECT_NEAR(centre.green(), expected.green(), 40) << "page " << page;
        EXPECT_NEAR(centre.blue(), expected.blue(), 40) << "page " << page;
    }
}

// printTo is left unset, so the callback calls done(false) and printPdf answers false rather than
// throwing.
TEST_F(PdfPrintingTest, CancelledPrintAnswersFalse) {
    EXPECT_FALSE(run(PdfPrinting::printPdf(threePagePdf(), u"doc.pdf"_s)));
}

TEST_F(PdfPrintingTest, BytesThatAreNoPdfAreRefused) {
    // Three inputs that must all fail with "invalid-pdf": no bytes at all, a PDF header that is
    // not at the start, and a header followed by no real document.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("<html>%PDF-</html>"), QByteArray("%PDF-1.4 truncated")}) {
        try {
            run(PdfPrinting::printPdf(bytes, u"x.pdf"_s));
            // Reached only when printPdf returned instead of throwing.
            ADD_FAILURE() << "printed " << bytes.constData();
        } catch (const engine::PlatformException& e) {
            EXPECT_EQ(e.code, u"invalid-pdf"_s);
        }
    }
}

// The asked name "../Vornix_my_chat" loses its leading "../" and gains ".pdf". The file is written
// under the system temporary folder with the document's exact bytes.
TEST_F(PdfPrintingTest, ShareWritesATemporaryFileUnderTheAskedSafeName) {
    const QByteArray pdf = threePagePdf();
    std::optional<QString> action;
    std::exception_ptr error;
    bool done = false;
    // Started without waiting, because sharePdf ends only once the sheet is used. running keeps
    // the task alive while the loop runs.
    auto running = vornix_test::start(PdfPrinting::sharePdf(pdf, u"../Vornix_my_chat"_s, u"Vornix Response PDF"_s),
                                      &action, &error, &done);
    auto* sheet = vornix_test::waitForWindow<ShareSheetDialog>();
    ASSERT_TRUE(sheet);
    sheet->findChild<QPushButton*>(u"copyButton"_s)->click();
    ASSERT_TRUE(vornix_test::waitUntil([&] { return done; }));
    ASSERT_FALSE(error);
    EXPECT_EQ(*action, u"copied"_s);
    // Copying puts exactly one file URL on the clipboard, pointing at the shared file.
    const QList<QUrl> urls = QApplication::clipboard()->mimeData()->urls();
    ASSERT_EQ(urls.size(), 1);
    const QFileInfo shared(urls.front().toLocalFile());
    EXPECT_EQ(shared.fileName(), u"Vornix_my_chat.pdf"_s);
    // Both sides go through QFileInfo so the prefix comparison uses absolute forms of the same
    // paths.
    EXPECT_TRUE(shared.absoluteFilePath().startsWith(QFileInfo(QDir::tempPath()).absoluteFilePath()));
    QFile f(shared.absoluteFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), pdf);
}

// A shared document goes once the sheet is done with it; one that another application may still read
// (opened with it, copied, named in a mail) stays until the program ends, and then goes too.
TEST_F(PdfPrintingTest, TheSharedDocumentGoesWhenNothingNeedsItAnyMore) {
    // A temporary folder of this test's own: other tests running beside it share documents too.
    QTemporaryDir ownTemp;
    ASSERT_TRUE(ownTemp.isValid());
    // Restores TMPDIR when the test ends, including on an early return from a failed ASSERT. A
    // null value means the variable was unset before and is unset again.
    struct TempFolder {
        QByteArray before = qgetenv("TMPDIR");
        ~TempFolder() { before.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", before); }
    } restore;
    // On Unix QDir::tempPath follows TMPDIR, so every share below lands in ownTemp.
    qputenv("TMPDIR", QFile::encodeName(ownTemp.path()));
    const QByteArray pdf = threePagePdf();
    // Only a dismissal deletes the file at once. Opening, copying and mailing keep it until
    // removeSharedDocuments runs.
    const struct {
        const char* button;
        const char* action;
        bool keptUntilExit;
    } cases[] = {{"closeButton", "dismissed", false},
                 {"openButton", "opened", true},
                 {"copyButton", "copied", true},
                 {"emailButton", "emailed", true}};
    QStringList kept;
    QStringList earlier = QDir::temp().entryList({u"vornix-share-*"_s}, QDir::Dirs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        std::optional<QString> action;
        std::exception_ptr error;
        bool done = false;
        auto running = vornix_test::start(PdfPrinting::sharePdf(pdf, u"Shared"_s), &action, &error, &done);
        auto* sheet = vornix_test::waitForWindow<ShareSheetDialog>();
        ASSERT_TRUE(sheet);
        // The file the sheet offers: the one new folder of shared documents.
        QStringList folders = QDir::temp().entryList({u"vornix-share-*"_s}, QDir::Dirs);
        for (const QString& before : std::as_const(earlier)) folders.removeAll(before);
        ASSERT_EQ(folders.size(), 1);
        const QStringList files = QDir(QDir::temp().filePath(folders.first())).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        const QString path = QDir(QDir::temp().filePath(folders.first())).filePath(files.first());
        earlier << folders.first();
        auto* button = sheet->findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        button->click();
        ASSERT_TRUE(vornix_test::waitUntil([&] { return done; }));
        ASSERT_FALSE(error);
        EXPECT_EQ(*action, QString::fromLatin1(c.action));
        ASSERT_FALSE(path.isEmpty());
        // The file and its folder either both go at once or both stay.
        EXPECT_EQ(QFile::exists(path), c.keptUntilExit);
        EXPECT_EQ(QFileInfo::exists(QFileInfo(path).absolutePath()), c.keptUntilExit) << "its folder goes with it";
        if (c.keptUntilExit) kept << path;
    }
    // Every file kept by the earlier cases, with its folder, must be gone after this call.
    PdfPrintingPlugin::removeSharedDocuments();   // what the program's end runs
    for (const QString& path : std::as_const(kept)) {
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()));
    }
}

// The sheet's Print: a cancelled print dialog leaves the sheet open (closing it then is a dismissal);
// a print answers "printed", and the shared file is still there for the sheet's other actions.
TEST_F(PdfPrintingTest, TheShareSheetPrintsTheDocument) {
    const QByteArray pdf = threePagePdf();
    // Two passes: first the print dialog is cancelled, then it prints to a file.
    for (const bool print : {false, true}) {
        SCOPED_TRACE(print ? "printed" : "cancelled");
        // printTo is reset on every pass, so the cancelled pass never prints into the previous
        // file.
        printTo.reset();
        if (print) printTo = folder.filePath(u"from_sheet.pdf"_s);
        offeredPages = 0;
        std::optional<QString> action;
        std::exception_ptr error;
        bool done = false;
        auto running = vornix_test::start(PdfPrinting::sharePdf(pdf, u"Report"_s), &action, &error, &done);
        auto* sheet = vornix_test::waitForWindow<ShareSheetDialog>();
        ASSERT_TRUE(sheet);
        auto* button = sheet->findChild<QPushButton*>(u"printButton"_s);
        ASSERT_TRUE(button);
        button->click();
        // Checked right after click(), with no loop spinning: the print callback ran within the
        // click.
        EXPECT_EQ(offeredPages, 3);
        EXPECT_EQ(jobName, u"Report"_s);
        if (!print) {
            // For 100 ms the share must not finish: a cancelled print leaves the sheet open.
            EXPECT_TRUE(vornix_test::staysFalse([&] { return done; }, 100)) << "the sheet closed by itself";
            EXPECT_FALSE(done);  // still open
            sheet->findChild<QPushButton*>(u"closeButton"_s)->click();
        }
        ASSERT_TRUE(vornix_test::waitUntil([&] { return done; }));
        ASSERT_FALSE(error);
        EXPECT_EQ(*action, print ? u"printed"_s : u"dismissed"_s);
        // The printed file equals the shared document, as in the direct print test.
        if (print) {
            QFile out(*printTo);
            ASSERT_TRUE(out.open(QIODevice::ReadOnly));
            EXPECT_EQ(out.readAll(), pdf);
        }
    }
}

}  // namespace
