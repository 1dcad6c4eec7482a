// Helpers for mirrored windows and long translations: the mirrored place of a rectangle, and a
// one-line label that cuts its text to the room it gets. The sideways row that bounces at its ends.
#include "kit/async/clock.h"
#include "kit/router/freed_memory.h"
#include "kit/widgets/bouncing_row.h"
#include "kit/widgets/elided_label.h"
#include "kit/widgets/layout_direction.h"
#include "kit/widgets/svg_icon.h"
#include "tests/support/tool_tip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct MirrorCase {
    const char* name;
    QRect bounds, logical, rightToLeft;
};
class Mirror : public ::testing::TestWithParam<MirrorCase> {};
TEST_P(Mirror, KeepsTheDistanceFromTheOtherEdge) {
    const MirrorCase& c = GetParam();
    EXPECT_EQ(kit::visualRect(Qt::RightToLeft, c.bounds, c.logical), c.rightToLeft);
    EXPECT_EQ(kit::visualRect(Qt::LeftToRight, c.bounds, c.logical), c.logical);
    EXPECT_EQ(kit::visualRect(Qt::RightToLeft, QRectF(c.bounds), QRectF(c.logical)), QRectF(c.rightToLeft));
}
INSTANTIATE_TEST_SUITE_P(Cases, Mirror,
                         ::testing::Values(MirrorCase{"atTheLeftEdge", {0, 0, 100, 10}, {0, 2, 20, 5}, {80, 2, 20, 5}},
                                           MirrorCase{"inside", {0, 0, 100, 10}, {10, 0, 30, 10}, {60, 0, 30, 10}},
                                           MirrorCase{"wholeWidth", {0, 0, 100, 10}, {0, 0, 100, 10}, {0, 0, 100, 10}},
                                           MirrorCase{"offsetBounds", {50, 0, 100, 10}, {50, 0, 10, 10}, {140, 0, 10, 10}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ElidedLabel, CutsToItsRoomWithTheWholeTextInTheToolTipAndShowsAllWhenItFits) {
    const QString text = u"Unterhaltungen durchsuchen und verwalten"_s;
    QWidget box;
    auto* row = new QHBoxLayout(&box);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new kit::ElidedLabel(text, &box);
    row->addWidget(label, 1);
    box.resize(80, 30);
    box.show();
    QApplication::processEvents();
    EXPECT_LE(label->width(), 80);
    EXPECT_TRUE(label->text().endsWith(u"…"_s)) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), text);
    EXPECT_EQ(label->fullText(), text);
    box.resize(label->sizeHint().width() + 10, 30);
    QApplication::processEvents();
    EXPECT_EQ(label->text(), text);
    EXPECT_TRUE(label->toolTip().isEmpty());
}

// A cut name or title from outside is shown as written in the tip as well, never read as markup.
TEST(ElidedLabel, TheToolTipShowsTheTextAsWritten) {
    for (const QString& text : {u"Tour <b>2026</b> along the coast and back"_s, u"<u>list.txt</u> of the longest names"_s,
                                u"Fish & chips &amp; more than fits here"_s, u"Plain words that are far too long here"_s}) {
        SCOPED_TRACE(text.toStdString());
        kit::ElidedLabel label(text);
        label.resize(60, 30);
        label.show();
        QApplication::processEvents();
        ASSERT_TRUE(label.text().endsWith(u"…"_s));
        EXPECT_EQ(test_support::shownAsToolTip(label.toolTip()).toStdString(), text.toStdString());
    }
}

// A row of five 80 px buttons (400 px of content) in a row of the given width.
struct Row {
    QWidget window;
    kit::BouncingRow* row;
    QList<QPushButton*> buttons;
    QList<int> clicked;

