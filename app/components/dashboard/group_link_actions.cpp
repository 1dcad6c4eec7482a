/*
 * Puts a link on the clipboard through the clipboard plugin and reports the result in a toast. The
 * alive guard on inside stops the toasts and the close from touching a widget destroyed while the
 * copy was awaited. A failure shows an error toast and returns before any success toast or close.
 */
#include "app/components/dashboard/group_link_actions.h"

#include "app/components/dashboard/dashboard_texts.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "plugins/clipboard/client/clipboard.h"

#include <QWidget>

namespace group_links {

QCoro::Task<> copyLink(QWidget* inside, QString link, QString toastKey, bool closeAfter) {
    auto alive = kit::alive(inside);
    try {
        co_await plugins::clipboard::Clipboard::setText(link);
    } catch (...) {
        const QString error = kit::Error::current().text();
        if (alive) ToastService::show(inside, error, std::nullopt, ToastType::error);
        co_return;
    }
    if (!alive) co_return;
    ToastService::show(inside, dashboardText(inside, toastKey), std::nullopt, ToastType::success);
    if (closeAfter) ModalService::close(inside);
}

}  // namespace group_links
