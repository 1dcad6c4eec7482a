// The drifting language rows on the manual clock: how languages are cut into rows, where a row jumps
// back, a press that holds it, hiding that stops it, and a chip's change of look.
#include "app/components/language/interactive_marquees.h"
#include "app/components/language/language_selection_section.h"
#include "kit/async/clock.h"
#include "tests/app/core/app_test_support.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QList<LanguageModel> someLanguages(int n) {
    static const char* const kNames[] = {"English", "Yoruba", "Hausa", "Igbo", "Swahili", "French", "Amharic"};
    QList<LanguageModel> out;
    for (int i = 0; i < n; ++i) {
        LanguageModel l;
        l.name = QString::fromLatin1(kNames[i % 7]);
        l.countryCode = u"C"_s + QString::number(i);
        l.languageCode = u"l"_s + QString::number(i);
        out << l;
    }
    return out;
}

TEST(MarqueeChunks, CutIntoAtMostTheFamilysRows) {
    struct Case {
        int n;
        int maxRows;
        QList<int> rows;
    };
    for (const Case& c : {Case{0, 2, {}}, Case{3, 2, {2, 1}}, Case{4, 2, {2, 2}}, Case{5, 2, {3, 2}},
                          Case{0, 4, {}}, Case{3, 4, {1, 1, 1}}, Case{4, 4, {1, 1, 1, 1}}, Case{5, 4, {2, 2, 1}}})
        EXPECT_EQ(InteractiveMarquees::_getChunks(c.n, c.maxRows), c.rows) << c.n << " in " << c.maxRows;
}

class MarqueeRows : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::loadResources();
        host.resize(600, 300);
        column = new QVBoxLayout(&host);
        host.show();
    }
    InteractiveMarqueeRow* addRow(const QList<LanguageModel>& languages, bool backward,
                                  InteractiveMarqueeRow::Chip chip = InteractiveMarqueeRow::Chip::Settings) {
        auto* row = new InteractiveMarqueeRow(languages, {}, backward, &host, chip);
        column->addWidget(row);
        QApplication::processEvents();   // laid out and shown
        return row;
    }
    void ticks(int n) { clock.advance(qint64(n) * InteractiveMarqueeRow::kTickMs); }

    kit::ScopedManualClock clock;
    QWidget host;
    QVBoxLayout* column = nullptr;
};

// The registration section cuts what it shows into two rows at most, the second drifting backwards.
TEST_F(MarqueeRows, TheRegistrationSectionCutsItsLanguagesIntoRowsThatAlternate) {
    struct Case {
        int n;
        QList<int> lengths;
    };
    for (const Case& c : {Case{0, {}}, Case{3, {2, 1}}, Case{4, {2, 2}}, Case{5, {3, 2}}}) {
        auto* section = new LanguageSelectionSection(u"Languages"_s, u":/svgs/dashboard/search.svg"_s, &host);
        column->addWidget(section);
        section->setLanguages(someLanguages(c.n), {});
        QApplication::processEvents();
        QList<int> lengths;
        for (InteractiveMarqueeRow* row : section->rows()) lengths << int(row->languages().size());
        EXPECT_EQ(lengths, c.lengths) << c.n;
        QList<double> before;
        for (InteractiveMarqueeRow* row : section->rows()) before << row->offset();
        ticks(4);
        for (int i = 0; i < section->rows().size(); ++i)
            EXPECT_DOUBLE_EQ(section->rows()[i]->offset(), before[i] + (i % 2 ? -2.0 : 2.0)) << c.n << " row " << i;
        delete section;
    }
}

// A row starts in the middle, runs at 0.5 px a tick, and jumps back before it reaches either end:
// forwards from 90 % to 40 % of its extent, backwards from 10 % to 60 %.
TEST_F(MarqueeRows, RowsJumpBackAtTheirWrapPoints) {
    struct Case {
        const char* name;
        bool backward;
        double wrapAt;
        double jumpTo;
    };
    for (const Case& c : {Case{"forward", false, 0.9, 0.4}, Case{"backward", true, 0.1, 0.6}}) {
        InteractiveMarqueeRow* row = addRow(someLanguages(2), c.backward);
        const double max = row->extent();
        ASSERT_GT(max, 0) << c.name;
        EXPECT_DOUBLE_EQ(row->offset(), max / 2) << c.name;
        // The last tick before the wrap point, then the one that reaches it.
        const double step = c.backward ? -InteractiveMarqueeRow::kStep : InteractiveMarqueeRow::kStep;
        const int toWrap = int(std::ceil((c.wrapAt * max - max / 2) / step));
        ticks(toWrap - 1);
        EXPECT_DOUBLE_EQ(row->offset(), max / 2 + (toWrap - 1) * step) << c.name;
        ticks(1);
        EXPECT_DOUBLE_EQ(row->offset(), c.jumpTo * max) << c.name;
        ticks(1);
        EXPECT_DOUBLE_EQ(row->offset(), c.jumpTo * max + step) << c.name;
        delete row;
    }
}

// A resize keeps the strip centred: the point of the row at its middle stays at its middle, whether
// the row grows or shrinks.
TEST_F(MarqueeRows, AResizeKeepsTheStripCentred) {
    for (const int width : {300, 900}) {
        InteractiveMarqueeRow* row = addRow(someLanguages(3), false);
        ticks(7);
        const double middle = row->offset() + row->width() / 2.0;
        const int centreChip = row->languageAt(row->width() / 2.0);
        host.resize(width + 2 * column->contentsMargins().left(), host.height());
        QApplication::processEvents();
        ASSERT_EQ(row->width(), width);
        EXPECT_NEAR(row->offset() + row->width() / 2.0, middle, 0.5) << width;
        EXPECT_EQ(row->languageAt(row->width() / 2.0), centreChip) << width;
        host.resize(600, 300);
        QApplication::processEvents();
        delete row;
    }
}