    explicit Row(int width) {
        window.resize(width, 40);
        row = new kit::BouncingRow(&window);
        auto* content = new QWidget;
        auto* layout = new QHBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < 5; ++i) {
            auto* b = new QPushButton(u"Scene %1"_s.arg(i + 1), content);
            b->setFixedSize(80, 28);
            QObject::connect(b, &QPushButton::clicked, &window, [this, i] { clicked << i; });
            layout->addWidget(b);
            buttons << b;
        }
        row->setContent(content);
        row->setGeometry(0, 0, width, 28);
        window.show();
    }

    // A drag that starts on a button and moves the pointer by dx, as the window delivers it: every
    // event to the button that took the press. Released unless told otherwise.
    void drag(QPushButton* on, int dx, bool release = true) {
        const QPoint local(40, 14);
        const QPointF start = on->mapToGlobal(QPointF(local));
        send(on, QEvent::MouseButtonPress, local, start, Qt::LeftButton);
        const int steps = 10;
        for (int i = 1; i <= steps; ++i)
            send(on, QEvent::MouseMove, local, start + QPointF(double(dx) * i / steps, 0), Qt::LeftButton);
        if (release) send(on, QEvent::MouseButtonRelease, local, start + QPointF(dx, 0), Qt::NoButton);
    }
    void click(QPushButton* on) {
        const QPoint local(40, 14);
        const QPointF at = on->mapToGlobal(QPointF(local));
        send(on, QEvent::MouseButtonPress, local, at, Qt::LeftButton);
        send(on, QEvent::MouseButtonRelease, local, at, Qt::NoButton);
    }
    // One wheel notch sideways: negative turns towards the end of the row. Answers whether it was taken.
    bool wheel(int angle, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        QWheelEvent e(QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(angle, 0), Qt::NoButton,
                      Qt::NoModifier, phase, false);
        QApplication::sendEvent(buttons.first(), &e);
        return e.isAccepted();
    }

    // Where the pointer is over the widget follows from where it is on the screen.
    static void send(QWidget* to, QEvent::Type type, QPoint, QPointF global, Qt::MouseButtons buttons) {
        QMouseEvent e(type, to->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(to, &e);
    }
};

TEST(BouncingRow, FollowsADragInsideItsEndsAndPullsHarderBeyondThemThenSpringsBack) {
    kit::ScopedManualClock clock;
    Row r(200);
    EXPECT_EQ(r.row->maxOffset(), 200);

    // Inside the ends the content follows the pointer, and a drag is no click.
    r.drag(r.buttons[1], -120);
    EXPECT_DOUBLE_EQ(r.row->offset(), 120);
    EXPECT_EQ(r.buttons[0]->x() + r.buttons[0]->parentWidget()->x(), -120);
    EXPECT_TRUE(r.clicked.isEmpty());
    EXPECT_FALSE(r.buttons[1]->isDown());
    clock.advance(kit::BouncingRow::kSpringBackMs);
    EXPECT_DOUBLE_EQ(r.row->offset(), 120);  // it stays where it was let go

    // Past the end: 80 px to reach it, the rest of the pointer's way meets resistance.
    r.drag(r.buttons[3], -200, false);
    EXPECT_GT(r.row->offset(), 200);
    EXPECT_LT(r.row->offset(), 200 + 0.52 * 120);
    EXPECT_TRUE(r.row->isDragging());
    // Let go, it springs back to the end on the clock.
    Row::send(r.buttons[3], QEvent::MouseButtonRelease, {}, QPointF(), Qt::NoButton);
    const double pulled = r.row->offset();
    clock.advance(kit::BouncingRow::kSpringBackMs / 4);
    EXPECT_LT(r.row->offset(), pulled);
    EXPECT_GT(r.row->offset(), 200);
    clock.advance(kit::BouncingRow::kSpringBackMs);
    EXPECT_DOUBLE_EQ(r.row->offset(), 200);
    EXPECT_TRUE(r.clicked.isEmpty());

    // Past the start the same way, back to 0.
    r.drag(r.buttons[3], 400);
    EXPECT_LT(r.row->offset(), 0);
    EXPECT_GT(r.row->offset(), -0.52 * 200);
    clock.advance(kit::BouncingRow::kSpringBackMs);
    EXPECT_DOUBLE_EQ(r.row->offset(), 0);

    // A press and release on the spot is a click.
    r.click(r.buttons[2]);
    EXPECT_EQ(r.clicked, QList<int>{2});
}

