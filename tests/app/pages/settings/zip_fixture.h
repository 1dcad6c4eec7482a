// Small ZIP archives made in the test, as a provider's export would come: plain entries, links and
// names that try to climb out.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace settings_test {

struct ZipEntry {
    QString name;
    QByteArray data;
    QByteArray linkTarget;   // not empty: a symbolic link to it instead of a file
};

inline QByteArray makeZip(const QList<ZipEntry>& entries) {
    size_t room = 64 * 1024;
    for (const ZipEntry& e : entries) room += size_t(e.data.size()) / 100 + 1024;   // deflated zeros and text
    QByteArray out(qsizetype(room), '\0');
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression=deflate");
    if (archive_write_open_memory(a, out.data(), room, &used) != ARCHIVE_OK) throw std::runtime_error("zip open");
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        const QByteArray name = e.name.toUtf8();
        archive_entry_set_pathname(entry, name.constData());
        if (e.linkTarget.isEmpty()) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.data.size());
        } else {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.linkTarget.constData());
            archive_entry_set_size(entry, 0);
        }
        archive_entry_set_perm(entry, 0644);
        if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
        if (e.linkTarget.isEmpty() && !e.data.isEmpty() &&
            archive_write_data(a, e.data.constData(), size_t(e.data.size())) != e.data.size())
            throw std::runtime_error(archive_error_string(a));
        archive_entry_free(entry);
    }
    if (archive_write_close(a) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

}  // namespace settings_test
