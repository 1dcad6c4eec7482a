// What the application-core tests share: the compiled assets, and a root view with its overlay in
// one of the two looks.
#pragma once

#include "app/theme/app_theme.h"
#include "kit/overlay/overlay.h"

#include <QWidget>

namespace testsupport {

// Registers the application's compiled resources (icons) once.
void loadResources();

// A top-level root view of the given size with the overlay, the program in the light or dark look.
class RootView : public QWidget {
public:
    explicit RootView(QSize size = QSize(1024, 900), bool dark = false);
    ~RootView() override;
    kit::Overlay* overlay() const { return _overlay; }
    void setDark(bool dark);

private:
    kit::Overlay* _overlay;
};

}  // namespace testsupport
