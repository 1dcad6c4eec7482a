/*
 * Builds the project context in one pass over the project document's contextFiles entries, read
 * with admin rights. Each entry is read as text into the system instruction, read as bytes into a
 * name part followed by an inline part, or recorded with a reason in a left-out list. Two budgets,
 * characters of text and bytes of inline files, shrink as files are taken and are shared by all
 * entries in their order.
 */
#include "backend/functions/project_context.h"

#include "backend/ai/gemini_client.h"
#include "backend/storage/storage_service.h"
#include "docstore/auth_context.h"
#include "docstore/document_store.h"

#include <QFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace backend::functions {
namespace {

enum class Kind { Text, Inline, Other };

struct TypeOf {
    Kind kind;
    QString mimeType;
};

TypeOf typeOf(const QString& name) {
    const QString ext = name.section(u'.', -1).toLower();
    // The dot test guards against names without an extension, where section returns the whole
    // name: a file named just "pdf" would otherwise read as a PDF.
    if (!name.contains(u'.')) return {Kind::Other, {}};
    if (ext == u"txt"_s || ext == u"csv"_s) return {Kind::Text, {}};
    if (ext == u"pdf"_s) return {Kind::Inline, u"application/pdf"_s};
    if (ext == u"png"_s) return {Kind::Inline, u"image/png"_s};
    if (ext == u"jpg"_s || ext == u"jpeg"_s) return {Kind::Inline, u"image/jpeg"_s};
    return {Kind::Other, {}};
}

// Reads at most maxBytes; a file that cannot be opened gives empty bytes.
QByteArray readAll(const QString& file, qint64 maxBytes) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(maxBytes);
}

}  // namespace

ProjectContext ProjectContext::read(docstore::DocumentStore& documents, storage::StorageService& storage,
                                    const QString& owner, const QString& projectId, const Limits& limits) {
    ProjectContext context;
    const auto project = documents.get(docstore::AuthContext::admin(), u"users/%1/projects/%2"_s.arg(owner, projectId));
    const QVariantList entries = project.exists ? project.data.value(u"contextFiles"_s).toList() : QVariantList();
    if (entries.isEmpty()) return context;

    const QString folder = u"users/%1/projects/%2/"_s.arg(owner, projectId);
    QString files;
    QStringList leftOut;
    qsizetype textLeft = limits.totalTextChars;
    qint64 inlineLeft = limits.inlineBytes;
    for (const QVariant& e : entries) {
        const QVariantMap entry = e.toMap();
        // An entry without a name is called Document, which has no extension and is therefore left
        // out as an unreadable kind.
        const QString name = entry.value(u"name"_s).toString().isEmpty() ? u"Document"_s : entry.value(u"name"_s).toString();
        // The entry's URL must name an object in this project's own folder: an entry cannot bring in
        // another user's (or another project's) file.
        const auto object = storage.server().objectFor(entry.value(u"url"_s).toString());
        if (!object || !object->path.startsWith(folder)) {
            leftOut.append(name + u" (its stored copy cannot be read)"_s);
            continue;
        }
        const TypeOf type = typeOf(name);
        if (type.kind == Kind::Other) {
            leftOut.append(name + u" (only text, PDF and picture files are read)"_s);
            continue;
        }
        if (type.kind == Kind::Inline) {
            // The stored size is compared with what is left of the shared byte budget before
            // anything is read. With 4 MiB left, a 3 MiB PDF is taken and a following 2 MiB
            // picture is left out.
            if (object->size > inlineLeft) {
                leftOut.append(name + u" (over the size bound for files)"_s);
                continue;
            }
            const QByteArray bytes = readAll(object->blobFile, object->size);
            inlineLeft -= bytes.size();
            context.parts.append(QVariantMap{{u"text"_s, QString(u"Project file: "_s + name)}});
            context.parts.append(ai::GeminiRequest::inlinePart(type.mimeType, bytes));
            continue;
        }
        if (textLeft <= 0) {
            leftOut.append(name + u" (over the size bound for text)"_s);
            continue;
        }
        // With the defaults, three full 20000-character files use up the 60000 total, and a fourth
        // is left out at the check above.
        const qsizetype allowed = std::min(limits.fileTextChars, textLeft);
        // Four bytes at most per character: never more is read than can be kept.
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString content = utf8(readAll(object->blobFile, qint64(allowed) * 4 + 4));
        // The file counts as cut when it decoded to more characters than allowed, or when bytes
        // beyond those read were never decoded. For 20000 allowed characters, 80004 bytes are
        // read.
        const bool cut = content.size() > allowed || object->size > qint64(allowed) * 4 + 4;
        content.truncate(allowed);
        textLeft -= content.size();
        files += u"\n--- %1 ---\n"_s.arg(name) + content;
        if (cut) files += u"\n[cut: only the first %1 characters are given]"_s.arg(allowed);
        files += u"\n--- end of %1 ---"_s.arg(name);
    }
    if (!files.isEmpty()) context.text += u"\n\nProject files (their contents):"_s + files;
    if (!context.parts.isEmpty()) context.text += u"\n\nProject files given with the user's message: the PDFs and pictures named there."_s;
    if (!leftOut.isEmpty()) context.text += u"\n\nProject files left out: "_s + leftOut.join(u"; "_s) + u'.';
    return context;
}

}  // namespace backend::functions
