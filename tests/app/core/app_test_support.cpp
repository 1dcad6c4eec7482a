#include "app_test_support.h"

#include "kit/overlay/size_units.h"

#include <QResource>

namespace testsupport {

void loadResources() {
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
