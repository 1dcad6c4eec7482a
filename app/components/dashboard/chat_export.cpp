/*
 * Turns a stored thread into an export. readMessages loads the thread's messages once, oldest
 * first. downloadPdf cleans them into a paged PDF description, builds it on worker threads, and
 * hands the bytes to the platform share sheet. exportToDocs renders them as Markdown, sends that
 * with the user's Google access token to the exportToDocs backend function, then opens the
 * document address it returns. Both coroutines show toasts over the context widget only while that
 * widget still exists, and turn any thrown error into one logged error toast.
 */
#include "app/components/dashboard/chat_export.h"

#include "app/components/chat/cards/generated_file_download.h"
#include "app/components/chat/open_url.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/services/auth_service.h"
#include "app/services/function_service.h"
#include "app/services/toast_service.h"
#include "app/utils/answer_parser.h"
#include "app/utils/generated_files.h"
#include "kit/async/error.h"
#include "plugins/cloud_firestore/client/firebase_firestore.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QtConcurrent>
#include <QRegularExpression>

using namespace Qt::StringLiterals;
namespace fs = plugins::cloud_firestore;

Q_LOGGING_CATEGORY(lcChatExport, "vornix.chat_export")

namespace chat_export {

// The comparison is exact and case-sensitive: only the role "User" keeps that label; "user",
// "assistant" or an empty role all get the assistant's name.
QString speakerName(const QString& role) { return role == u"User"_s ? u"User"_s : u"Vornix"_s; }

QString cleanText(const QString& text) {
    static const QRegularExpression style(uR"(<style[\s\S]*?<\/style>)"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(uR"(<\/?[a-zA-Z0-9]+[^>]*>)"_s);
    // "." does not cross a line: a picture's markup is on one line.
    static const QRegularExpression picture(uR"(!\[.*?\]\(.*?\))"_s);
    // A fenced block is printed as its card shows it: a document as its text, anything else as the
    // block's own lines; never the fence markers around them.
    QStringList parts;
    // Each segment from parseContent is cleaned by its type, trimmed, and dropped when nothing is
    // left. The remaining parts are joined with one blank line, so parts "A" and "B" give
    // "A\n\nB".
    for (const ContentSegment& segment : parseContent(text.trimmed())) {
        QString part;
        switch (segment.type) {
            case SegmentType::pdfDocument:
            case SegmentType::wordDocument: part = generated_files::htmlToText(segment.content); break;
            case SegmentType::text:
            case SegmentType::email:
                part = segment.content;
                // Style elements go before tags so the rule text between <style> and </style> goes
                // with them; with tags removed first, that CSS would stay behind as plain text.
                part.remove(style);
                part.remove(tag);
                part.remove(picture);
                break;
            // Every other segment type keeps its content as parsed, markup included.
            default: part = segment.content; break;
        }
        part = part.trimmed();
        if (!part.isEmpty()) parts << part;
    }
    return parts.join(u"\n\n"_s);
}

QString pdfHeaderTitle(const Source& source) {
    // The side bar's row menu always gets the generic title. Only the app-bar menu uses the
    // thread's title, and falls back to the group-chat heading when that title is empty, whether
    // or not the thread is a group.
    if (!source.fromAppBar) return u"Vornix Conversation"_s;
    return source.title.isEmpty() ? u"Vornix Group Chat"_s : source.title;
}

QString pdfFileName(const Source& source) {
    // The fallback is what fileSlug gets when the title gives nothing usable: an app-bar export of
    // a group thread passes "group_chat", every other case passes "chat".
    const QString fallback = source.fromAppBar && source.isGroup ? u"group_chat"_s : u"chat"_s;
    return u"Vornix_"_s + generated_files::fileSlug(source.title, fallback) + u".pdf"_s;
}

kit::pdf::Document conversationPdf(const Source& source, const QList<Message>& messages) {
    kit::pdf::Document d;
    d.title = pdfHeaderTitle(source);
    d.creator = u"Vornix"_s;
    d.margin = 32;
    d.header.left = d.title;
    d.header.leftStyle = {13, true, QColor(0x0F172A)};
    d.header.right = u"Vornix AI"_s;
    d.header.rightStyle = {10, false, QColor(0x64748B)};
    d.header.padding = 8;
    d.header.ruleWidth = 1;
    d.header.ruleColour = QColor(0xE2E8F0);
    d.header.gap = 16;
    d.footer.right = u"Page {page} of {pages}"_s;
    d.footer.rightStyle = {9, false, QColor(0x94A3B8)};
    d.footer.gap = 16;
    for (const Message& m : messages) {
        // Whitespace-only messages get no box here. docsMarkdown skips only fully empty text, so a
        // message of spaces still appears in the Docs export.
        if (m.text.trimmed().isEmpty()) continue;
        const QString speaker = speakerName(m.role);
        // Whether a message is the user's comes from speakerName's result, so the same exact
        // "User" rule picks both the tinted box and the name's colour.
        const bool user = speaker == u"User"_s;
        kit::pdf::Box box;
        box.background = user ? QColor(0xF1F5F9) : QColor(0xFFFFFF);
        box.borderColour = QColor(0xE2E8F0);
        box.borderWidth = 1;
        box.radius = 8;
        box.padding = 12;
        box.spaceAfter = 12;
        // The index is read before the append, so it is the position the new box will have; both
        // blocks of this message carry it and are drawn inside that frame.
        const int boxIndex = int(d.boxes.size());
        d.boxes.append(box);
        kit::pdf::Block name;
        name.text = speaker;
        name.style = {11.5, true, user ? QColor(0x2563EB) : QColor(0x0F172A)};
        name.spaceAfter = 4;
        name.box = boxIndex;
        d.body.append(name);
        kit::pdf::Block body;
        body.text = cleanText(m.text);
        body.style = {10, false, QColor(0x334155)};
        body.lineHeight = 1.4;
        body.box = boxIndex;
        d.body.append(body);
    }
    return d;
}

QString docsMarkdown(const Source& source, const QList<Message>& messages) {
    QString heading = source.title;
    if (heading.isEmpty())
        heading = source.fromAppBar && source.isGroup ? u"Group Chat History"_s : u"Vornix Chat History"_s;
    QString out = u"# "_s + heading + u"\n\n"_s;
    for (const Message& m : messages) {
        if (m.text.isEmpty()) continue;
        // Text goes in unchanged, markup included; only the PDF path runs cleanText.
        out += u"### **"_s + speakerName(m.role) + u"**\n\n"_s + m.text + u"\n\n"_s;
    }
    return out;
}

QCoro::Task<QList<Message>> readMessages(QString ownerId, QString threadId) {
    const QString path = u"users/%1/threads/%2/chats"_s.arg(ownerId, threadId);
    // Sorting on createdAt ascending gives the oldest message first; the collection is read once,
    // not watched.
    const fs::Query query = fs::FirebaseFirestore::instance().collection(path).orderBy(u"createdAt"_s);
    auto read = query.get();
    const fs::QuerySnapshot snapshot = co_await read;
    QList<Message> messages;
    messages.reserve(snapshot.docs().size());
    for (const fs::DocumentSnapshot& doc : snapshot.docs()) {
        const QVariantMap data = doc.data();
        const QVariant text = data.value(u"text"_s);
        // A missing or non-string "text" becomes an empty string rather than a converted value.
        // The role is converted with toString whatever its stored type.
        messages.append({data.value(u"role"_s).toString(), text.typeId() == QMetaType::QString ? text.toString() : QString()});
    }
    co_return messages;
}

QCoro::Task<> downloadPdf(QPointer<QWidget> context, Source source) {
    // The QPointer goes null once the widget is destroyed, and the coroutine can resume after
    // that, so each toast checks it again after every await.
    if (context)
        ToastService::show(context, dashboardText(context, u"generating_pdf"), std::nullopt, ToastType::info);
    try {
        auto read = readMessages(source.ownerId, source.threadId);
        const QList<Message> messages = co_await read;
        // Cleaning a long conversation's text takes longer than a frame: it is done on a worker too.
        auto describe = [source, messages] { return conversationPdf(source, messages); };
        QFuture<kit::pdf::Document> described = QtConcurrent::run(std::move(describe));
        kit::pdf::Document document = co_await described;
        // Layout and encoding run through kit::pdf::buildOnWorker; only the result with its bytes
        // comes back here.
        auto build = kit::pdf::buildOnWorker(std::move(document));
        const kit::pdf::Result pdf = co_await build;
        const QString fileName = pdfFileName(source);
        const QString subject = pdfHeaderTitle(source);
        auto share = answer_cards::platform().sharePdf(pdf.bytes, fileName, subject);
        const QString action = co_await share;
        // Closing the sheet without choosing anything downloads nothing.
        if (context && action != u"dismissed"_s)
            ToastService::show(context, dashboardText(context, u"pdf_downloaded"), std::nullopt, ToastType::success);
    } catch (...) {
        // Errors thrown by any awaited step (reading, describing, building or sharing) end here.
        // The message is a fixed prefix plus kit::Error::current()'s text. It is logged under
        // lcChatExport at debug level before the toast.
        const QString message = u"Failed to download PDF: "_s + kit::Error::current().text();
        qCDebug(lcChatExport).noquote() << message;
        if (context) ToastService::show(context, message, std::nullopt, ToastType::error);
    }
}

QCoro::Task<> exportToDocs(QPointer<QWidget> context, Source source) {
    if (context)
        ToastService::show(context, dashboardText(context, u"export_to_docs"), std::nullopt, ToastType::info);
    try {
        auto read = readMessages(source.ownerId, source.threadId);
        const QList<Message> messages = co_await read;
        const QString markdown = docsMarkdown(source, messages);
        auto tokenTask = AuthService::getGoogleAccessToken();
        const std::optional<QString> token = co_await tokenTask;
        // A missing token and an empty one are treated alike: an error toast and no backend call.
        // By then the messages have already been read.
        if (!token || token->isEmpty()) {
            if (context)
                ToastService::show(context, u"Please authenticate with Google to export to Docs"_s, std::nullopt,
                                   ToastType::error);
            co_return;
        }
        const QVariantMap payload{{u"text"_s, markdown}, {u"accessToken"_s, *token}};
        const QString function = u"exportToDocs"_s;
        auto call = FunctionService::callFunction(function, payload);
        const plugins::cloud_functions::HttpsCallableResult result = co_await call;
        const QVariantMap data = result.data.toMap();
        const QString url = data.value(u"docUrl"_s).toString();
        // The reply counts only when it is a map whose "success" equals the boolean true and whose
        // "docUrl" converts to a non-empty string; anything else gives the generic failure toast.
        if (result.data.typeId() != QMetaType::QVariantMap || data.value(u"success"_s) != QVariant(true) || url.isEmpty()) {
            if (context) ToastService::show(context, u"Failed to export to Google Docs"_s, std::nullopt, ToastType::error);
            co_return;
        }
        auto open = openUrlAsync(url);
        const bool opened = co_await open;
        // A failed open is thrown rather than toasted here. It lands in the catch below and shows
        // as "Failed to open in Docs: " followed by this error's text.
        if (!opened) throw kit::ErrorException(kit::Error{u"open-failed"_s, u"The document's address could not be opened"_s});
        if (context) ToastService::show(context, dashboardText(context, u"open_in_docs"), std::nullopt, ToastType::success);
    } catch (...) {
        const QString message = u"Failed to open in Docs: "_s + kit::Error::current().text();
        qCDebug(lcChatExport).noquote() << message;
        if (context) ToastService::show(context, message, std::nullopt, ToastType::error);
    }
}

}  // namespace chat_export
