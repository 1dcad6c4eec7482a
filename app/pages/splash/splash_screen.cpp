#include "app/pages/splash/splash_screen.h"

#include "app/pages/splash/start_road.h"
#include "app/pages/splash/tavro.h"
#include "kit/async/alive.h"
#include "kit/async/prepared.h"
#include "kit/async/task.h"
#include "kit/router/router.h"

#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QString kArt = u":/svgs/vornix_radius.svg"_s;
const QString kWordMark = u":/images/vornix_text.png"_s;

// Read as the PNG it is: left to guess the format, Qt's image reader loads every image-format plugin
// (webp, tiff, mng, ...) to ask each about it.
QImage readWordMark() {
    QImageReader reader(kWordMark, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The art filling `box` (its width; what the aspect leaves over in height is cut off, centred).
void drawArt(QPainter& p, const QRectF& box) {
    QSvgRenderer art(kArt);
    const QSize natural = art.defaultSize();
    if (natural.width() <= 0 || box.width() <= 0) return;
    const double h = box.width() * natural.height() / natural.width();
    p.save();
    p.setClipRect(box);
    art.render(&p, QRectF(box.left(), box.center().y() - h / 2, box.width(), h));
    p.restore();
}

// The whole pixels `box` touches, on a white page: drawn where they go, the same pixels as the art
// drawn on the page itself (at a whole device pixel ratio, where a page pixel is whole device pixels).
QImage artPicture(const QRectF& box, qreal dpr) {
    const QRect pixels = box.toAlignedRect();
    QImage picture(pixels.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-pixels.topLeft());
    drawArt(p, box);
    return picture;
}

void goTo(QWidget* page, const QString& location) {
    if (auto* router = kit::Router::of(page)) router->go(location);
}
}  // namespace

struct SplashScreen::PreparedArt {
    QRectF box;
    qreal dpr;
    kit::Prepared<QImage> picture;
};

// The word mark's first reading in a process costs milliseconds (the image readers' index, libpng's
// first use), so it is read on a pool thread from now on; the first paint is a few event-loop turns away.
// So is the art, once the page has its size (drawing it takes longer than all else the first frame does).
SplashScreen::SplashScreen(QWidget* parent, QThreadPool* pool)
    : QWidget(parent),
      _chip(new Tavro(false, this)),
      _pool(pool ? pool : QThreadPool::globalInstance()),
      _wordMark(std::make_unique<kit::Prepared<QImage>>(readWordMark, _pool)) {
    setObjectName(u"SplashScreen"_s);
    kit::detach(_startRouting());
}

SplashScreen::~SplashScreen() = default;

QCoro::Task<> SplashScreen::_startRouting() {
    auto alive = kit::alive(this);
    co_await kit::delay(kWaitMs);
    if (!alive) co_return;   // the page went away during the wait: no navigation
    try {
        if (!co_await startroad::onboardingCompleted()) {
            if (alive) goTo(this, u"/onboarding"_s);
            co_return;
        }
        if (startroad::isSignedIn()) {
            if (alive) goTo(this, u"/app"_s);
            co_return;
        }
        co_await startroad::signInGuest();
        if (alive) goTo(this, u"/app"_s);
    } catch (...) {
        // Nothing is reported to the user: the sign-in landing page takes over.
        if (alive) goTo(this, u"/auth"_s);
    }
}

bool SplashScreen::prepared() const { return _wordMark->isReady() && _art && _art->picture.isReady(); }

void SplashScreen::_prepareArt(qreal dpr) {
    const QRectF box = artBox();
    if (_art && _art->box == box && _art->dpr == dpr) return;
    _art.reset(new PreparedArt{box, dpr, kit::Prepared<QImage>([box, dpr] { return artPicture(box, dpr); }, _pool)});
}

QRectF SplashScreen::artBox() const {
    const double w = width() * 0.90;
    const double h = height() * 0.179;
    return {(width() - w) / 2, height() - h, w, h};
}

QRectF SplashScreen::wordMarkRect() const {
    const QSize mark = _wordMark->get().size();
    const double h = height() * 0.059;
    const double w = mark.isEmpty() ? 0 : h * mark.width() / mark.height();
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void SplashScreen::resizeEvent(QResizeEvent*) {
    if (std::floor(devicePixelRatioF()) == devicePixelRatioF()) _prepareArt(devicePixelRatioF());
    const QSize chip = _chip->sizeHint();
    _chip->setGeometry((width() - chip.width()) / 2, height() - 10 - chip.height(), chip.width(), chip.height());
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::white);
    const qreal dpr = p.device()->devicePixelRatioF();
    if (std::floor(dpr) == dpr) {
        _prepareArt(dpr);
        p.drawImage(artBox().toAlignedRect().topLeft(), _art->picture.get());
    } else {
        drawArt(p, artBox());  // a page pixel is not whole device pixels: a picture would blur
    }
    if (const QImage& mark = _wordMark->get(); !mark.isNull()) p.drawImage(wordMarkRect(), mark);
}
