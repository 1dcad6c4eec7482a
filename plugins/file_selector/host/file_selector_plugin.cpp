/*
 * Serves the open, save and directory dialogs. Each call is checked, turned into one configured
 * QFileDialog and answered later, when the dialog closes. handle picks the dialog kind from the
 * method name, reads filters and start folder from the arguments, and passes a callback to
 * showFileDialog. That callback answers null on cancel, the list of paths for open, and the chosen
 * path for save and directory, writing the bytes first for saveFile.
 */
#include "plugins/file_selector/host/file_selector_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/file_selector/protocol.h"
#include "plugins/support/dialog_parent.h"
#include "plugins/support/file_dialog.h"
#include "plugins/support/safe_file_name.h"

#include <QDir>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace plugins::file_selector {

namespace {

Q_LOGGING_CATEGORY(lcFileSelector, "vornix.file_selector")

QStringList nameFilters(const QVariantList& filters) {
    // Entries for which nameFilter gives an empty string are left out, so a malformed entry adds
    // no blank line to the dialog's type list.
    QStringList out;
    for (const QVariant& f : filters) {
        const QVariantMap map = f.toMap();
        const QString filter =
            support::nameFilter(map.value(kFilterLabel).toString(), map.value(kFilterExtensions).toStringList());
        if (!filter.isEmpty()) out << filter;
    }
    return out;
}

// Falls back from the given folder to Documents and then to home. A folder that is missing or does
// not exist moves on to the next, e.g. initialDirectory "/gone" with an existing Documents folder
// opens Documents.
QString startDirectory(const QVariantMap& args) {
    const QString given = args.value(kInitialDirectoryArg).toString();
    if (!given.isEmpty() && QDir(given).exists()) return given;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

void handle(engine::PluginRegistrar* registrar, const engine::MethodCall& call, const engine::MethodResult& result) {
    const QVariantMap args = call.arguments.toMap();
    const bool open = call.method == kOpenFiles;
    const bool save = call.method == kGetSaveLocation || call.method == kSaveFile;
    const bool directory = call.method == kGetDirectory;
    // Unknown methods are rejected before any dialog is created.
    if (!open && !save && !directory) {
        result.notImplemented();
        return;
    }
    QByteArray bytes;
    if (call.method == kSaveFile) {
        const QVariant data = args.value(kBytesArg);
        // The type must be exactly QByteArray; a string is refused even though it could be
        // converted. This is checked before the dialog opens, so the user is never asked for a
        // path that cannot be written.
        if (data.metaType().id() != QMetaType::QByteArray) {
            result.error(kInvalidArgument, u"saveFile needs the file's content as bytes"_s);
            return;
        }
        bytes = data.toByteArray();
    }
    QFileDialog* dialog = support::makeFileDialog(support::dialogParent(registrar), args.value(kTitleArg).toString(),
                                                  startDirectory(args));
    const QStringList filters = nameFilters(args.value(kFiltersArg).toList());
    // "All files" is added only when the caller gave filters, and always last, so the caller's
    // first filter stays the selected one.
    if (!filters.isEmpty()) dialog->setNameFilters(filters + QStringList{u"All files (*)"_s});
    if (open) {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // multiple false lets the user pick exactly one existing file; true allows several.
        dialog->setFileMode(args.value(kMultipleArg).toBool() ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    } else if (directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        const QString suggested = args.value(kSuggestedNameArg).toString();
        // The suggested name goes through safeFileName before it is preselected.
        if (!suggested.isEmpty()) dialog->selectFile(support::safeFileName(suggested));
        // Read from the raw arguments, not from the built name filters, so the first entry counts
        // even if nameFilter dropped it; e.g. filters [{"JSON", ["json", "txt"]}] and a typed name
        // "notes" save as "notes.json".
        const QStringList firstExtensions =
            args.value(kFiltersArg).toList().value(0).toMap().value(kFilterExtensions).toStringList();
        if (!firstExtensions.isEmpty()) dialog->setDefaultSuffix(firstExtensions.first());
    }
    // The method name is copied because call is a reference that is no longer valid once handle
    // returns, while the callback runs when the dialog closes.
    const QString method = call.method;
    // result and bytes are captured by value for the same reason: the callback outlives this call.
    support::showFileDialog(dialog, [result, method, bytes, open](const QStringList& paths) {
        if (paths.isEmpty()) {
            // No value given, so the application receives null.
            result.success();  // cancelled
            return;
        }
        if (open) {
            result.success(paths);
            return;
        }
        if (method == kSaveFile) {
            // The user chose this path (and confirmed replacing a file there).
            QSaveFile file(paths.first());
            // QSaveFile writes to a temporary file and replaces the target only on commit, so a
            // failed open, short write or failed commit leaves any earlier file at that path as it
            // was.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                qCWarning(lcFileSelector).noquote() << "FileSelector: could not write" << paths.first();
                result.error(kIoError, u"Could not write "_s + paths.first() + u": "_s + file.errorString());
                return;
            }
        }
        // getSaveLocation and getDirectory answer the chosen path without writing anything.
        result.success(paths.first());
    });
}

}  // namespace

void FileSelectorPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // Held through a QPointer so a call arriving after the registrar is destroyed passes null to
    // handle rather than a dangling pointer.
    QPointer<engine::PluginRegistrar> owner = registrar;
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([owner](const engine::MethodCall& call, const engine::MethodResult& result) {
            handle(owner.data(), call, result);
        });
}

}  // namespace plugins::file_selector
