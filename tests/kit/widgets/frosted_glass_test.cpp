// Frosted glass: the blur itself, and the blurred picture of what lies behind a panel (the layers
// below it, never the panel itself nor what lies above it).
#include "kit/widgets/frosted_glass.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

namespace {

// Black on the left half, white on the right.
QImage halves(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::black);
    return img;
}

TEST(FrostedGlass, BlurSoftensAnEdgeAndLeavesFlatAreasAlone) {
    const QImage sharp = halves({80, 40});
    const QImage soft = kit::blurImage(sharp, 10);
    ASSERT_EQ(soft.size(), sharp.size());
    const int atEdge = qGray(soft.pixel(40, 20));
    EXPECT_GT(atEdge, 40);
    EXPECT_LT(atEdge, 215);
    EXPECT_LT(qGray(soft.pixel(39, 20)), qGray(soft.pixel(44, 20)));   // a ramp, not a step
    EXPECT_LT(qGray(soft.pixel(2, 20)), 30);
    EXPECT_GT(qGray(soft.pixel(77, 20)), 225);
    EXPECT_EQ(kit::blurImage(sharp, 0), sharp);
}

class Halves : public QWidget {
public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, 0, width() / 2, height()), Qt::black);
    }
};

class Solid : public QWidget {
public:
    Solid(QColor c, QWidget* parent) : QWidget(parent), _c(c) {}
    void setColor(QColor c) {
        _c = c;
        repaint();
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _c); }

private:
    QColor _c;
};

// A panel that paints nothing but the blurred picture of what lies behind it.
class Glass : public QWidget {
public:
    explicit Glass(QWidget* parent) : QWidget(parent), frost(new kit::FrostedBackdrop(this, 8)) {}
    kit::FrostedBackdrop* frost;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QPainterPath all;
        all.addRect(rect());
        frost->paint(p, all);
    }
};

TEST(FrostedGlass, APanelShowsWhatLiesBelowItBlurredAndNothingAbove) {
    kit::ScopedManualClock clock;
    QWidget host;
    host.resize(200, 100);
    auto* page = new Halves(&host);
    page->setGeometry(host.rect());
    auto* below = new Solid(Qt::red, &host);   // a layer under the panel, over the page
    below->setGeometry(55, 0, 20, 100);
    auto* glass = new Glass(&host);
    glass->setGeometry(50, 0, 100, 100);
    auto* above = new Solid(Qt::green, &host);   // a layer over the panel: not behind it
    above->setGeometry(140, 0, 60, 100);
    host.show();
    QApplication::processEvents();

    const QImage seen = glass->grab().toImage();
    const QColor atEdge = seen.pixelColor(50, 50);   // the page's black-white edge at x = 100
    EXPECT_GT(atEdge.lightness(), 40);
    EXPECT_LT(atEdge.lightness(), 215);
    const QColor red = seen.pixelColor(15, 50);          // the layer below shows through
    EXPECT_GT(red.red(), 120);
    EXPECT_GT(red.red(), red.green() + 80);
    EXPECT_GT(seen.pixelColor(80, 50).lightness(), 225);  // white: the green layer above is not behind
    EXPECT_LT(seen.pixelColor(95, 50).green() - seen.pixelColor(95, 50).red(), 10);
    EXPECT_TRUE(glass->frost->hasPicture());

    // Made once per size: a new size pictures what is behind again, once it has held.
    glass->resize(120, 100);
    EXPECT_TRUE(glass->frost->hasPicture());
    clock.advance(kit::FrostedBackdrop::kSettleMs - 1);
    glass->resize(130, 100);
    clock.advance(kit::FrostedBackdrop::kSettleMs - 1);
    EXPECT_TRUE(glass->frost->hasPicture());
    clock.advance(1);
    EXPECT_FALSE(glass->frost->hasPicture());
}

// A page behind that changes while the panel stays up: the panel shows the change at most a short
// while after the first repaint, however often the page repaints meanwhile, each colour in its place.
TEST(FrostedGlass, AChangeBehindTheOpenPanelShowsAfterAShortWhile) {
    kit::ScopedManualClock clock;
    QWidget host;
    host.resize(300, 100);
    auto* page = new Solid(Qt::red, &host);
    page->setGeometry(host.rect());
    auto* right = new Solid(Qt::red, page);   // the page's right half, a widget of its own
    right->setGeometry(150, 0, 150, 100);
    auto* glass = new Glass(&host);
    glass->setGeometry(100, 0, 100, 100);   // over the page's middle: x = 150 is its centre
    host.show();
    QApplication::processEvents();
    const auto seen = [&](int x) { return glass->grab().toImage().pixelColor(x, 50); };
    ASSERT_GT(seen(50).red(), 200);

    right->setColor(Qt::blue);
    EXPECT_GT(seen(90).red(), 200) << "the old picture until the wait is over";
    clock.advance(kit::FrostedBackdrop::kRefreshMs / 2);
    right->setColor(Qt::white);   // again within the wait: the refresh is not put off by it
    clock.advance(kit::FrostedBackdrop::kRefreshMs - kit::FrostedBackdrop::kRefreshMs / 2);
    // 30 px either side of the edge at the panel's centre: clear of the blur, where each half belongs.
    const QColor left = seen(20), rightSide = seen(80);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.green(), 60) << "the left half stays red";
    EXPECT_GT(rightSide.lightness(), 225) << "the right half is white now";
}

}  // namespace
