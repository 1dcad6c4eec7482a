/*
 * Types a fenced block of an answer from its tag, its code and words gathered from the whole
 * answer. RequestWords collects flags, either at once through of or piece by piece through scan.
 * fencedSegment passes them to typeFor, where explicit tag lists decide before any guess from the
 * words or the code.
 */
#include "utils/segment_typing.h"

#include "utils/answer_rules.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

RequestWords RequestWords::of(const QString& answer) {
    RequestWords w;
    w.scan(answer.toLower());
    return w;
}

void RequestWords::scan(QStringView lower) {
    // Flags only go from false to true, so each scanned piece adds to what the earlier pieces
    // found.
    if (!pdf) pdf = lower.contains(u"pdf"_s);
    if (!m_wordish)
        m_wordish = lower.contains(u"word"_s) || lower.contains(u"docx"_s) ||
                    answer_rules::docWord().match(lower).hasMatch();
    if (!spreadsheet)
        for (auto w : {u"excel", u"xlsx", u"spreadsheet", u"sheer", u"sheet", u"csv"})
            if (lower.contains(QStringView(w))) {
                spreadsheet = true;
                break;
            }
    // word is derived again after every piece, so a "pdf" seen later turns a Word request off.
    settle();
}

namespace {

bool isJsonObjectWithSlides(const QString& code) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(code.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && doc.isObject() && doc.object().contains(u"slides"_s);
}

SegmentType typeFor(const QString& tag, const QString& code, const RequestWords& words) {
    auto is = [&tag](std::initializer_list<const char16_t*> tags) {
        for (auto t : tags)
            if (tag == QStringView(t)) return true;
        return false;
    };
    if (is({u"json-slides", u"slides", u"pptx", u"powerpoint"})) return SegmentType::slideDeck;
    if (is({u"xlsx", u"excel", u"csv", u"html-excel"})) return SegmentType::excelDocument;
    // With a bare "html" tag, a request naming Word gives a Word document; one naming PDF, even
    // together with Word, falls through to the next line.
    if (is({u"html-doc", u"html-docx", u"doc", u"docx", u"word"}) || (tag == u"html" && words.word))
        return SegmentType::wordDocument;
    if (is({u"html-pdf", u"pdf"}) || (tag == u"html" && words.pdf)) return SegmentType::pdfDocument;
    if (tag == u"json") return isJsonObjectWithSlides(code) ? SegmentType::slideDeck : SegmentType::codeBlock;
    if (tag == u"html") {
        // HTML without any tag is code; otherwise a table or a spreadsheet request makes a sheet,
        // and anything else a PDF.
        if (!answer_rules::htmlTag().match(code).hasMatch()) return SegmentType::codeBlock;
        if (code.contains(u"<table"_s) || words.spreadsheet) return SegmentType::excelDocument;
        return SegmentType::pdfDocument;
    }
    if (tag == u"email") return SegmentType::email;
    return SegmentType::codeBlock;
}

}  // namespace

ContentSegment fencedSegment(const QString& tag, const QString& code, const RequestWords& words) {
    return {typeFor(tag, code, words), code, tag};
}
