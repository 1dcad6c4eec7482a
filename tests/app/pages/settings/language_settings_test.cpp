// The language settings page and its sheet against the embedded backend: the offered languages and the
// sheet's search, the active-language guard, writes without a time stamp, the marquee rows, and the
// sheet's choice handed back to the page.
#include "app/components/language/interactive_marquees.h"
#include "app/pages/settings/language_settings.h"
#include "app/pages/settings/settings_controls.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/modal_service.h"
#include "tests/app/pages/settings/settings_test_support.h"

#include <QLineEdit>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Builds a catalogue entry from UTF-8 literals; only name, country code and language code are set.
LanguageModel language(const char* name, const char* country, const char* code) {
    LanguageModel l;
    l.name = QString::fromUtf8(name);
    l.countryCode = QString::fromUtf8(country);
    l.languageCode = QString::fromUtf8(code);
    return l;
}

QStringList codes(const QList<LanguageModel>& list) {
    QStringList out;
    // An entry without a language code yields an empty string, so positions stay aligned with the
    // input list.
    for (const auto& l : list) out << l.languageCode.value_or(QString());
    return out;
}

// Yoruba's "NG" and Igbo's "ng" differ only in case, which the "ng" search case below relies on.
const QList<LanguageModel> kCatalogue{language("English", "GBR", "en"), language("French", "FRA", "fr"),
                                      language("Yoruba", "NG", "yo"), language("Igbo", "ng", "ig"),
                                      language("Swahili", "KEN", "sw"), language("Twi", "GHA", "ak")};

TEST(LanguageOffer, FiltersTheCatalogueOrOffersTheBuiltInOnes) {
    struct Case {
        QList<LanguageModel> catalogue;
        const char* query;
        QStringList expected;
    };
    // The page matches names and country codes without regard to case. "ng" hits English by name
    // and Yoruba and Igbo by country code; "FRE" hits French. An empty query returns the whole
    // catalogue in order, and an empty catalogue yields the built-in languages whatever the query.
    for (const Case& c : {Case{kCatalogue, "", codes(kCatalogue)}, Case{kCatalogue, "ng", {u"en"_s, u"yo"_s, u"ig"_s}},
                          Case{kCatalogue, "FRE", {u"fr"_s}}, Case{kCatalogue, "fr", {u"fr"_s}},
                          Case{kCatalogue, "ak", {}},   // the page does not search language codes
                          Case{{}, "zzz", codes(LanguageSettings::builtInLanguages())}})
        EXPECT_EQ(codes(LanguageSettings::offered(c.catalogue, QString::fromUtf8(c.query))), c.expected) << c.query;
    // The sheet's own search, unlike the page's, matches language codes, so "ak" finds Twi.
    EXPECT_EQ(codes(ActiveLanguageSelector::matching(kCatalogue, u"ak"_s)), QStringList{u"ak"_s});
    EXPECT_EQ(LanguageSettings::builtInLanguages().size(), 7);
}

TEST(LanguageMarquees, RowsSplitEvenlyInAtMostFour) {
    struct Case {
        int n;
        QList<int> rows;
    };
    // The expectations fit chunks of ceil(n/4) with the remainder in the last row. 50 gives 13 per
    // row and 50 − 39 = 11 last; 5 gives 2, 2, 1, only three rows; 0 gives no rows.
    for (const Case& c : {Case{0, {}}, Case{1, {1}}, Case{3, {1, 1, 1}}, Case{5, {2, 2, 1}}, Case{7, {2, 2, 2, 1}},
                          Case{50, {13, 13, 13, 11}}})
        EXPECT_EQ(InteractiveMarquees::_getChunks(c.n, InteractiveMarquees::kMaxRows), c.rows) << c.n;
}

