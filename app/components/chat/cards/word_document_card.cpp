/*
 * Shows an answer's HTML document as a card. The card's title is the document's first h1 heading,
 * or a fixed title when the document has none. The card's preview signal opens the document's
 * plain text in the preview dialog. Its download signal hands a download description to
 * answer_cards::startDownload, which builds Office HTML from the body with its outer fence
 * removed.
 */
#include "components/chat/cards/word_document_card.h"

#include "components/chat/cards/generated_file_download.h"
#include "components/chat/cards/text_preview_dialog.h"
#include "components/chat/chat_texts.h"
#include "utils/generated_files.h"

using namespace Qt::StringLiterals;

WordDocumentCard::WordDocumentCard(QString body, bool dark, QWidget* parent)
    : GeneratedFileCard(generated_files::h1Title(body).value_or(u"Generated Word Document"_s),
                        u"Formatted Word Document (.docx)"_s, u"docx"_s, chatText(parent, u"preview_txt"), dark, parent),
      _body(std::move(body)), _dark(dark) {
    setObjectName(u"wordDocumentCard"_s);
    connect(this, &GeneratedFileCard::previewRequested, this, &WordDocumentCard::preview);
    connect(this, &GeneratedFileCard::downloadRequested, this, &WordDocumentCard::download);
}

void WordDocumentCard::preview() {
    TextPreviewDialog::open(this, u":/svgs/chat/document.svg"_s, QColor(0x2B579A), title(),
                            generated_files::htmlToText(_body), _dark);
}

void WordDocumentCard::download() {
    const QString cleaned = generated_files::withoutOuterFence(_body);
    answer_cards::Download d;
    // The lambda captures the title and the cleaned body by value, so the build holds its own
    // copies rather than reading them back from the card.
    d.build = [title = title(), cleaned]() -> QCoro::Task<QByteArray> {
        co_return generated_files::officeHtml(title, cleaned).toUtf8();
    };
    d.fileName = generated_files::fileSlug(title(), u"document"_s) + u".doc"_s;
    d.subject = title();
    d.successToast = u"Word document downloaded!"_s;
    d.fallbackText = cleaned;
    d.fallbackToast = u"Document copied to clipboard"_s;
    answer_cards::startDownload(this, std::move(d));
}
