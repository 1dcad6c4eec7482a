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

void goTo(QWidget* page, const QString& location) {
    if (auto* router = kit::Router::of(page)) router->go(location);
}
}  // namespace

// The word mark's first reading in a process costs milliseconds (the image readers' index, libpng's
// first use), so it is read on a pool thread from now on; the first paint is a few event-loop turns away.
SplashScreen::SplashScreen(QWidget* parent, QThreadPool* pool)
    : QWidget(parent),
      _chip(new Tavro(false, this)),
      _wordMark(std::make_unique<kit::Prepared<QImage>>(readWordMark, pool ? pool : QThreadPool::globalInstance())) {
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

bool SplashScreen::prepared() const { return _wordMark->isReady(); }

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
    const QSize chip = _chip->sizeHint();
    _chip->setGeometry((width() - chip.width()) / 2, height() - 10 - chip.height(), chip.width(), chip.height());
}

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::white);
    // The art fills its box's width; what the aspect leaves over in height is cut off, centred.
    static QSvgRenderer art(kArt);
    const QRectF box = artBox();
    const QSize natural = art.defaultSize();
    if (natural.width() > 0 && box.width() > 0) {
        const double h = box.width() * natural.height() / natural.width();
        p.save();
        p.setClipRect(box);
        art.render(&p, QRectF(box.left(), box.center().y() - h / 2, box.width(), h));
        p.restore();
    }
    if (const QImage& mark = _wordMark->get(); !mark.isNull()) p.drawImage(wordMarkRect(), mark);
}
