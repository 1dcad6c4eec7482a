/*
 * Finds a conversation's files in its stored messages and turns written documents into files to
 * save. collectFiles walks the messages in order and gathers three kinds of file. From each
 * message it takes the generated picture or video address, every fenced block whose language names
 * a document kind, and the entries of its "files" list, listing uploads only once per address.
 * kindOf and documentName give each block its type and title, and formatSize makes every size
 * text. iconFor later picks a card icon from a type, and documentFile turns one collected document
 * into a file name with bytes, or with text for a PDF.
 */
#include "app/components/dashboard/chat_files.h"

#include "app/utils/attachment_name.h"
#include "app/utils/generated_files.h"
#include "app/utils/slide_deck.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace chat_files {

namespace {

// Thresholds are binary: 1023 gives "1023 B", 1536 gives "1.5 KB", 3,145,728 gives "3.0 MB".
// Nothing goes above MB, so 5 GiB shows as "5120.0 MB".
QString byteSize(qint64 n) {
    if (n < 1024) return QString::number(n) + u" B"_s;
    if (n < 1024 * 1024) return QString::number(double(n) / 1024.0, 'f', 1) + u" KB"_s;
    return QString::number(double(n) / (1024.0 * 1024.0), 'f', 1) + u" MB"_s;
}

struct Kind {
    QString type;
    QString defaultName;
};

Kind kindOf(const QString& language) {
    // The first row whose list contains the word wins. Lists are compared exactly, so the caller
    // lower-cases the fenced word first; a word in no row gets FILE and "Generated File".
    static const QList<std::pair<QStringList, Kind>> table{
        {{u"html-doc"_s, u"html-docx"_s, u"doc"_s, u"docx"_s}, {u"DOCX"_s, u"Word Document"_s}},
        {{u"html-pdf"_s, u"pdf"_s}, {u"PDF"_s, u"PDF Document"_s}},
        {{u"json-slides"_s, u"slides"_s, u"pptx"_s}, {u"PPTX"_s, u"Presentation Deck"_s}},
        {{u"xlsx"_s, u"excel"_s, u"csv"_s}, {u"XLSX"_s, u"Spreadsheet"_s}},
        {{u"css"_s, u"scss"_s}, {u"CSS"_s, u"Stylesheet"_s}},
        {{u"svg"_s, u"html-svg"_s}, {u"SVG"_s, u"SVG Design"_s}},
    };
    for (const auto& [languages, kind] : table)
        if (languages.contains(language)) return kind;
    return {u"FILE"_s, u"Generated File"_s};
}

const QRegularExpression& documentBlock() {
    // The language ends where the fence word ends: "```docker" is no "doc" block.
    static const QRegularExpression r(
        u"```(html-doc|html-docx|doc|docx|html-pdf|pdf|json-slides|slides|pptx|xlsx|excel|csv|css|scss|svg|html-svg)"
        "(?![A-Za-z0-9_-])[\\s\\S]*?```"_s,
        QRegularExpression::CaseInsensitiveOption);
    return r;
}

QString documentName(const QString& block, const QString& fallback) {
    // An empty h1 counts as none. Next a JSON-style "title" string is tried; its capture allows
    // backslash escapes but keeps them as written. A blank title falls through to the kind's
    // default name.
    if (const auto h1 = generated_files::h1Title(block); h1 && !h1->isEmpty()) return *h1;
    static const QRegularExpression title(uR"re("title"\s*:\s*"((?:[^"\\]|\\.)*)")re"_s);
    if (const auto m = title.match(block); m.hasMatch()) {
        const QString t = m.captured(1).trimmed();
        if (!t.isEmpty()) return t;
    }
    return fallback;
}

QString stringField(const QVariantMap& data, const QString& key) {
    const QVariant v = data.value(key);
    // Values of any other type, numbers included, read as empty rather than converted.
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

}  // namespace

QString formatSize(const QVariant& value) {
    // Only integer types count as bytes; a double or an invalid variant falls to the fixed "12
    // KB". A string is measured in characters, so a 2,048-character text gives "2.0 KB".
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return byteSize(value.toLongLong());
        case QMetaType::QString: return byteSize(value.toString().size());
        default: return u"12 KB"_s;
    }
}

Files collectFiles(const QList<StoredMessage>& messages, const QString& threadTitle) {
    // Each run of whitespace becomes one underscore: "Trip  plan\n2" gives "Trip_plan_2".
    static const QRegularExpression spaces(u"\\s+"_s);
    QString titlePart = threadTitle;
    titlePart.replace(spaces, u"_"_s);
    Files files;
    QSet<QString> uploadUrls;
    for (const StoredMessage& m : messages) {
        // The first non-empty string among generatedImage, generatedVideo and mediaUrl is the
        // message's single media file.
        QString media = stringField(m.data, u"generatedImage"_s);
        if (media.isEmpty()) media = stringField(m.data, u"generatedVideo"_s);
        if (media.isEmpty()) media = stringField(m.data, u"mediaUrl"_s);
        if (!media.isEmpty()) {
            // The ".mp4" test is case-sensitive, and anything not taken as video is typed PNG. An
            // id "abcdef123456" in a thread titled "Trip plan" gives a name ending
            // "abcdef12_Trip_plan".
            const bool video = m.data.value(u"isVideo"_s) == QVariant(true) || media.endsWith(u".mp4"_s);
            files.generated.append({u"Vornix_"_s + m.id.left(8) + u'_' + titlePart, media, video ? u"MP4"_s : u"PNG"_s,
                                    formatSize(media), {}});
        }
        const QString text = stringField(m.data, u"text"_s);
        for (auto it = documentBlock().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString block = match.captured(0);
            // The captured language is lower-cased because the match ignored case. The item's size
            // is measured on the block without its outer fence.
            const Kind kind = kindOf(match.captured(1).toLower());
            const QString content = generated_files::withoutOuterFence(block);
            files.generated.append({documentName(block, kind.defaultName), {}, kind.type, formatSize(content), content});
        }
        const QVariant attached = m.data.value(u"files"_s);
        if (attached.typeId() != QMetaType::QVariantList) continue;
        for (const QVariant& entry : attached.toList()) {
            if (entry.typeId() != QMetaType::QVariantMap) continue;
            const QVariantMap file = entry.toMap();
            // Names stored by older versions were the encoded tail of the download address.
            QString name = displayAttachmentName(stringField(file, u"name"_s));
            // A non-string name, or one that displays as empty, is shown as "Attachment".
            if (file.value(u"name"_s).typeId() != QMetaType::QString || name.isEmpty()) name = u"Attachment"_s;
            const QString url = stringField(file, u"url"_s);
            // The address set spans the whole conversation and includes the empty address: the
            // first upload without a url is kept, every later one is skipped.
            if (uploadUrls.contains(url)) continue;
            uploadUrls.insert(url);
            const QString extension = attachmentExtension(name);
            const QString type = extension.isEmpty() ? u"FILE"_s : extension;
            // A stored "size" goes through formatSize whatever its type. Without one, the
            // address's length stands in.
            const QString size = file.contains(u"size"_s) ? formatSize(file.value(u"size"_s)) : formatSize(url);
            files.uploaded.append({name, url, type, size, {}});
        }
    }
    return files;
}

QString iconFor(const QString& type) {
    // Lower-cased first, so "PDF" and "pdf" pick the same icon; unlisted types such as "PNG" or
    // "MP4" get the generic icon.
    const QString t = type.toLower();
    if (t == u"docx"_s || t == u"doc"_s || t == u"word"_s) return u":/svgs/file_docx.svg"_s;
    if (t == u"pdf"_s) return u":/svgs/file_pdf.svg"_s;
    if (t == u"xlsx"_s || t == u"xls"_s || t == u"excel"_s || t == u"csv"_s) return u":/svgs/file_xlsx.svg"_s;
    if (t == u"pptx"_s || t == u"ppt"_s || t == u"slides"_s || t == u"slide"_s) return u":/svgs/file_slide.svg"_s;
    if (t == u"code"_s || t == u"html"_s || t == u"css"_s || t == u"scss"_s || t == u"js"_s || t == u"ts"_s)
        return u":/svgs/file_code.svg"_s;
    return u":/svgs/file_generic.svg"_s;
}

namespace {
DocumentFile written(const QString& fileName, const QByteArray& bytes) {
    DocumentFile f;
    f.fileName = fileName;
    f.bytes = bytes;
    return f;
}
}  // namespace

DocumentFile documentFile(const FileItem& item) {
    const QString slug = generated_files::fileSlug(item.name, u"file"_s);
    // Spreadsheets are always saved as CSV: the content is cleaned into CSV rows and encoded by
    // csvFileBytes.
    if (item.type == u"XLSX"_s || item.type == u"CSV"_s)
        return written(slug + u".csv"_s, generated_files::csvFileBytes(generated_files::_toCleanCsv(item.content)));
    if (item.type == u"DOCX"_s || item.type == u"DOC"_s) {
        const QString doc = generated_files::officeHtml(item.name, item.content, generated_files::WordSheet::Short);
        return written(slug + u".doc"_s, doc.toUtf8());
    }
    // A file must open in what its name promises: a PDF is made from the document's text, a deck
    // becomes its page, never the answer's HTML or JSON under a .pdf or .pptx name.
    if (item.type == u"PDF"_s) {
        DocumentFile f;
        f.fileName = slug + u".pdf"_s;
        f.pdf = true;
        f.pdfText = generated_files::htmlToText(item.content);
        return f;
    }
    if (item.type == u"PPTX"_s) {
        // A deck that decodes is saved as its HTML page. One that doesn't keeps its raw text under
        // .json, never .pptx.
        if (const auto deck = SlideDeck::decode(item.content)) return written(slug + u".html"_s, deck->html().toUtf8());
        return written(slug + u".json"_s, item.content.toUtf8());
    }
    // Every other type uses itself lower-cased as extension: "SVG" gives ".svg", "CSS" gives
    // ".css", and the catch-all "FILE" gives ".file".
    return written(slug + u'.' + item.type.toLower(), item.content.toUtf8());
}

}  // namespace chat_files
