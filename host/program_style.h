#pragma once

#include <QProxyStyle>

// The application's style with the "more" buttons of menu bars and tool bars drawn from our own
// vector icons. The base style's icons for them are PNG files, and the first PNG read makes Qt's
// image reader load and ask every image-format plugin (webp, tiff, mng, ...) before the window can
// show: 12-15 ms of the start and their libraries kept resident, for a button that rarely shows. Ours
// are read only when the button is drawn (host/svg_icon.h).
class ProgramStyle : public QProxyStyle {
public:
    // Wraps the style the application would use otherwise.
    ProgramStyle();
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