class LanguageSettingsTest : public settings_test::SettingsFixture {
protected:
    void start(const QVariantMap& profile, const QList<LanguageModel>& catalogue = kCatalogue) {
        // uid is a fixture member set here; profile() and every document path below are built from
        // it.
        uid = signInMember(u"ada@example.org"_s);
        putDocument(u"users/"_s + uid, profile);
        // The catalogue is set before the page opens, so the page's first load already sees it.
        globalLanguages().set(catalogue);
        page = openPage<LanguageSettings>(u"/app/settings/language"_s);
        ASSERT_NE(page, nullptr);
        // The page reads the profile asynchronously, so no test step runs before isLoaded turns
        // true.
        ASSERT_TRUE(spinUntil([&] { return page->isLoaded(); }));
    }
    QVariantMap profile() { return document(u"users/"_s + uid); }
    void tapChip(const QString& code) {
        // Rows made by the last profile update are laid out on the next turn of the event loop.
        ASSERT_TRUE(spinUntil([&] {
            // The wait ends once every row is visible and exactly as wide as its parent; only then
            // are chip rectangles taken.
            const auto rows = page->findChildren<InteractiveMarqueeRow*>();
            return !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), [](InteractiveMarqueeRow* r) {
                return r->isVisible() && r->width() == r->parentWidget()->width();
            });
        })) << "the language rows were never laid out";
        for (InteractiveMarqueeRow* row : page->findChildren<InteractiveMarqueeRow*>()) {
            for (int i = 0; i < row->languages().size(); ++i) {
                if (row->languages()[i].languageCode != code) continue;
                // The first chip anywhere with the code is clicked at its centre. An invalid rect
                // means the chip is out of view.
                const QRect r = row->chipRect(i);
                ASSERT_TRUE(r.isValid()) << "chip not in view";
                click(row, r.center());
                // 20 ms of event-loop time lets the tap's handler run before the caller checks its
                // effect.
                spin(20);
                return;
            }
        }
        // Reached only when no row holds a chip for the code.
        FAIL() << "no chip for " << code.toStdString();
    }
    static void click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, {}, at); }
    static QVariantList entries(std::initializer_list<LanguageModel> list) {
        QVariantList out;
        // Stored in the same JSON map form the page writes into the profile's availableLanguages
        // list.
        for (const auto& l : list) out << l.toJSON().toMap();
        return out;
    }

    LanguageSettings* page = nullptr;
};

TEST_F(LanguageSettingsTest, TheActiveLanguageCannotBeRemoved) {
    // The active language is French, with French and Yoruba available. Each chip tap toggles its
    // language in the profile's list, except the active one, which only raises a toast.
    start({{u"language"_s, u"fr"_s}, {u"availableLanguages"_s, entries({kCatalogue[1], kCatalogue[2]})}});
    EXPECT_EQ(page->findChild<QLabel*>(u"activeLanguageName"_s)->text(), u"French"_s);
    tapChip(u"fr"_s);
    EXPECT_TRUE(spinUntil([&] { return toastText().startsWith(u"Cannot remove the active language"_s); }));
    EXPECT_EQ(codes(page->availableLanguages()), QStringList({u"fr"_s, u"yo"_s}));

    tapChip(u"yo"_s);
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"availableLanguages"_s).toList().size() == 1; }));
    tapChip(u"sw"_s);
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"availableLanguages"_s).toList().size() == 2; }));
    // Swahili is added after Yoruba's removal left French alone, so it sits at index 1.
    const QVariantMap added = profile().value(u"availableLanguages"_s).toList().at(1).toMap();
    EXPECT_EQ(added.value(u"languageCode"_s).toString(), u"sw"_s);
    // Neither the removal nor the addition writes an updatedAt field.
    EXPECT_FALSE(profile().contains(u"updatedAt"_s));
}

TEST_F(LanguageSettingsTest, AutoTranslateWritesOnlyItsKey) {
    start({{u"name"_s, u"Ada"_s}});
    QTest::mouseClick(page->findChild<SettingsSwitch*>(u"autoTranslateSwitch"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"autoTranslate"_s).toBool(); }));
    EXPECT_FALSE(profile().contains(u"updatedAt"_s));
}

