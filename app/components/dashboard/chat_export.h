// A whole conversation exported from the thread menus: as a PDF handed to the share sheet, or as
// a new Docs document made by the backend with the user's Google access token. The side bar's row
// menu and the conversation's app-bar menu differ only in the titles and fallback names.
#pragma once

#include "kit/pdf/pdf_builder.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace chat_export {

struct Source {
    QString ownerId;
    QString threadId;
    QString title;
    bool isGroup = false;
    bool fromAppBar = false;   // the app-bar menu; else the side bar's row menu
};

// What an export uses of a stored message. `text` is empty when the stored text is not a string.
struct Message {
    QString role;
    QString text;
};

// "User" for the user's messages, the assistant's name for every other role.
QString speakerName(const QString& role);
// A message's text for the PDF: trimmed; style elements, HTML tags and Markdown pictures removed.
QString cleanText(const QString& text);

QString pdfHeaderTitle(const Source& source);
// "Vornix_" + the title's slug + ".pdf".
QString pdfFileName(const Source& source);
// The PDF: one framed box per message that has text, a header with the title on every page and
// "Page n of m" below.
kit::pdf::Document conversationPdf(const Source& source, const QList<Message>& messages);
// The Markdown handed to the Docs export: a heading, then each message with text under its speaker.
QString docsMarkdown(const Source& source, const QList<Message>& messages);

// Every message of the thread, oldest first, read once.
QCoro::Task<QList<Message>> readMessages(QString ownerId, QString threadId);

// The two exports, with their toasts over `context` while it is still shown.
QCoro::Task<> downloadPdf(QPointer<QWidget> context, Source source);
QCoro::Task<> exportToDocs(QPointer<QWidget> context, Source source);

}  // namespace chat_export
