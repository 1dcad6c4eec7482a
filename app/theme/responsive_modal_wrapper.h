// Bounds dialog content to a maximum width on a wide window; on a narrow one the content keeps the
// full width (bottom sheets there span the window).
#pragma once

#include "app/theme/responsive_container.h"

class ResponsiveModalWrapper : public ResponsiveContainer {
    Q_OBJECT
public:
    ResponsiveModalWrapper(QWidget* child, int maxWidth, QWidget* parent = nullptr)
        : ResponsiveContainer(child, maxWidth, parent) {}

protected:
    int childWidth(int available) const override;
};
