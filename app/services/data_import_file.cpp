#include "app/services/data_import_file.h"

#include "kit/system/shared_library.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QtConcurrent>

#include <QCoroFuture>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace data_import {
namespace {

[[noreturn]] void tooLarge() { throw std::runtime_error("The file is larger than 8 MB, the most an import can take"); }
[[noreturn]] void unreadableZip() { throw std::runtime_error("The ZIP archive could not be read"); }

// libarchive (with its own dependency tree) is opened at the first ZIP import, not at every start.
// The declarations come from its headers, so each pointer has the library's own type.
struct LibArchive {
    decltype(&archive_read_new) read_new = nullptr;
    decltype(&archive_read_support_format_zip_seekable) support_format_zip_seekable = nullptr;
    decltype(&archive_read_open_memory) open_memory = nullptr;
    decltype(&archive_read_next_header) next_header = nullptr;
    decltype(&archive_read_data_skip) data_skip = nullptr;
    decltype(&archive_read_data) data = nullptr;
    decltype(&archive_read_free) free = nullptr;
    decltype(&archive_entry_pathname_utf8) entry_pathname_utf8 = nullptr;
    decltype(&archive_entry_pathname) entry_pathname = nullptr;
    decltype(&archive_entry_filetype) entry_filetype = nullptr;
    decltype(&archive_entry_is_encrypted) entry_is_encrypted = nullptr;
    QString error;
};

// Opened once, from whichever thread imports first; kept for the rest of the process.
const LibArchive& libArchive() {
    static const LibArchive api = [] {
        static kit::SharedLibrary lib("libarchive.so.13");
        LibArchive a;
        lib.resolve(a.read_new, "archive_read_new");
        lib.resolve(a.support_format_zip_seekable, "archive_read_support_format_zip_seekable");
        lib.resolve(a.open_memory, "archive_read_open_memory");
        lib.resolve(a.next_header, "archive_read_next_header");
        lib.resolve(a.data_skip, "archive_read_data_skip");
        lib.resolve(a.data, "archive_read_data");
        lib.resolve(a.free, "archive_read_free");
        lib.resolve(a.entry_pathname_utf8, "archive_entry_pathname_utf8");
        lib.resolve(a.entry_pathname, "archive_entry_pathname");
        lib.resolve(a.entry_filetype, "archive_entry_filetype");
        lib.resolve(a.entry_is_encrypted, "archive_entry_is_encrypted");
        a.error = lib.error();
        return a;
    }();
    return api;
}

// The library, or the reason ZIP files cannot be read on this computer (an incomplete installation).
const LibArchive& zipReader() {
    const LibArchive& a = libArchive();
    if (!a.error.isEmpty())
        throw std::runtime_error("ZIP archives cannot be read on this computer: " + a.error.toStdString());
    return a;
}

bool looksLikeZip(const QString& path, QFile& file) {
    if (path.endsWith(u".zip"_s, Qt::CaseInsensitive)) return true;
    const QByteArray head = file.peek(4);
    return head == QByteArrayLiteral("PK\x03\x04") || head == QByteArrayLiteral("PK\x05\x06");
}

QString entryName(archive_entry* entry) {
    const LibArchive& lib = libArchive();
    if (const char* utf8 = lib.entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
    if (const char* local = lib.entry_pathname(entry)) return QString::fromLocal8Bit(local);
    return {};
}

// A name that could be taken: a plain relative path, no part of it "..", ending in .json or .txt.
bool takeable(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\') || name.contains(u':')) return false;
    const QStringList parts = name.split(QRegularExpression(u"[/\\\\]"_s));
    if (parts.contains(u".."_s)) return false;
    return name.endsWith(u".json"_s, Qt::CaseInsensitive) || name.endsWith(u".txt"_s, Qt::CaseInsensitive);
}

QString baseName(const QString& name) { return name.section(QRegularExpression(u"[/\\\\]"_s), -1); }

struct ArchiveFree {
    void operator()(archive* a) const { libArchive().free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveFree>;

Archive openZip(const uchar* data, qint64 size) {
    const LibArchive& lib = zipReader();
    Archive a(lib.read_new());
    if (!a) unreadableZip();
    lib.support_format_zip_seekable(a.get());
    if (lib.open_memory(a.get(), data, size_t(size)) != ARCHIVE_OK) unreadableZip();
    return a;
}

// Walks the entries; visit(entry, name) answers true to stop at that entry (its data is then next to
// read). A damaged archive throws.
template <typename Visit>
bool walk(archive* a, Visit visit) {
    const LibArchive& lib = libArchive();
    archive_entry* entry = nullptr;
    for (int seen = 0;; ++seen) {
        const int r = lib.next_header(a, &entry);
        if (r == ARCHIVE_EOF) return false;
        if (r < ARCHIVE_WARN) unreadableZip();
        if (seen >= kMaxZipEntries) throw std::runtime_error("The ZIP archive holds too many files to import");
        const bool plain = lib.entry_filetype(entry) == AE_IFREG && !lib.entry_is_encrypted(entry);
        if (plain && visit(entry, entryName(entry))) return true;
        if (lib.data_skip(a) < ARCHIVE_WARN) unreadableZip();
    }
}

Content readZip(const uchar* data, qint64 size) {
    // First the names alone, to choose the entry without unpacking anything.
    std::optional<QString> conversations;
    QStringList candidates;
    {
        Archive a = openZip(data, size);
        walk(a.get(), [&](archive_entry*, const QString& name) {
            if (!takeable(name)) return false;
            candidates << name;
            if (!conversations && baseName(name).compare(u"conversations.json"_s, Qt::CaseInsensitive) == 0)
                conversations = name;
            return false;
        });
    }
    QString chosen;
    if (conversations) chosen = *conversations;
    else if (candidates.size() == 1) chosen = candidates.first();
    else throw std::runtime_error("The ZIP archive holds no conversations file to import");

    // Then that entry, unpacked in memory and cut off just past the limit, whatever its header claims.
    Archive a = openZip(data, size);
    if (!walk(a.get(), [&](archive_entry*, const QString& name) { return name == chosen; })) unreadableZip();
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const la_ssize_t n = libArchive().data(a.get(), chunk, sizeof chunk);
        if (n < 0) unreadableZip();
        if (n == 0) break;
        if (bytes.size() + n > kMaxBytes) tooLarge();
        bytes.append(chunk, qsizetype(n));
    }
    return {baseName(chosen), QString::fromUtf8(bytes)};
}

}  // namespace

Content read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Unable to read file content");
    const QString name = QFileInfo(path).fileName();
    if (looksLikeZip(path, file)) {
        // Mapped, not copied: the archive is read where it lies, and only the taken entry is unpacked.
        if (file.size() == 0) unreadableZip();
        const uchar* data = file.map(0, file.size());
        if (!data) throw std::runtime_error("Unable to read file content");
        return readZip(data, file.size());
    }
    // The size is asked of the open file, so a file that grows meanwhile is still cut at the limit.
    if (file.size() > kMaxBytes) tooLarge();
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError) throw std::runtime_error("Unable to read file content");
    if (bytes.size() > kMaxBytes) tooLarge();
    return {name, QString::fromUtf8(bytes)};
}

QCoro::Task<Content> readInBackground(QString path) {
    // A failure comes back as text and is thrown here, on the caller's thread.
    auto work = [](QString p) {
        try {
            return std::pair<Content, QString>(read(p), QString());
        } catch (const std::exception& e) {
            return std::pair<Content, QString>(Content{}, QString::fromUtf8(e.what()));
        }
    };
    QFuture<std::pair<Content, QString>> future = QtConcurrent::run(work, path);
    const std::pair<Content, QString> done = co_await future;
    if (!done.second.isEmpty()) throw std::runtime_error(done.second.toStdString());
    co_return done.first;
}

}  // namespace data_import
