/*
 * Shows dialog content on an overlay and waits for its result. The host's width decides between a
 * centred dialog and a bottom sheet. close finds the ModalRoute that holds a widget and ends it
 * with a value, which resumes the matching show. show and close are linked only through that
 * route.
 */
#include "app/services/modal_service.h"

#include "app/theme/app_theme.h"
#include "app/theme/responsive.h"
#include "kit/overlay/modal_route.h"
#include "kit/overlay/overlay.h"
#include "kit/router/root_navigator.h"

#include <QPointer>

QCoro::Task<QVariant> ModalService::show(QWidget* context, Builder builder, int maxWidth,
                                         std::optional<QColor> backgroundColor) {
    // Uses the overlay nearest the context widget, else the root navigator's. With neither, the
    // builder is never called and the answer is an invalid QVariant.
    kit::Overlay* overlay = context ? kit::Overlay::of(context) : nullptr;
    if (!overlay) overlay = kit::rootNavigatorKey().overlay();
    if (!overlay) co_return QVariant();

    const bool dark = AppTheme::isDark();
    kit::ModalOptions options;
    options.opener = context;
    // A caller-given colour wins; otherwise the colour follows the current light or dark theme.
    options.background = backgroundColor.value_or(dark ? QColor(0x131720) : QColor(0xFFFFFF));
    if (Responsive::isWideWidth(overlay->host()->width())) {
        options.kind = kit::ModalOptions::Kind::Dialog;
        // 0.65 × 255 = 165.75, truncated to an alpha of 165.
        options.barrierColor = QColor(0, 0, 0, int(0.65 * 255));
        options.barrierLabel = QStringLiteral("Modal");
        options.enterMs = options.exitMs = kDialogMs;
        options.maxWidth = maxWidth;
        options.maxHeightFactor = 0.85;
        options.radius = 20;
        options.insets = QMargins(24, 32, 24, 32);
        options.shadow = true;
    } else {
        // The toolkit's modal bottom sheet: full width, top corners rounded, at most 9/16 of the height.
        options.kind = kit::ModalOptions::Kind::BottomSheet;
        options.barrierColor = QColor(0, 0, 0, 138);
        options.enterMs = 250;
        options.exitMs = 200;
        // A maxWidth of 0 leaves the sheet unconstrained, unlike the caller's maxWidth used for
        // the dialog.
        options.maxWidth = 0;
        options.maxHeightFactor = 9.0 / 16.0;
        options.radius = 24;
        options.shadow = false;
    }
    // The builder always gets a widget: the context when one is given, else the overlay's host.
    QWidget* content = builder(context ? context : overlay->host());
    kit::ModalRoute* route = kit::ModalRoute::open(overlay, options, content);
    // Resumes only once the route has closed, with the value passed to close or an invalid one
    // when dismissed.
    co_return co_await route->result();
}

void ModalService::close(QWidget* inside, const QVariant& result) {
    if (kit::ModalRoute* route = kit::ModalRoute::of(inside)) route->close(result);
}
