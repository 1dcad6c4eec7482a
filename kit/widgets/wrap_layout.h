// Lays its items out in reading order and wraps them onto the next row when one is full, with the same
// gap between items and between rows. Its height follows the width it is given.
#pragma once

#include <QLayout>
#include <QList>

namespace kit {

class WrapLayout : public QLayout {
public:
    WrapLayout(QWidget* parent, int spacing);
    ~WrapLayout() override;
    // A gap between rows other than the one between items.
    void setRowSpacing(int spacing) { _rowGap = spacing; invalidate(); }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // All items on one row; the layout settles for less and wraps.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int place(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> _items;
    int _gap;
    int _rowGap = -1;   // -1: the item gap
};

}  // namespace kit
