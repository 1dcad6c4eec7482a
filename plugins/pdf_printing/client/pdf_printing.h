// The application's printing and sharing of finished PDF documents.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace plugins::pdf_printing {

struct PrintingInfo {
    bool canPrint = false;
    bool canShare = false;
    QStringList printers;
};

// Failures throw engine::PlatformException ("invalid-pdf", "print-failed", "io-error").
class PdfPrinting {
public:
    static QCoro::Task<PrintingInfo> printingInfo();
    // Opens the print dialog for the document; true once printed, false when the user cancelled.
    static QCoro::Task<bool> printPdf(QByteArray bytes, QString name, QString jobName = {});
    // Writes the document to a temporary file named `name` and opens the share sheet with it;
    // answers the sheet's action.
    static QCoro::Task<QString> sharePdf(QByteArray bytes, QString name, QString subject = {}, QString text = {});
};

}  // namespace plugins::pdf_printing