TEST_F(MarqueeRows, APressHoldsTheRowAndTheReleaseGoesOnFromWhereItStood) {
    InteractiveMarqueeRow* row = addRow(someLanguages(3), false);
    ticks(2);
    const double held = row->offset();
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
    ticks(25);
    EXPECT_TRUE(row->isPaused());
    EXPECT_DOUBLE_EQ(row->offset(), held);
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
    EXPECT_FALSE(row->isPaused());
    ticks(3);
    EXPECT_DOUBLE_EQ(row->offset(), held + 1.5);
}

// A hidden row leaves the tick (no timer stays armed for it) and goes on from where it stood.
TEST_F(MarqueeRows, AHiddenRowStopsAndTheTickGoesWithTheLastRow) {
    InteractiveMarqueeRow* a = addRow(someLanguages(3), false);
    InteractiveMarqueeRow* b = addRow(someLanguages(4), true);
    ticks(1);
    EXPECT_EQ(clock.pendingTimers(), 1);   // one tick for both rows
    const double stood = a->offset();
    a->hide();
    EXPECT_FALSE(a->isRunning());
    ticks(10);
    EXPECT_DOUBLE_EQ(a->offset(), stood);
    host.hide();
    EXPECT_FALSE(b->isRunning());
    EXPECT_EQ(clock.pendingTimers(), 0);
    host.show();
    a->show();
    ticks(2);
    EXPECT_DOUBLE_EQ(a->offset(), stood + 1.0);
}

// A settings chip turns its box in 200 ms along an ease-in-out curve and grows to 1.02 in 100 ms,
// linearly; turned back half-way it returns from where it stood. The registration chip only turns its box.
TEST_F(MarqueeRows, AChipChangesItsLookOnTheClock) {
    const QList<LanguageModel> languages = someLanguages(3);
    InteractiveMarqueeRow* row = addRow(languages, false);
    row->setSelected({languages[1]});
    EXPECT_DOUBLE_EQ(row->chipBox(1), 0.0);
    EXPECT_DOUBLE_EQ(row->chipScale(1), 1.0);
    EXPECT_DOUBLE_EQ(row->chipBox(0), 0.0);   // the others stay as they were
    clock.advance(48);
    EXPECT_NEAR(row->chipScale(1), 1.0 + 0.02 * 48 / 100, 1e-9);
    EXPECT_GT(row->chipBox(1), 0.0);
    EXPECT_LT(row->chipBox(1), 48.0 / 200);   // slow at first
    clock.advance(64);
    EXPECT_DOUBLE_EQ(row->chipScale(1), InteractiveMarqueeRow::kSelectedScale);
    EXPECT_LT(row->chipBox(1), 1.0);
    clock.advance(96 + 16);
    EXPECT_DOUBLE_EQ(row->chipBox(1), 1.0);

    row->setSelected({});
    clock.advance(48);
    const double halfway = row->chipScale(1);
    EXPECT_NEAR(halfway, 1.0 + 0.02 * (1.0 - 48.0 / 100), 1e-9);
    row->setSelected({languages[1]});   // back again before it got there
    EXPECT_DOUBLE_EQ(row->chipScale(1), halfway);
    clock.advance(48 + 16);
    EXPECT_DOUBLE_EQ(row->chipScale(1), InteractiveMarqueeRow::kSelectedScale);

    InteractiveMarqueeRow* pale = addRow(languages, false, InteractiveMarqueeRow::Chip::Registration);
    pale->setSelected({languages[0]});
    clock.advance(96);
    EXPECT_NEAR(pale->chipBox(0), 96.0 / 200, 1e-9);   // linear
    EXPECT_DOUBLE_EQ(pale->chipScale(0), 1.0);
    clock.advance(112);
    EXPECT_DOUBLE_EQ(pale->chipBox(0), 1.0);
}

// What the row draws follows the selection once the change has played: no chip keeps an old look.
TEST_F(MarqueeRows, TheDrawnChipFollowsTheSelection) {
    const QList<LanguageModel> languages = someLanguages(3);
    InteractiveMarqueeRow* row = addRow(languages, false);
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(1, 1));   // held, so the chips stay where they are
    // A chip wholly in view with room to grow (a selected chip is wider).
    int index = -1;
    for (int i = 0; i < languages.size() && index < 0; ++i) {
        const QRect r = row->chipRect(i);
        if (r.isValid() && r.right() + 40 < row->width()) index = i;
    }
    ASSERT_GE(index, 0);
    auto fillAt = [&] {
        const QRect chip = row->chipRect(index);
        // Inside the box, above the badge and the text.
        return row->grab().toImage().pixelColor(chip.left() + 18, chip.top() + 4);
    };
    const QColor plain = fillAt();
    row->setSelected({languages[index]});
    clock.advance(250);
    const QColor chosen = fillAt();
    EXPECT_NE(chosen, plain);
    EXPECT_GT(chosen.blue() - chosen.red(), plain.blue() - plain.red());   // a blue tint
    row->setSelected({});
    clock.advance(250);
    EXPECT_EQ(fillAt(), plain);
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(1, 1));
}

}  // namespace
