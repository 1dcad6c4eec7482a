/*
 * Application-side calls to the PDF printing host. Each static method builds its argument map with
 * a plain helper, invokes one method on a fresh channel over the application messenger, and
 * converts the reply to its result type. The reply becomes a PrintingInfo, a bool, or the share
 * sheet's action string.
 */
#include "plugins/pdf_printing/client/pdf_printing.h"

#include "engine/method_channel.h"
#include "plugins/pdf_printing/protocol.h"

namespace plugins::pdf_printing {

namespace {
// A new channel object on each call, bound to the protocol's channel name on the application
// messenger.
engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}
// Built outside the coroutines: g++ 12 cannot take a braced list inside a coroutine body.
QVariantMap printArgs(const QByteArray& bytes, const QString& name, const QString& jobName) {
    return {{kBytesArg, bytes}, {kNameArg, name}, {kJobNameArg, jobName}};
}
QVariantMap shareArgs(const QByteArray& bytes, const QString& name, const QString& subject, const QString& text) {
    return {{kBytesArg, bytes}, {kNameArg, name}, {kSubjectArg, subject}, {kTextArg, text}};
}
// Missing keys read as false and an empty list, so an empty map gives a PrintingInfo where nothing
// is available.
PrintingInfo toInfo(const QVariantMap& map) {
    return {map.value(kCanPrint).toBool(), map.value(kCanShare).toBool(), map.value(kPrinters).toStringList()};
}
}  // namespace

QCoro::Task<PrintingInfo> PdfPrinting::printingInfo() {
    // The reply is read as a map; any other reply becomes an empty map and so the all-false info.
    co_return toInfo((co_await channel().invoke(kPrintingInfo)).toMap());
}

QCoro::Task<bool> PdfPrinting::printPdf(QByteArray bytes, QString name, QString jobName) {
    const QVariant args = printArgs(bytes, name, jobName);
    co_return (co_await channel().invoke(kPrintPdf, args)).toBool();
}

QCoro::Task<QString> PdfPrinting::sharePdf(QByteArray bytes, QString name, QString subject, QString text) {
    const QVariant args = shareArgs(bytes, name, subject, text);
    co_return (co_await channel().invoke(kSharePdf, args)).toString();
}

}  // namespace plugins::pdf_printing
