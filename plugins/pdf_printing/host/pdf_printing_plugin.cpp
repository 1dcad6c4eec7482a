/*
 * Serves the PDF printing channel on the host. Each print or share call checks that the bytes
 * start like a PDF and writes them to a temporary folder of their own, then opens either the
 * printer chooser or the share sheet. Printing renders each chosen page to an image on a worker
 * thread and draws it centred onto the printer; a whole document printed to a PDF file is copied
 * as is instead. The Context captured by the handler carries the registrar, the chooser and the
 * share sheet opener, so tests can swap the last two. Print documents are removed once printing
 * ends or is cancelled, while shared ones that another application may still read sit in a static
 * list until the application quits.
 */
#include "plugins/pdf_printing/host/pdf_printing_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/pdf_printing/protocol.h"
#include "plugins/share_sheet/host/share_sheet_plugin.h"
#include "plugins/share_sheet/protocol.h"
#include "plugins/support/dialog_parent.h"
#include "plugins/support/safe_file_name.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <memory>

using namespace Qt::StringLiterals;

namespace plugins::pdf_printing {

namespace {

Q_LOGGING_CATEGORY(lcPdfPrinting, "vornix.pdf_printing")

constexpr int kMaxRenderDpi = 300;  // enough for print; keeps a page's raster within ~35 MB

// Appends ".pdf" only when the made-safe name lacks it in any letter case: a safe name "Report"
// becomes "Report.pdf", while "a.PDF" stays as it is.
QString pdfFileName(const QString& name) {
    QString safe = support::safeFileName(name, u"document.pdf"_s);
    if (!safe.endsWith(u".pdf"_s, Qt::CaseInsensitive)) safe += u".pdf"_s;
    return safe;
}

// Removes the temporary folder of a document written by writeTemporary.
void removeTemporary(const QString& path) {
    // The file goes first because rmdir only removes an empty folder; the folder is the file's own
    // one from writeTemporary.
    QFile::remove(path);
    QDir().rmdir(QFileInfo(path).absolutePath());
}

// Shared documents that another application may still be reading (one opened with it, a copy on the
// clipboard, a mail that names the file): they stay until the program ends.
QStringList& sharedUntilExit() {
    // A function-local static, so the list exists on first use from any caller.
    static QStringList paths;
    return paths;
}

// The share sheet is done with a document: it goes at once unless something outside still needs it.
void releaseShared(const QString& path, const QString& action) {
    // Only opened, copied and emailed keep the file; every other action deletes it and its folder
    // at once.
    if (action == share_sheet::kOpened || action == share_sheet::kCopied || action == share_sheet::kEmailed) {
        // The one-time initializer connects the quit hook on the first kept document only, so
        // removeSharedDocuments is never connected twice.
        static const bool removedAtExit = [] {
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &PdfPrintingPlugin::removeSharedDocuments);
            return true;
        }();
        Q_UNUSED(removedAtExit);
        sharedUntilExit().append(path);
        return;
    }
    removeTemporary(path);
}

// Writes the document into a new temporary folder of its own; empty with `error` set on failure.
QString writeTemporary(const QByteArray& bytes, const QString& name, const QString& prefix, QString* error) {
    // QTemporaryDir replaces the XXXXXX tail with random characters, giving each document a new
    // folder so equal names never clash.
    QTemporaryDir folder(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(prefix + u"XXXXXX"_s));
    folder.setAutoRemove(false);  // removed once the print or the share sheet is done with it
    if (!folder.isValid()) {
        *error = u"Could not create a temporary folder: "_s + folder.errorString();
        return {};
    }
    QSaveFile file(folder.filePath(pdfFileName(name)));
    // QSaveFile writes to a temporary file and commit renames it into place, so a failed write
    // leaves no partial PDF; a short write also counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = u"Could not write "_s + file.fileName() + u": "_s + file.errorString();
        return {};
    }
    // The full path; callers later derive the folder from it when removing.
    return file.fileName();
}

