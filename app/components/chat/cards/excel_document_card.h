// The card of a table an answer gave (an HTML table, a Markdown pipe table or CSV): a preview of the
// table and a CSV file of it.
#pragma once

#include "components/chat/cards/generated_file_card.h"

class ExcelDocumentCard : public GeneratedFileCard {
    Q_OBJECT
public:
    ExcelDocumentCard(QString body, bool dark, QWidget* parent = nullptr);
    QWidget* openPreview();

private:
    void download();

    QString _body;
    bool _dark;
};

// The table preview: a header row and rows cut or padded to it, scrolling both ways; the CSV text in
// a monospace panel when no line splits into cells. The table is one view over a model: no widget
// per cell, however many rows.
class SheetPreviewDialog : public QWidget {
    Q_OBJECT
public:
    SheetPreviewDialog(const QString& title, const QString& csv, bool dark, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(4000, 4000); }
    class QTableView* table() const { return _table; }   // null when the text is shown instead

private:
    class QTableView* _table = nullptr;
};
