/*
 * Sends one share call to the host carrying the title, subject, text and paths. It returns the
 * host's answer as text naming what the user did.
 */
#include "plugins/share_sheet/client/share_sheet.h"

#include "engine/method_channel.h"
#include "plugins/share_sheet/protocol.h"

namespace plugins::share_sheet {

namespace {
QVariantMap shareArgs(const ShareContent& c) {
    return {{kTitleArg, c.title}, {kSubjectArg, c.subject}, {kTextArg, c.text}, {kPathsArg, c.paths}};
}
}  // namespace

QCoro::Task<QString> ShareSheet::share(ShareContent content) {
    const engine::MethodChannel channel(engine::appMessenger(), QString::fromLatin1(kChannel));
    const QVariant args = shareArgs(content);
    // An answer that is not text becomes an empty string through toString().
    co_return (co_await channel.invoke(kShare, args)).toString();
}

}  // namespace plugins::share_sheet