TEST(BouncingRow, AWheelScrollsSidewaysAndBouncesBackOnceItRests) {
    kit::ScopedManualClock clock;
    Row r(200);
    EXPECT_TRUE(r.wheel(-120));  // a notch is 60 px
    EXPECT_DOUBLE_EQ(r.row->offset(), 60);
    for (int i = 0; i < 6; ++i) r.wheel(-120);
    EXPECT_GT(r.row->offset(), 200);
    EXPECT_LT(r.row->offset(), 200 + 0.52 * 360);
    clock.advance(kit::BouncingRow::kWheelRestMs + kit::BouncingRow::kSpringBackMs);
    EXPECT_DOUBLE_EQ(r.row->offset(), 200);
    // A touchpad that ends its gesture past the start springs back at once.
    r.wheel(2400);
    EXPECT_LT(r.row->offset(), 0);
    r.wheel(0, Qt::ScrollEnd);
    clock.advance(kit::BouncingRow::kSpringBackMs);
    EXPECT_DOUBLE_EQ(r.row->offset(), 0);
}

TEST(BouncingRow, ARowWhoseContentFitsStaysStillAndLeavesTheWheelToThePage) {
    kit::ScopedManualClock clock;
    Row r(600);
    EXPECT_EQ(r.row->maxOffset(), 0);
    r.drag(r.buttons[0], -150);
    EXPECT_DOUBLE_EQ(r.row->offset(), 0);
    EXPECT_FALSE(r.wheel(-120));
    EXPECT_DOUBLE_EQ(r.row->offset(), 0);
    r.click(r.buttons[4]);
    EXPECT_EQ(r.clicked, QList<int>{4});
}

}  // namespace

namespace {

// An icon drawn at many sizes (a window being resized, a zoomed illustration) stays within the icon
// cache's budget in bytes, and is still drawn right.
TEST(SvgIconCache, StaysWithinItsBudgetInBytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"disc.svg"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle cx="5" cy="5" r="5" fill="#000"/></svg>)");
    file.close();
    for (int side = 200; side < 400; ++side) {
        const QPixmap drawn = kit::SvgIcon::render(path, QSize(side, side), Qt::red, 2.0);
        ASSERT_EQ(drawn.size(), QSize(2 * side, 2 * side));
    }
    EXPECT_LE(kit::SvgIcon::cachedBytes(), kit::SvgIcon::kCacheBudgetBytes);
    const QImage centre = kit::SvgIcon::render(path, QSize(300, 300), Qt::red, 2.0).toImage();
    EXPECT_EQ(centre.pixelColor(300, 300), QColor(Qt::red));
}

// When closed pages' memory is handed back, the icons nothing holds any more (drawn by a paint that is
// over) leave the cache, and those a label still shows stay; a dropped icon is drawn again as before.
TEST(SvgIconCache, HandingBackMemoryDropsTheIconsNothingHolds) {
    kit::setFreedMemoryReleaser([] {});
    QTemporaryDir dir;
    const QString path = dir.filePath(u"square.svg"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#000"/></svg>)");
    file.close();
    kit::releaseFreedMemory();  // what earlier tests left
    const qint64 before = kit::SvgIcon::cachedBytes();

    QPixmap shown = kit::SvgIcon::render(path, QSize(64, 64), Qt::blue);  // as a label keeps it
    (void)kit::SvgIcon::render(path, QSize(128, 128), Qt::green);       // as a paint event draws it
    ASSERT_EQ(kit::SvgIcon::cachedBytes() - before, (64 * 64 + 128 * 128) * 4);

    kit::releaseFreedMemory();
    EXPECT_EQ(kit::SvgIcon::cachedBytes() - before, 64 * 64 * 4);
    EXPECT_EQ(kit::SvgIcon::render(path, QSize(128, 128), Qt::green).toImage().pixelColor(64, 64), QColor(Qt::green));
    EXPECT_EQ(kit::SvgIcon::cachedBytes() - before, (64 * 64 + 128 * 128) * 4);

    shown = QPixmap();
    kit::releaseFreedMemory();
    EXPECT_EQ(kit::SvgIcon::cachedBytes(), before);
    kit::setFreedMemoryReleaser({});
}

}  // namespace