// Runs on a worker: rendering pages at print resolution takes a while. Empty on success.
QString printDocument(const QString& path, std::shared_ptr<QPrinter> printer) {
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None) return u"The PDF document could not be read"_s;
    const int pages = document.pageCount();
    // The copy shortcut applies only when the dialog chose PDF file output for all pages; a page
    // range still goes through rendering.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty() &&
        printer->printRange() == QPrinter::AllPages) {
        // Printing a whole PDF into a PDF file: the document itself, not a raster of it.
        QFile::remove(printer->outputFileName());  // the dialog asked before replacing
        // QFile::copy does not overwrite an existing file, which is why the old one is removed
        // just before.
        return QFile::copy(path, printer->outputFileName()) ? QString()
                                                             : u"Could not write "_s + printer->outputFileName();
    }
    // Dialog page numbers are 1-based and clamped to the document: a range of 0 to 12 on a 10-page
    // document prints pages 1 to 10. Any choice other than a page range prints all pages.
    const int first = printer->printRange() == QPrinter::PageRange ? std::max(1, printer->fromPage()) : 1;
    const int last = printer->printRange() == QPrinter::PageRange ? std::min(pages, printer->toPage()) : pages;
    QPainter painter;
    if (!painter.begin(printer.get())) return u"The printer could not be started"_s;
    // Render resolution is the printer's own, capped at 300: a 1200 dpi printer gets 300 dpi
    // images. An A4 page of 595x842 points then renders as 2479x3508 pixels.
    const int dpi = std::min(printer->resolution(), kMaxRenderDpi);
    for (int page = first; page <= last; ++page) {
        // newPage is called only between pages, so no blank page trails the job.
        if (page > first) printer->newPage();
        // QtPdf pages are 0-based while the loop counts from 1.
        const QSizeF points = document.pagePointSize(page - 1);
        const QImage image = document.render(page - 1, (points * dpi / 72.0).toSize());
        if (image.isNull()) return u"Page "_s + QString::number(page) + u" could not be rendered"_s;
        // The image is scaled to fit the painter's viewport with its aspect kept, then centred. A
        // 2479x3508 image on a 4000x5000 viewport becomes 3533x5000, with a 233-pixel margin on
        // each side.
        const QRect area = painter.viewport();
        const QSize fitted = image.size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
                           fitted.width(), fitted.height());
        painter.drawImage(target, image);
    }
    // painter.end finishes the job; false there is reported as a failed print.
    return painter.end() ? QString() : u"The printer did not finish the job"_s;
}

// Awaits the worker, then removes the temporary file whether or not printing worked, and answers
// the call exactly once.
QCoro::Task<> printWhenChosen(QString path, std::shared_ptr<QPrinter> printer, engine::MethodResult result) {
    const QString error = co_await QtConcurrent::run(printDocument, path, printer);
    removeTemporary(path);
    if (!error.isEmpty()) {
        qCWarning(lcPdfPrinting).noquote() << "PdfPrinting:" << error;
        result.error(kPrintFailed, error);
        co_return;
    }
    qCDebug(lcPdfPrinting).noquote() << "PdfPrinting: printed" << printer->docName();
    result.success(true);
}

// Prints the file at path after the chooser's set-up; `done` hears whether it was printed, or the problem.
// The file stays (the share sheet may still hand it on).
QCoro::Task<> printFile(QString path, std::shared_ptr<QPrinter> printer, std::function<void(bool, const QString&)> done) {
    // Reports through the share sheet's done callback rather than a method result.
    auto job = QtConcurrent::run(printDocument, path, printer);
    const QString error = co_await job;
    if (!error.isEmpty()) qCWarning(lcPdfPrinting).noquote() << "PdfPrinting:" << error;
    done(error.isEmpty(), error);
}

// State copied into the channel handler. The registrar is a QPointer, so a destroyed registrar
// reads as null when the dialog parent is looked up.
struct Context {
    QPointer<engine::PluginRegistrar> registrar;
    PdfPrintingPlugin::PrinterChooser chooser;
    share_sheet::ShareSheetDialog::Opener opener;
};

