// A stacked layout as large as the page it shows rather than as its largest page: a dialog that goes
// from a long form to a short result closes round the result instead of leaving it in an empty card.
#pragma once

#include <QStackedLayout>

namespace kit {

class CurrentPageStack : public QStackedLayout {
public:
    explicit CurrentPageStack(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

}  // namespace kit
