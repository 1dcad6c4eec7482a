// Helpers for mirrored windows and long translations: the mirrored place of a rectangle, and a
// one-line label that cuts its text to the room it gets.
#include "kit/widgets/elided_label.h"
#include "kit/widgets/layout_direction.h"

#include <QApplication>
#include <QHBoxLayout>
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

}  // namespace
