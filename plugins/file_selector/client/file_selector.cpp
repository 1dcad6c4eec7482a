/*
 * Turns each dialog request into a call on the file selector channel. The options become an
 * argument map, a method-specific entry is added, and the host's reply is reduced to a path or a
 * list of paths. openFile and openFiles both call the host's openFiles and differ only in the
 * multiple flag. A cancelled dialog answers null, which pathOrNull and the empty-list check turn
 * into a null QString.
 */
#include "plugins/file_selector/client/file_selector.h"

#include "engine/method_channel.h"
#include "plugins/file_selector/protocol.h"

namespace plugins::file_selector {

namespace {

engine::MethodChannel channel() {
    return engine::MethodChannel(engine::appMessenger(), QString::fromLatin1(kChannel));
}

// Every key is always sent, even when its value is empty, so the host reads empty strings and an
// empty filter list rather than missing keys.
QVariantMap toArgs(const DialogOptions& options) {
    QVariantList filters;
    for (const FileTypeFilter& f : options.filters)
        filters << QVariantMap{{kFilterLabel, f.label}, {kFilterExtensions, f.extensions}};
    QVariantMap args{{kTitleArg, options.title}, {kInitialDirectoryArg, options.initialDirectory},
                     {kFiltersArg, filters}, {kSuggestedNameArg, options.suggestedName}};
    return args;
}

// Takes the map by value so it can return the copy with the extra entry; an existing entry under
// the same key is replaced.
QVariantMap withEntry(QVariantMap args, QLatin1String key, const QVariant& value) {
    args.insert(key, value);
    return args;
}

// An invalid variant (the host answered null) gives a null QString; any other value is converted
// to text.
QString pathOrNull(const QVariant& value) { return value.isValid() ? value.toString() : QString(); }

}  // namespace

QCoro::Task<QString> FileSelector::openFile(DialogOptions options) {
    const QVariant args = withEntry(toArgs(options), kMultipleArg, false);
    const QVariant paths = co_await channel().invoke(kOpenFiles, args);
    const QStringList list = paths.toStringList();
    // With multiple false the host answers at most one path; an empty list (cancelled) gives a
    // null QString.
    co_return list.isEmpty() ? QString() : list.first();
}

QCoro::Task<QStringList> FileSelector::openFiles(DialogOptions options) {
    const QVariant args = withEntry(toArgs(options), kMultipleArg, true);
    co_return (co_await channel().invoke(kOpenFiles, args)).toStringList();
}

QCoro::Task<QString> FileSelector::getSaveLocation(DialogOptions options) {
    const QVariant args = toArgs(options);
    co_return pathOrNull(co_await channel().invoke(kGetSaveLocation, args));
}

QCoro::Task<QString> FileSelector::saveFile(QByteArray bytes, DialogOptions options) {
    // The content travels as a QByteArray variant; the host refuses any other type with
    // "invalid-argument" before a dialog is shown.
    const QVariant args = withEntry(toArgs(options), kBytesArg, bytes);
    co_return pathOrNull(co_await channel().invoke(kSaveFile, args));
}

QCoro::Task<QString> FileSelector::getDirectory(DialogOptions options) {
    const QVariant args = toArgs(options);
    co_return pathOrNull(co_await channel().invoke(kGetDirectory, args));
}

}  // namespace plugins::file_selector
