// The card of an HTML document the answer meant as a PDF: a preview of its text, and a PDF of it
// (titled pages numbered "Page n of m") handed to the PDF share operation.
#pragma once

#include "components/chat/cards/generated_file_card.h"
#include "kit/pdf/pdf_builder.h"

class PDFDocumentCard : public GeneratedFileCard {
    Q_OBJECT
public:
    PDFDocumentCard(QString body, bool dark, QWidget* parent = nullptr);

    // The document a download builds: the title over every page, the text as one flow.
    static kit::pdf::Document document(const QString& title, const QString& text);

private:
    void preview();
    void download();

    QString _body;
    bool _dark;
};
