// A tappable icon of the conversation screen: a tinted SVG, optionally in a filled or outlined circle.
#pragma once

#include <QAbstractButton>
#include <QColor>

class ChatIconButton : public QAbstractButton {
    Q_OBJECT
public:
    // iconPath: an SVG of the resources; box: the button's side (at least the icon's size).
    ChatIconButton(QString iconPath, int iconSize, QColor tint, int box = 0, QWidget* parent = nullptr);

    void setIconPath(const QString& path);
    const QString& iconPath() const { return _path; }
    void setTint(const QColor& tint);
    const QColor& tint() const { return _tint; }
    void setCircle(const QColor& fill, const QColor& border = {}, qreal borderWidth = 1);
    // A rounded rectangle instead of a circle (radius in pixels).
    void setRadius(qreal radius) { _radius = radius; update(); }
    // An icon that points along the reading direction (a back arrow): turned round right to left.
    void setDirectional(bool directional) { _directional = directional; update(); }

    QSize sizeHint() const override { return QSize(_box, _box); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _path;
    int _iconSize;
    QColor _tint;
    int _box;
    QColor _fill;
    QColor _border;
    qreal _borderWidth = 1;
    qreal _radius = -1;  // -1: a circle
    bool _directional = false;
};
