// A picture from the network (or a local file) through the NetworkImageCache: a placeholder while it
// loads (a shimmer, a progress ring or nothing), the picture scaled to cover or fit its box with
// rounded corners once it is there, and a broken-picture mark when it cannot be loaded. Nothing is
// reported on failure; the mark is the report.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace kit {

class ProgressRing;
class Shimmer;

class CachedNetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class Fit { Cover, Contain };
    enum class Placeholder { Shimmer, Spinner, None };
    enum class State { Empty, Loading, Ready, Failed };

    explicit CachedNetworkImage(QWidget* parent = nullptr);
    ~CachedNetworkImage() override;

    // Starts loading at once (a picture already in memory shows without a placeholder).
    void setSource(const QString& source);
    const QString& source() const { return _source; }

    void setFit(Fit fit);
    void setRadius(qreal radius);
    void setPlaceholder(Placeholder placeholder);
    void setShimmerColors(const QColor& base, const QColor& highlight);
    void setSpinnerColor(const QColor& color);
    // The broken-picture mark: its box colour (may be transparent), its colour and its size.
    void setErrorLook(const QColor& background, const QColor& icon, int iconSize);
    // Shows the pointing hand and emits clicked() on a click.
    void setClickable(bool clickable);
    // Decodes the picture at the size this view shows it (in device pixels, off the UI thread)
    // instead of whole: for views of a settled size such as cards. Loading waits until the view is
    // shown, and a new size decodes again (the old picture stays until the new one is there).
    void setDecodeAtViewSize(bool on);

    State state() const { return _state; }
    const QImage& image() const { return _image; }

    QSize sizeHint() const override;

    // Draws the broken-picture mark centred in rect (also used by views that draw pictures themselves).
    static void paintBrokenPicture(QPainter& painter, const QRectF& rect, const QColor& color);

    // The picture as a view of the given size shows it: box × dpr device pixels, the picture scaled to
    // cover or fit the box and its corners rounded by radius, transparent outside. Made once per size,
    // so that a paint is a plain copy with no clipping.
    static QImage roundedPicture(const QImage& image, QSize box, qreal dpr, Fit fit, qreal radius);

Q_SIGNALS:
    void stateChanged(kit::CachedNetworkImage::State state);
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    // The box the picture is decoded for: the view's size in device pixels.
    QSize decodeBox() const;
    void loadAtViewSize(bool keepShown);
    void setState(State state);
    void syncPlaceholder();

    QString _source;
    quint64 _generation = 0;
    Fit _fit = Fit::Cover;
    Placeholder _placeholder = Placeholder::Shimmer;
    qreal _radius = 0;
    State _state = State::Empty;
    QImage _image;
    QPixmap _rounded;  // the picture as painted (see roundedPicture), made again for a new size or look
    QColor _errorBackground{0xE5, 0xE7, 0xEB};
    QColor _errorIcon{0xDD, 0x33, 0x33};
    int _errorIconSize = 20;
    QColor _shimmerBase{0xE5, 0xE7, 0xEB};
    QColor _shimmerHighlight{0xF3, 0xF4, 0xF6};
    QColor _spinnerColor{0x32, 0x7E, 0xFA};
    bool _clickable = false;
    bool _atViewSize = false;
    QSize _decodedFor;  // the box the shown (or awaited) picture was decoded for
    bool _pressed = false;
    QPointer<Shimmer> _shimmer;
    QPointer<ProgressRing> _ring;
};

}  // namespace kit