TEST_F(LanguageSettingsTest, RowsDriftAndAPressPausesThem) {
    start({{u"name"_s, u"Ada"_s}});
    auto rows = page->findChildren<InteractiveMarqueeRow*>();
    // Six catalogue languages in chunks of two give three rows.
    ASSERT_EQ(rows.size(), 3);   // six languages: rows of two
    spin(20);
    InteractiveMarqueeRow* first = rows[0];
    InteractiveMarqueeRow* second = rows[1];
    const double a = first->offset(), b = second->offset();
    clock.advance(InteractiveMarqueeRow::kTickMs * 10);
    // Ten ticks move the first row +5 and the second −5: adjacent rows drift in opposite
    // directions at 0.5 per tick.
    EXPECT_DOUBLE_EQ(first->offset(), a + 5.0);
    EXPECT_DOUBLE_EQ(second->offset(), b - 5.0);
    // While pressed, the first row holds its offset through ten more ticks. It is released at the
    // end so no press is left on the widget.
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(5, 5));
    clock.advance(InteractiveMarqueeRow::kTickMs * 10);
    EXPECT_DOUBLE_EQ(first->offset(), a + 5.0);
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(LanguageSettingsTest, TheSheetHandsItsChoiceBackToThePage) {
    start({{u"language"_s, u"en"_s},
           {u"availableLanguages"_s, entries({kCatalogue[0], kCatalogue[1]})}});
    // The sheet is opened directly through the page rather than by a tap.
    page->_showActiveLanguageSelectorSheet();
    auto* sheet = waitFor<ActiveLanguageSelector>(u"ActiveLanguageSelector"_s);
    ASSERT_NE(sheet, nullptr);
    QWidget* row = sheet->findChild<QWidget*>(u"activeRow_fr"_s);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // A row click writes the choice into the profile's language field first.
    ASSERT_TRUE(spinUntil([&] { return profile().value(u"language"_s).toString() == u"fr"_s; }));
    QPointer<ActiveLanguageSelector> weak(sheet);
    // The sheet closes once the write has landed; its exit runs on the test clock.
    EXPECT_TRUE(spinUntil([&] {
        // Each poll moves the test clock 20 ms so the exit animation can finish and the sheet be
        // deleted, which nulls the QPointer.
        clock.advance(20);
        return weak.isNull();
    })) << "the sheet closes after a choice";
    // The page's active code, its label and the app locale provider all follow the written choice.
    EXPECT_TRUE(spinUntil([&] { return page->activeCode() == u"fr"_s; }));
    EXPECT_EQ(page->findChild<QLabel*>(u"activeLanguageName"_s)->text(), u"French"_s);
    EXPECT_EQ(appLocaleProvider().state().languageCode, u"fr"_s);
    // The guard follows the new choice: French can no longer be removed, English can.
    tapChip(u"fr"_s);
    EXPECT_TRUE(spinUntil([&] { return toastText().startsWith(u"Cannot remove the active language"_s); }));
    tapChip(u"en"_s);
    // Removing English leaves French alone in the page's list.
    EXPECT_TRUE(spinUntil([&] { return codes(page->availableLanguages()) == QStringList{u"fr"_s}; }));
}

TEST_F(LanguageSettingsTest, SheetSaysLoadingOnAnEmptyCatalogueAndNoMatchOnASearch) {
    // With an empty catalogue, offered() falls back to built-ins, but the sheet treats the
    // catalogue as still loading.
    start({{u"name"_s, u"Ada"_s}}, {});
    page->_showActiveLanguageSelectorSheet();
    auto* sheet = waitFor<ActiveLanguageSelector>(u"ActiveLanguageSelector"_s);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->emptyText(), u"Loading languages..."_s);
    // emptyText is checked straight after setText with no spin, so the sheet must update its
    // message synchronously on a text change.
    sheet->findChild<QLineEdit*>(u"activeLanguageSearch"_s)->setText(u"xx"_s);
    EXPECT_EQ(sheet->emptyText(), u"No matching languages found."_s);
}

}  // namespace
