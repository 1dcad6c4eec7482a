// Places its child at the top centre of the space it is given, no wider than a maximum width.
#pragma once

#include <QPointer>
#include <QWidget>

class ResponsiveContainer : public QWidget {
    Q_OBJECT
public:
    ResponsiveContainer(QWidget* child, int maxWidth, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    int maxWidth() const { return _maxWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    // The width the child takes in a container of the given width.
    virtual int childWidth(int available) const;

private:
    void place();
    QPointer<QWidget> _child;
    int _maxWidth;
};
