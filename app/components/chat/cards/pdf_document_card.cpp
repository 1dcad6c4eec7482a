/*
 * Shows an HTML answer as a file card whose title is the body's first h1, or a localized default.
 * Preview opens the body's plain text in a TextPreviewDialog. Download captures the title and text
 * by value, builds a kit::pdf document on a worker, and routes it through the shared download path
 * with pdf set. If that fails, the raw HTML body is copied to the clipboard.
 */
#include "components/chat/cards/pdf_document_card.h"

#include "components/chat/cards/generated_file_download.h"
#include "components/chat/cards/text_preview_dialog.h"
#include "components/chat/chat_texts.h"
#include "utils/generated_files.h"

using namespace Qt::StringLiterals;

namespace {
// Uses the parent widget for the localized text because the card itself is not constructed yet
// when the base-class initializer runs.
QString titleOf(const QString& body, const QWidget* context) {
    return generated_files::h1Title(body).value_or(chatText(context, u"generated_pdf_document"));
}
}  // namespace

PDFDocumentCard::PDFDocumentCard(QString body, bool dark, QWidget* parent)
    : GeneratedFileCard(titleOf(body, parent), chatText(parent, u"formatted_pdf_document"), u"pdf"_s,
                        chatText(parent, u"preview_txt"), dark, parent),
      _body(std::move(body)), _dark(dark) {
    setObjectName(u"pdfDocumentCard"_s);
    connect(this, &GeneratedFileCard::previewRequested, this, &PDFDocumentCard::preview);
    connect(this, &GeneratedFileCard::downloadRequested, this, &PDFDocumentCard::download);
}

// Static, so it can be built without a card; the footer's {page} and {pages} placeholders are
// passed to kit::pdf exactly as written.
kit::pdf::Document PDFDocumentCard::document(const QString& title, const QString& text) {
    kit::pdf::Document d;
    d.title = title;
    d.creator = u"Vornix AI"_s;
    d.margin = 36;
    d.header.left = title;
    d.header.leftStyle = {14, true, QColor(0x0F172A)};
    d.header.right = u"Vornix AI"_s;
    d.header.rightStyle = {10, false, QColor(0x64748B)};
    d.header.padding = 8;
    d.header.ruleWidth = 1;
    d.header.ruleColour = QColor(0xE2E8F0);
    d.header.gap = 16;
    d.footer.right = u"Page {page} of {pages}"_s;
    d.footer.rightStyle = {9, false, QColor(0x94A3B8)};
    d.footer.gap = 16;
    d.body.append({text, {11, false, QColor(0x1E293B)}, 1.5});
    return d;
}

void PDFDocumentCard::preview() {
    TextPreviewDialog::open(this, u":/svgs/chat/document.svg"_s, QColor(0xDC2626), title(),
                            generated_files::htmlToText(_body), _dark);
}

void PDFDocumentCard::download() {
    answer_cards::Download d;
    // Title and text are captured by value, so building the PDF does not depend on the card still
    // existing.
    d.build = [title = title(), text = generated_files::htmlToText(_body)]() -> QCoro::Task<QByteArray> {
        kit::pdf::Document doc = document(title, text);
        const kit::pdf::Result pdf = co_await kit::pdf::buildOnWorker(std::move(doc));
        co_return pdf.bytes;
    };
    d.fileName = generated_files::fileSlug(title(), u"document"_s) + u".pdf"_s;
    d.subject = title();
    d.pdf = true;
    d.successToast = u"PDF downloaded successfully!"_s;
    // The fallback copies the raw HTML body rather than the plain text shown in the preview.
    d.fallbackText = _body;
    d.fallbackToast = u"PDF text copied to clipboard"_s;
    answer_cards::startDownload(this, std::move(d));
}
