/*
 * Pure functions over project data and strings that the project pages call. They filter the list,
 * pick grid columns and the layout from a width, and name a file's format and icon. They also
 * build the memory text and the in-app and web addresses. None of them keeps state, so each result
 * depends only on the arguments, plus the deep-link host constant for the share link.
 */
#include "app/pages/projects/project_rules.h"

#include "plugins/deep_links/protocol.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace projectrules {

bool keeps(const Project& project, const QString& query, ProjectFilter filter, const QString& uid) {
    // Only the blank check trims. The match uses the query as typed, so " ab" must appear with its
    // leading space. Both sides are lower-cased, so case does not matter.
    if (!query.trimmed().isEmpty()) {
        const QString q = query.toLower();
        if (!project.title.toLower().contains(q) && !project.description.toLower().contains(q)) return false;
    }
    switch (filter) {
    case ProjectFilter::all: return true;
    // Every unshared project passes here, whoever owns it, along with the shared ones the user
    // owns.
    case ProjectFilter::created: return !project.isShared || project.userId == uid;
    case ProjectFilter::shared: return project.isShared && project.userId != uid;
    }
    // Reached only for a value outside the three named filters.
    return true;
}

QList<Project> filtered(const QList<Project>& projects, const QString& query, ProjectFilter filter, const QString& uid) {
    QList<Project> out;
    for (const Project& p : projects)
        if (keeps(p, query, filter, uid)) out.append(p);
    return out;
}

// The bounds are strict: 851 gives 3, 850 gives 2, and 550 gives 1.
int gridColumns(int availableWidth) { return availableWidth > 850 ? 3 : availableWidth > 550 ? 2 : 1; }

bool isTwoColumnWorkspace(int availableWidth) { return availableWidth > 800; }

// section with -1 takes the last piece. "report.final.pdf" gives "pdf", "notes" gives "notes", and
// "a." gives an empty string.
QString formatOf(const QString& name) { return name.section(u'.', -1); }

QString formatOfEntry(const QVariantMap& entry) {
    for (const char16_t* key : {u"format", u"type"}) {
        const QVariant v = entry.value(QString::fromUtf16(key));
        // A key that is present but null falls through to the next key.
        if (v.isValid() && !v.isNull()) return v.toString();
    }
    return u"PDF"_s;
}

QString nameOfEntry(const QVariantMap& entry) {
    const QVariant v = entry.value(u"name"_s);
    return v.isValid() && !v.isNull() ? v.toString() : u"Document"_s;
}

QString fileTypeIcon(const QString& format, bool withMedia) {
    const QString f = format.toLower();
    auto any = [&](std::initializer_list<const char16_t*> parts) {
        for (const char16_t* p : parts)
            if (f.contains(QString::fromUtf16(p))) return true;
        return false;
    };
    // Matching is by substring and in this order, so the first group that hits wins. For example,
    // "docx" already hits "doc", and "XLSX" lower-cases to "xlsx" and picks the sheet icon.
    if (any({u"pdf"})) return u":/svgs/projects/file_pdf.svg"_s;
    if (any({u"doc", u"docx", u"txt"})) return u":/svgs/projects/file_doc.svg"_s;
    if (any({u"xls", u"xlsx", u"csv"})) return u":/svgs/projects/file_sheet.svg"_s;
    if (any({u"jpg", u"jpeg", u"png", u"webp", u"svg"})) return u":/svgs/projects/file_image.svg"_s;
    // Video and audio are recognised only when withMedia is set. Otherwise those formats get the
    // generic icon.
    if (withMedia && any({u"mp4", u"mov", u"webm"})) return u":/svgs/projects/file_video.svg"_s;
    if (withMedia && any({u"mp3", u"wav"})) return u":/svgs/projects/file_audio.svg"_s;
    return u":/svgs/projects/file_other.svg"_s;
}

const QStringList& contextFileExtensions() {
    static const QStringList all{u"pdf"_s, u"doc"_s, u"docx"_s, u"txt"_s, u"xls"_s,
                                 u"xlsx"_s, u"csv"_s, u"png"_s, u"jpg"_s, u"jpeg"_s};
    return all;
}

QString displayedMemory(const QString& memory, const QString& authorName, const QString& title) {
    const QString trimmed = memory.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
    const QString author = authorName.isEmpty() ? u"The user"_s : authorName;
    return author + u" is working on "_s + title +
           u".\n\nCurrent state\n• Setting up key requirements and foundational materials for "_s + title +
           u".\n• Actively exploring ideas, workflows, and solutions.\n\nOn the horizon\n• Completing project "
           u"milestones and building out next iterations.\n\nApproach & patterns\n• Values concise, structured, and "
           u"practical output.\n\nTools & resources\n• Vornix AI assistant and connected project files."_s;
}

QString memoryWithNote(const QString& storedMemory, const QString& note) {
    // Example: stored memory "  A " and note " x " give "A", a blank line, then the heading
    // followed by "x".
    const QString section = QString::fromUtf16(kNotesHeading) + note.trimmed();
    const QString base = storedMemory.trimmed();
    return base.isEmpty() ? section : base + u"\n\n"_s + section;
}

QString conversationLocation(const QString& threadId, const QString& projectId, const QString& text,
                             const std::optional<QString>& intent, const QStringList& mediaUrls) {
    const auto enc = [](const QString& v) { return QString::fromUtf8(QUrl::toPercentEncoding(v)); };
    QStringList query{u"projectId="_s + enc(projectId)};
    // Each parameter is added only when it has content. An intent that is set but empty is
    // dropped.
    if (!text.isEmpty()) query << u"initialPrompt="_s + enc(text);
    if (intent && !intent->isEmpty()) query << u"intent="_s + enc(*intent);
    // toPercentEncoding escapes the comma too, so the URLs a and b become "mediaUrl=a%2Cb".
    if (!mediaUrls.isEmpty()) query << u"mediaUrl="_s + enc(mediaUrls.join(u','));
    return u"/app/threads/"_s + enc(threadId) + u'?' + query.join(u'&');
}

QString shareLink(const QString& projectId) {
    return u"https://"_s + QString(plugins::deep_links::kWebHost) + u"/app/projects/"_s +
           QString::fromUtf8(QUrl::toPercentEncoding(projectId));
}

}  // namespace projectrules
