/*
 * Provides what the application-core tests share: a layout check that reports widgets sticking out
 * of a view, a resource registration that runs once, and a root window that applies a program-wide
 * theme and installs the overlay and size-unit reference. The RootView destructor puts the global
 * theme back to light, so each test starts from the same look.
 */
#include "app_test_support.h"

#include "kit/overlay/size_units.h"

#include <QAbstractScrollArea>
#include <QResource>

namespace testsupport {

QStringList widgetsOutside(const QWidget* view, const QList<const QWidget*>& skip) {
    QStringList outside;
    // findChildren searches recursively, so nested widgets are checked too, each against the
    // bounds chosen for it below.
    for (const QWidget* w : view->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(view) || w->width() <= 0 || w->height() <= 0) continue;
        // Within the nearest scroll area between it and the view, if any: only across.
        const QWidget* bounds = view;
        bool acrossOnly = false;
        bool skipped = skip.contains(w);
        // The walk goes upward, so the first viewport it meets is the nearest one, and acrossOnly
        // keeps outer viewports from replacing it; a skipped ancestor leaves out its whole
        // subtree.
        for (const QWidget* up = w->parentWidget(); up && up != view; up = up->parentWidget()) {
            if (skip.contains(up)) skipped = true;
            const auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
            if (!acrossOnly && area && area->viewport() == up) {
                bounds = up;
                acrossOnly = true;
            }
        }
        if (skipped) continue;
        const QRect r(w->mapTo(bounds, QPoint(0, 0)), w->size());
        const QRect b = bounds->rect();
        // Inside a viewport only the left and right edges count, because content scrolls
        // vertically. For example, a child 300 high at y=-120 in a 200-high viewport still fits if
        // its sides lie within the viewport.
        const bool fits = acrossOnly ? r.left() >= b.left() && r.right() <= b.right() : b.contains(r);
        if (!fits)
            outside << QStringLiteral("%1 (%2) at %3,%4 %5x%6 in %7x%8")
                           .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(b.width())
                           .arg(b.height());
    }
    return outside;
}

void loadResources() {
    // A function-local static makes the registration run on the first call only, however many
    // fixtures call this.
    static const bool loaded = QResource::registerResource(QStringLiteral(VORNIX_RESOURCES_RCC));
    Q_UNUSED(loaded);
}

RootView::RootView(QSize size, bool dark) {
    loadResources();
    resize(size);
    setAutoFillBackground(true);
    setDark(dark);
    _overlay = new kit::Overlay(this);
    kit::SizeUnits::setReference(this);
}

RootView::~RootView() { AppTheme::apply(AppTheme::lightTheme()); }   // the next test starts light

void RootView::setDark(bool dark) {
    // As the program does: the look is the whole program's, not this window's.
    const AppThemeData theme = dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
    AppTheme::apply(theme);
    setFont(theme.font(14));
}

}  // namespace testsupport
