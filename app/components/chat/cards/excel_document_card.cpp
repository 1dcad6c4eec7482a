/*
 * A generated-file card for tables, with a preview dialog and a CSV download. The card's title
 * comes from the answer body. Preview and download both use the body cleaned into CSV text.
 * SheetPreviewDialog parses that CSV and shows it through SheetModel in a single QTableView. When
 * parsing yields no table, it shows the CSV text in a read-only monospace panel instead.
 */
#include "components/chat/cards/excel_document_card.h"

#include "components/chat/cards/card_dialog.h"
#include "components/chat/cards/card_look.h"
#include "components/chat/cards/generated_file_download.h"
#include "components/chat/chat_texts.h"
#include "utils/generated_files.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor kGreen(0x107C41);

// A read-only, flat model over a parsed sheet: no child rows, and one column per header cell.
class SheetModel : public QAbstractTableModel {
public:
    SheetModel(generated_files::SheetPreview sheet, QObject* parent)
        : QAbstractTableModel(parent), _sheet(std::move(sheet)) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(_sheet.rows.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(_sheet.header.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        // Indexes the row directly, so it relies on every row holding as many cells as the header.
        // The tooltip role returns the same text, so a cell cut short in the view can be read in
        // full.
        return _sheet.rows[index.row()][index.column()];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // value() gives an empty string for a section past the header.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return _sheet.header.value(section);
        return {};
    }

private:
    generated_files::SheetPreview _sheet;
};

}  // namespace

ExcelDocumentCard::ExcelDocumentCard(QString body, bool dark, QWidget* parent)
    : GeneratedFileCard(generated_files::_extractTitle(body), chatText(parent, u"formatted_spreadsheet"), u"xlsx"_s,
                        chatText(parent, u"preview_txt"), dark, parent),
      _body(std::move(body)), _dark(dark) {
    setObjectName(u"excelDocumentCard"_s);
    // The lambda drops openPreview's return value, which a signal connection could not use.
    connect(this, &GeneratedFileCard::previewRequested, this, [this] { openPreview(); });
    connect(this, &GeneratedFileCard::downloadRequested, this, &ExcelDocumentCard::download);
}

QWidget* ExcelDocumentCard::openPreview() {
    auto* dialog = new SheetPreviewDialog(title(), generated_files::_toCleanCsv(_body), _dark);
    // Opens the dialog at 92% of the window's width and 65% of its height. The dialog is returned
    // only when card_dialog::open found a window; otherwise null.
    return card_dialog::open(this, dialog, 0.92, 0.65, _dark) ? dialog : nullptr;
}

void ExcelDocumentCard::download() {
    // The CSV is computed once and captured by value, so building the file bytes later does not
    // read the card.
    const QString csv = generated_files::_toCleanCsv(_body);
    answer_cards::Download d;
    d.build = [csv]() -> QCoro::Task<QByteArray> { co_return generated_files::csvFileBytes(csv); };
    // The title is turned into a file name, with "spreadsheet" as the fallback name.
    d.fileName = generated_files::fileSlug(title(), u"spreadsheet"_s) + u".csv"_s;
    d.subject = title();
    d.successToast = u"Excel spreadsheet downloaded!"_s;
    // The same CSV is handed over as fallback text, paired with a toast about the clipboard.
    d.fallbackText = csv;
    d.fallbackToast = u"Spreadsheet copied to clipboard"_s;
    answer_cards::startDownload(this, std::move(d));
}

SheetPreviewDialog::SheetPreviewDialog(const QString& title, const QString& csv, bool dark, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(card_dialog::header(u":/svgs/chat/table.svg"_s, kGreen, title, dark, this));
    const QString text = card_look::text(dark).name();
    // HexArgb keeps the border colour's alpha, which the style sheet needs for the translucent
    // grid lines.
    const QString line = card_look::border(dark).name(QColor::HexArgb);
    generated_files::SheetPreview sheet = generated_files::sheetPreview(csv);
    // No table parsed: the raw CSV goes in a read-only panel, and the early return leaves _table
    // null.
    if (sheet.isEmpty()) {
        auto* raw = new QPlainTextEdit(this);
        raw->setObjectName(u"sheetText"_s);
        raw->setReadOnly(true);
        raw->setFrameShape(QFrame::NoFrame);
        raw->setLineWrapMode(QPlainTextEdit::NoWrap);
        raw->setFont(card_look::mono(12.5));
        raw->document()->setDocumentMargin(16);
        raw->setStyleSheet(u"QPlainTextEdit { background: %1; color: %2; border-radius: 12px; }"_s.arg(
            (dark ? QColor(255, 255, 255, 14) : QColor(0xF8FAFC)).name(QColor::HexArgb), text));
        raw->setPlainText(csv);
        layout->addWidget(raw, 1);
        return;
    }
    _table = new QTableView(this);
    _table->setObjectName(u"sheetTable"_s);
    // The table view parents the model, so the model lives as long as the view.
    _table->setModel(new SheetModel(std::move(sheet), _table));
    _table->verticalHeader()->hide();
    _table->setWordWrap(false);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    _table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _table->horizontalHeader()->setMinimumSectionSize(60);
    _table->horizontalHeader()->setDefaultSectionSize(140);
    _table->verticalHeader()->setDefaultSectionSize(34);
    _table->setFont(card_look::font(13, QFont::Normal));
    _table->horizontalHeader()->setFont(card_look::font(13, QFont::Bold));
    const QString shade = (dark ? QColor(0x1B3A2A) : QColor(0xE7F2EC)).name();
    // The last column stretches to fill the width left after the 140 px defaults.
    _table->horizontalHeader()->setStretchLastSection(true);
    _table->setStyleSheet(
        u"QTableView { background: transparent; color: %1; gridline-color: %2; border: 1px solid %2; border-radius: 12px; }"
        "QHeaderView { background: transparent; }"
        "QHeaderView::section { background: %3; color: %1; font-weight: bold; padding: 6px 10px; border: none;"
        " border-right: 1px solid %2; border-bottom: 1px solid %2; }"
        "QTableView::item { padding: 0 10px; }"_s.arg(text, line, shade));
    layout->addWidget(_table, 1);
}
