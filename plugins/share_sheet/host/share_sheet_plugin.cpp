/*
 * Registers a method-channel handler that answers only the share method. It builds a ShareRequest
 * from the call's map, rejects the call when any path is unusable or there is nothing to share,
 * and passes the request to ShareSheetDialog::present. The reply is the sheet's action string,
 * sent when the sheet reports it. The registrar is captured through a QPointer, so a sheet raised
 * after the registrar is destroyed looks up its parent from null rather than from a dangling
 * pointer.
 */
#include "plugins/share_sheet/host/share_sheet_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/share_sheet/protocol.h"
#include "plugins/support/dialog_parent.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace plugins::share_sheet {

ShareSheetDialog::Opener ShareSheetPlugin::defaultOpener() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void ShareSheetPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    registerWithRegistrar(registrar, defaultOpener());
}

// The opener is copied into the handler, and every sheet this handler presents gets that same
// opener.
void ShareSheetPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar, ShareSheetDialog::Opener opener) {
    QPointer<engine::PluginRegistrar> owner = registrar;
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([owner, opener](const engine::MethodCall& call, const engine::MethodResult& result) {
            if (call.method != kShare) {
                result.notImplemented();
                return;
            }
            const QVariantMap args = call.arguments.toMap();
            // A missing title, subject or text becomes an empty string. Paths and print start
            // empty, so sheets raised here never offer printing.
            ShareRequest request{args.value(kTitleArg).toString(), args.value(kSubjectArg).toString(),
                                 args.value(kTextArg).toString(), {}, {}};
            // The first bad path fails the whole call and shows no sheet. For example,
            // ["/tmp/a.txt", "b.txt"] is rejected on "b.txt" because it is relative.
            for (const QString& path : args.value(kPathsArg).toStringList()) {
                // Only files the application names exactly, and that exist, are offered.
                if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isFile()) {
                    result.error(kInvalidArgument, u"Not a file that can be shared: "_s + path);
                    return;
                }
                // Cleaning turns "/tmp//x/../a.txt" into "/tmp/a.txt".
                request.paths << QDir::cleanPath(path);
            }
            // A title or subject alone is not enough to share.
            if (request.paths.isEmpty() && request.text.isEmpty()) {
                result.error(kInvalidArgument, u"There is nothing to share"_s);
                return;
            }
            // The result is copied into the callback, so the reply goes out only when the sheet
            // reports an action.
            ShareSheetDialog::present(std::move(request), opener, support::dialogParent(owner.data()),
                                      [result](const QString& action) { result.success(action); });
        });
}

}  // namespace plugins::share_sheet
