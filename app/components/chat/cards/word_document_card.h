// The card of an HTML document the answer meant for a word processor: a preview of its text, and
// the HTML with the Office namespaces saved as ".doc", which word processors open as a document.
#pragma once

#include "components/chat/cards/generated_file_card.h"

class WordDocumentCard : public GeneratedFileCard {
    Q_OBJECT
public:
    WordDocumentCard(QString body, bool dark, QWidget* parent = nullptr);

private:
    void preview();
    void download();

    QString _body;
    bool _dark;
};
