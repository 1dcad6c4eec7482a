// The files of one conversation: pictures and videos the assistant made, documents written inside
// its answers (fenced blocks of a document language), and what users attached to their messages.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace chat_files {

struct FileItem {
    QString name;
    QString url;       // empty for documents written inside an answer
    QString type;      // upper case: "PNG", "MP4", "PDF", "DOCX", ...
    QString size;      // display text
    QString content;   // the document's body (documents only)
    bool operator==(const FileItem&) const = default;
};

struct StoredMessage {
    QString id;
    QVariantMap data;
};

struct Files {
    QList<FileItem> generated;
    QList<FileItem> uploaded;
};

// How many of a conversation's first messages are searched for files.
constexpr int kMessageLimit = 50;

// A byte count as "n B", "n.n KB" or "n.n MB"; a text by its length; anything else "12 KB".
QString formatSize(const QVariant& value);
// The files of the messages, in message order; uploads with the same address are listed once.
Files collectFiles(const QList<StoredMessage>& messages, const QString& threadTitle);
// The card's picture for a type.
QString iconFor(const QString& type);

// A written document as the file it is saved as: spreadsheets as CSV, Word documents as Office
// HTML, slide decks as their HTML page, PDF documents as real PDF (made from `pdfText`), the others
// as written.
struct DocumentFile {
    QString fileName;   // the name's slug and the extension
    QByteArray bytes;   // empty for a PDF
    bool pdf = false;
    QString pdfText;
};
DocumentFile documentFile(const FileItem& item);

}  // namespace chat_files
