/*
 * Turns names from outside into one path segment and creates new files under such names without
 * opening existing ones. clean maps separators and control or format characters to underscores,
 * trims dots and blanks, then cuts to 255 UTF-8 bytes. sanitizedFileName falls back when nothing
 * is left. createNewFile tries the name, then numbered variants, and relies on an exclusive open.
 */
#include "utils/safe_file_names.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

bool isUnsafe(QChar c) {
    return c == u'/' || c == u'\\' || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
}

QString clean(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (QChar c : name) out.append(isUnsafe(c) ? u'_' : c);
    // The trim runs after replacement, so a name like ".." or " . " ends up empty and falls back.
    qsizetype start = 0;
    while (start < out.size() && (out[start] == u'.' || out[start].isSpace())) ++start;
    qsizetype end = out.size();
    while (end > start && (out[end - 1] == u'.' || out[end - 1].isSpace())) --end;
    out = out.mid(start, end - start);
    // Keep within the usual 255-byte limit of a file name, the extension kept.
    while (out.toUtf8().size() > 255) {
        const qsizetype dot = out.lastIndexOf(u'.');
        // An extension of up to 16 units with its dot is kept: for a long name ending in ".pdf"
        // the character before ".pdf" goes each round, otherwise the last character goes.
        const qsizetype cutAt = (dot > 0 && out.size() - dot <= 16) ? dot - 1 : out.size() - 1;
        if (cutAt > 0 && out[cutAt].isLowSurrogate()) out.remove(cutAt - 1, 2);
        else out.remove(cutAt, 1);
    }
    return out;
}

}  // namespace

QString sanitizedFileName(const QString& name, const QString& fallback) {
    QString safe = clean(name);
    if (!safe.isEmpty()) return safe;
    safe = clean(fallback);
    return safe.isEmpty() ? u"file"_s : safe;
}

std::unique_ptr<QFile> createNewFile(const QDir& dir, const QString& name, QString* error,
                                     std::optional<QFile::Permissions> permissions) {
    const QFileInfo info(name);
    // "a.tar.gz" numbers as "a.tar (1).gz"; a name without both a base and a suffix gets the
    // number at its end.
    const bool hasStem = !info.completeBaseName().isEmpty() && !info.suffix().isEmpty();
    const QString stem = hasStem ? info.completeBaseName() : name;
    const QString suffix = hasStem ? u'.' + info.suffix() : QString();
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? name : stem + u" ("_s + QString::number(n) + u')' + suffix;
        auto file = std::make_unique<QFile>(dir.filePath(candidate));
        // NewOnly fails when the name is taken, also when another writer took it a moment ago.
        const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::NewOnly;
        if (permissions ? file->open(mode, *permissions) : file->open(mode)) return file;
        // A failed open with no file there is not a name clash, so trying further names would not
        // help.
        if (!file->exists()) {
            if (error) *error = file->errorString();
            return nullptr;
        }
    }
    if (error) *error = u"No free file name for "_s + name;
    return nullptr;
}