void handle(const Context& context, const engine::MethodCall& call, const engine::MethodResult& result) {
    if (call.method == kPrintingInfo) {
        // Always answers that printing and sharing are possible, together with the printer names
        // Qt currently sees.
        result.success(QVariantMap{{kCanPrint, true}, {kCanShare, true}, {kPrinters, QPrinterInfo::availablePrinterNames()}});
        return;
    }
    if (call.method != kPrintPdf && call.method != kSharePdf) {
        result.notImplemented();
        return;
    }
    const QVariantMap args = call.arguments.toMap();
    const QVariant bytesArg = args.value(kBytesArg);
    // Only a real byte array is accepted; a string with the same content is refused.
    if (bytesArg.metaType().id() != QMetaType::QByteArray) {
        result.error(kInvalidArgument, u"The document must be given as bytes"_s);
        return;
    }
    const QByteArray bytes = bytesArg.toByteArray();
    // A cheap signature check before touching the disk; the full parse comes later through
    // QPdfDocument.
    if (!bytes.startsWith("%PDF-")) {
        result.error(kInvalidPdf, u"The bytes are not a PDF document"_s);
        return;
    }
    const QString name = args.value(kNameArg).toString();
    QString error;
    // The folder prefix tells print folders and share folders apart.
    const QString path = writeTemporary(bytes, name, call.method == kPrintPdf ? u"vornix-print-"_s : u"vornix-share-"_s, &error);
    if (path.isEmpty()) {
        result.error(kIoError, error);
        return;
    }
    QWidget* parent = support::dialogParent(context.registrar.data());

    if (call.method == kSharePdf) {
        const QString subject = args.value(kSubjectArg).toString();
        // Without a subject, the file name fills the first field while the subject field stays
        // empty.
        share_sheet::ShareRequest request{subject.isEmpty() ? QFileInfo(path).fileName() : subject, subject,
                                          args.value(kTextArg).toString(), {path}, {}};
        // The sheet's Print action validates the file, makes a printer named after it and runs the
        // same chooser; a cancel answers done(false) with no message.
        request.print = [path, chooser = context.chooser](QWidget* sheet, std::function<void(bool, const QString&)> done) {
            QPdfDocument document;
            if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
                return done(false, u"The PDF document could not be read"_s);
            auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
            printer->setDocName(QFileInfo(path).completeBaseName());
            chooser(printer.get(), document.pageCount(), sheet, [path, printer, done](bool accepted) {
                if (!accepted) return done(false, QString());
                // printFile leaves the file in place; its removal follows the sheet's final action
                // in releaseShared.
                printFile(path, printer, done);
            });
        };
        // The call is answered only when the sheet reports its action, and that action also
        // decides whether the file is kept.
        share_sheet::ShareSheetDialog::present(std::move(request), context.opener, parent,
                                               [result, path](const QString& action) {
                                                   releaseShared(path, action);
                                                   result.success(action);
                                               });
        return;
    }

    // On the print path the document must parse and have at least one page; otherwise its folder
    // is removed and the call fails with invalid-pdf.
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) {
        removeTemporary(path);
        result.error(kInvalidPdf, u"The PDF document could not be read"_s);
        return;
    }
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    const QString jobName = args.value(kJobNameArg).toString();
    // The job name falls back to the file's base name, e.g. Report for Report.pdf.
    printer->setDocName(jobName.isEmpty() ? QFileInfo(path).completeBaseName() : jobName);
    // The chooser answers asynchronously. A cancel removes the file and answers false; an accept
    // starts the worker print, which answers later.
    context.chooser(printer.get(), document.pageCount(), parent, [printer, path, result](bool accepted) {
        if (!accepted) {
            removeTemporary(path);
            result.success(false);
            return;
        }
        printWhenChosen(path, printer, result);
    });
}

}  // namespace

void PdfPrintingPlugin::removeSharedDocuments() {
    // Removes each kept document with its folder, then empties the list so a second call does
    // nothing.
    for (const QString& path : std::as_const(sharedUntilExit())) removeTemporary(path);
    sharedUntilExit().clear();
}

PdfPrintingPlugin::PrinterChooser PdfPrintingPlugin::printDialog() {
    return [](QPrinter* printer, int pageCount, QWidget* parent, std::function<void(bool)> done) {
        // Allocated on the heap and deleted on close, because open() returns at once and the
        // dialog must outlive this lambda.
        auto* dialog = new QPrintDialog(printer, parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Limits the range spin boxes to the document's pages and offers the page range option.
        dialog->setMinMax(1, pageCount);
        dialog->setOption(QAbstractPrintDialog::PrintPageRange);
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [done = std::move(done)](int code) { done(code == QDialog::Accepted); });
        dialog->open();
    };
}

void PdfPrintingPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // Production wiring: the real print dialog and the share sheet's default opener.
    registerWithRegistrar(registrar, printDialog(), share_sheet::ShareSheetPlugin::defaultOpener());
}

void PdfPrintingPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar, PrinterChooser chooser,
                                              share_sheet::ShareSheetDialog::Opener opener) {
    Context context{registrar, std::move(chooser), std::move(opener)};
    // Each call is handled with the Context copy captured here.
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([context](const engine::MethodCall& call, const engine::MethodResult& result) {
            handle(context, call, result);
        });
}

}  // namespace plugins::pdf_printing
