// An SVG drawn in one colour (the icon's shapes take the tint), at any size and pixel ratio.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace kit {

class SvgIcon : public QWidget {
    Q_OBJECT
public:
    SvgIcon(QString path, QColor tint, int size, QWidget* parent = nullptr);

    void setPath(const QString& path);
    void setTint(const QColor& tint);
    void setIconSize(int size);
    const QString& path() const { return _path; }
    const QColor& tint() const { return _tint; }

    QSize sizeHint() const override { return QSize(_size, _size); }

    // The SVG at size (logical pixels) for a device pixel ratio; an invalid tint keeps its colours.
    // Results are cached; an unreadable file gives a transparent picture.
    static QPixmap render(const QString& path, QSize size, const QColor& tint, qreal dpr = 1.0);
    // The cache holds at most this many bytes of drawn icons (the least recently used go first):
    // an icon drawn at many sizes (a window being resized, a large illustration) cannot fill memory.
    static constexpr qint64 kCacheBudgetBytes = 8 * 1024 * 1024;
    static qint64 cachedBytes();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _path;
    QColor _tint;
    int _size;
};

}  // namespace kit
