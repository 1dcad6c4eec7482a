#include "plugins/support/safe_file_name.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace plugins::support {

namespace {

constexpr qsizetype kMaxNameBytes = 255;  // NAME_MAX of the usual Linux file systems
constexpr int kMaxCopies = 9999;

bool isBidiControl(char32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Splits "photo.png" into "photo" and ".png"; a name without a usable dot has no extension.
std::pair<QString, QString> splitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || name.size() - dot > 16) return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

// Cuts `base` so that base + suffix fits in the byte limit, never inside a surrogate pair.
QString fit(QString base, const QString& suffix) {
    const qsizetype budget = kMaxNameBytes - suffix.toUtf8().size();
    while (!base.isEmpty() && base.toUtf8().size() > budget) {
        base.chop(base.size() >= 2 && base.at(base.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    return base + suffix;
}

QString clean(const QString& name) {
    QString text;
    text.reserve(name.size());
    for (char32_t c : name.toUcs4()) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || isBidiControl(c)) continue;
        text += QString::fromUcs4(&c, 1);
    }
    // Path segments become parts of one name: "../x.png" is "x.png", "Q1/Q2 report.pdf" is
    // "Q1_Q2 report.pdf". "." and ".." segments mean nothing in a name and go.
    static const QRegularExpression separators(u"[/\\\\]"_s);
    QStringList parts;
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty() && trimmed != u"." && trimmed != u"..") parts << trimmed;
    }
    QString out = parts.join(u'_');
    static const QRegularExpression dots(u"\\.{2,}"_s);
    out.replace(dots, u"."_s);
    out = out.trimmed();
    while (out.startsWith(u'.')) out.remove(0, 1);
    while (out.endsWith(u'.') || out.endsWith(u' ')) out.chop(1);
    if (out.isEmpty()) return out;
    const auto [base, ext] = splitExtension(out);
    return fit(base, ext);
}

}  // namespace

QString safeFileName(const QString& name, const QString& fallback) {
    QString safe = clean(name);
    if (safe.isEmpty()) safe = clean(fallback);
    if (safe.isEmpty()) safe = u"file"_s;
    return safe;
}

std::unique_ptr<QFile> createUniqueFile(const QDir& dir, const QString& name, QString* error) {
    const QString safe = safeFileName(name);
    const auto [base, ext] = splitExtension(safe);
    const QString folder = QFileInfo(dir.absolutePath()).absoluteFilePath();
    for (int n = 0; n <= kMaxCopies; ++n) {
        const QString candidate = n == 0 ? safe : fit(base, u" ("_s + QString::number(n) + u")"_s + ext);
        const QString path = dir.absoluteFilePath(candidate);
        if (QFileInfo(path).absolutePath() != folder) break;  // cannot happen with a safe name; refuse anyway
        auto file = std::make_unique<QFile>(path);
        // NewOnly creates the file or fails: an existing file is never opened, even in a race.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) return file;
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            if (error) *error = u"Could not create "_s + path + u": "_s + file->errorString();
            return nullptr;
        }
    }
    if (error) *error = u"No free file name for "_s + safe + u" in "_s + folder;
    return nullptr;
}

}  // namespace plugins::support
