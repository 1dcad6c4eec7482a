// Colours and small painted controls the answer cards share.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace card_look {

QColor surface(bool dark);
QColor border(bool dark);
QColor text(bool dark);
QColor muted(bool dark);
// A colour at a fraction of its opacity.
QColor faded(QColor colour, qreal alpha);
// Text elided to width in font.
QString elided(const QString& text, const QFont& font, int width);
QFont font(qreal pixelSize, int weight);
// Noto Sans Mono, falling back to any fixed-pitch face.
QFont mono(qreal pixelSize);

// A stadium-shaped pill or a rounded square holding an optional icon and an optional label.
class PillButton : public QAbstractButton {
    Q_OBJECT
public:
    PillButton(QString icon, QString label, QColor foreground, QColor background, QWidget* parent = nullptr);
    void setRadius(int radius) { _radius = radius; update(); }   // -1: stadium
    void setPadding(int h, int v) { _padH = h; _padV = v; updateGeometry(); }
    void setIconSize(int size) { _iconSize = size; updateGeometry(); }
    void setFontSpec(qreal pixelSize, int weight);
    void setContent(QString icon, QString label, QColor foreground);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _icon, _label;
    QColor _fg, _bg;
    int _radius = -1, _padH = 12, _padV = 6, _iconSize = 12;
    QFont _font;
};

}  // namespace card_look
