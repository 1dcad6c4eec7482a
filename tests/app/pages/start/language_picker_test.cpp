// The interface-language picker: what its lists show, what a removal stores, and what a tap does for a
// guest and for an account, against the embedded backend.
#include "app/components/language/language_picker.h"
#include "app/l10n/supported_locales.h"
#include "app/providers/providers.h"
#include "app/services/auth_service.h"
#include "app/services/fcm_service.h"
#include "app/services/modal_service.h"
#include "app/services/toast_service.h"
#include "docstore/document_store.h"
#include "kit/async/clock.h"
#include "kit/async/task.h"
#include "kit/state/provider_container.h"
#include "kit/widgets/frosted_glass.h"
#include "plugins/preferences/host/preferences_plugin.h"
#include "tests/app/core/app_test_support.h"
#include "tests/backend/support/backend_fixture.h"

#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks the language picker in two ways: its static helpers `shownLists` and `removalUpdate`
// through parameter tables, and a live picker opened as a modal over a root view backed by the
// embedded backend. The `PickerTaps` fixture resets the locale to English and empties the shared
// catalogue before and after each test, so each test starts from the built-in languages. `open`
// launches the modal without awaiting it and polls until the picker widget exists. `closes` drives
// the manual clock until the widget is gone, and a test then reads the locale, the toast and the
// stored profile.
LanguageModel lang(const QString& name, const QString& country, const QString& code) {
    LanguageModel l;
    l.name = name;
    l.countryCode = country;
    l.languageCode = code;
    return l;
}

// A language without a name yields an empty string, so lists still compare entry by entry with the
// expected names.
QStringList names(const QList<LanguageModel>& list) {
    QStringList out;
    for (const LanguageModel& l : list) out << l.name.value_or(QString());
    return out;
}

struct ListsCase {
    const char* name;
    QList<LanguageModel> offered;  // empty: the built-ins
    QList<LanguageModel> active;
    QString query;
    QStringList shownActive;
    // Only a prefix is compared, so an empty list here checks nothing beyond `availableCount`.
    QStringList shownAvailableFirst;  // the first entries of the available list
    qsizetype availableCount;
};
void PrintTo(const ListsCase& c, std::ostream* os) { *os << c.name; }
class PickerLists : public ::testing::TestWithParam<ListsCase> {};

TEST_P(PickerLists, MatchNameOrCountryAndLeaveActiveOnesOutOfAvailable) {
    const auto& c = GetParam();
    // An empty `offered` in a case stands for the built-in list, since the table can't hold an
    // empty list with two meanings.
    const auto lists = LanguagePicker::shownLists(c.offered.isEmpty() ? LanguagePicker::defaultLanguages() : c.offered,
                                                  c.active, c.query);
    EXPECT_EQ(names(lists.active), c.shownActive);
    // `mid(0, n)` takes at most n entries, so a shorter result fails the prefix comparison rather
    // than reading past the end.
    EXPECT_EQ(names(lists.available.mid(0, c.shownAvailableFirst.size())), c.shownAvailableFirst);
    EXPECT_EQ(lists.available.size(), c.availableCount);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PickerLists,
    ::testing::Values(
        ListsCase{"NgOverTheBuiltIns", {}, {}, u"ng"_s, {}, {u"English"_s, u"Yoruba"_s, u"Hausa"_s, u"Igbo"_s}, 4},
        ListsCase{"EverythingWithOneActive", {}, {lang(u"French"_s, u"FRA"_s, u"fr"_s)}, u""_s, {u"French"_s},
                  {u"English"_s, u"Yoruba"_s}, 15},
        // Sameness is by code: an active entry with another name still hides the offered one.
        ListsCase{"SameCodeOtherName", {}, {lang(u"Francais"_s, u"FR"_s, u"fr"_s)}, u"fra"_s, {u"Francais"_s}, {}, 0},
        ListsCase{"NoMatch", {}, {lang(u"French"_s, u"FRA"_s, u"fr"_s)}, u"zz"_s, {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct RemovalCase {
    const char* name;
    QList<LanguageModel> offered;
    QList<LanguageModel> active;
    LanguageModel removed;
    QString current;
    QStringList remainingCodes;
    // The presence of the `language` key is itself checked, so QVariant() means the key must be
    // absent, not merely empty.
    QVariant language;  // invalid: the update leaves `language` alone
};
void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }
class PickerRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(PickerRemoval, MovesTheCurrentLanguageOnlyWhenItIsRemoved) {
    const auto& c = GetParam();
    const QVariantMap update = LanguagePicker::removalUpdate(c.active, c.removed, c.current, c.offered);
    QStringList codes;
    // Each remaining language is stored as a map, and only its `languageCode` is compared.
    for (const QVariant& v : update.value(u"availableLanguages"_s).toList()) codes << v.toMap().value(u"languageCode"_s).toString();
    EXPECT_EQ(codes, c.remainingCodes);
    EXPECT_EQ(update.contains(u"language"_s), c.language.isValid());
    if (c.language.isValid()) {
        EXPECT_EQ(update.value(u"language"_s), c.language);
    }
}

const LanguageModel kFr = lang(u"French"_s, u"FRA"_s, u"fr"_s);
const LanguageModel kYo = lang(u"Yoruba"_s, u"NG"_s, u"yo"_s);
INSTANTIATE_TEST_SUITE_P(
    Table, PickerRemoval,
    ::testing::Values(
        RemovalCase{"OnlyActiveIsCurrentBuiltIns", LanguagePicker::defaultLanguages(), {kFr}, kFr, u"fr"_s, {}, u"en"_s},
        RemovalCase{"OnlyActiveIsCurrentNoEnglish", {kYo, kFr}, {kFr}, kFr, u"fr"_s, {}, u"yo"_s},
        RemovalCase{"CurrentWithOthersLeft", LanguagePicker::defaultLanguages(), {kFr, kYo}, kFr, u"fr"_s, {u"yo"_s}, u"yo"_s},
        RemovalCase{"NotTheCurrent", LanguagePicker::defaultLanguages(), {kFr, kYo}, kYo, u"fr"_s, {u"fr"_s}, QVariant()}),
    [](const auto& info) { return std::string(info.param.name); });

class PickerTaps : public testing_support::BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        testsupport::loadResources();
        plugins::preferences::PreferencesPlugin::registerWithRegistrar(registrar(u"PreferencesPlugin"_s));
        // Locale and catalogue are reset here and again in TearDown, because both live in shared
        // providers that outlast a single test.
        appLocaleProvider().setLocaleFromCode(u"en"_s);
        globalLanguages().set({});
        // 1200×820 leaves room for the 480-wide modal opened by `open`.
        root = std::make_unique<testsupport::RootView>(QSize(1200, 820));
        root->show();
    }
    void TearDown() override {
        root.reset();
        // The root is destroyed first, and the short spin lets pending events and deletions run
        // before the shared state is reset and the clients are released.
        spin(50);
        globalLanguages().set({});
        appLocaleProvider().setLocaleFromCode(u"en"_s);
        AuthService::releaseClient();
        FCMService::releaseClient();
        BackendFixture::TearDown();
    }
    LanguagePicker* open() {
        // `detach` runs the coroutine without awaiting it, so `open` must poll for the widget
        // instead of waiting on `show`.
        kit::detach([](QWidget* context) -> QCoro::Task<> {
            ModalService::Builder builder = [](QWidget*) { return new LanguagePicker(false); };
            co_await ModalService::show(context, builder, 480);
        }(root.get()));
        // The caller checks what it got.
        if (!spinUntil([&] { return picker() != nullptr; })) return nullptr;
        spin(300);
        return picker();
    }
    LanguagePicker* picker() { return root->findChild<LanguagePicker*>(); }
    // Runs until the picker has closed (its exit transition runs on the manual clock).
    bool closes() {
        return spinUntil([&] {
            // Each poll advances the manual clock by 50 ms; without this the exit transition would
            // never finish and the picker would never leave.
            clock.advance(50);
            return picker() == nullptr;
        });
    }
    void tapRow(const QString& name) {
        // Rows are found by object name, such as "available:fr". A failed ASSERT here only returns
        // from the helper, so the test goes on and fails later.
        auto* row = picker()->findChild<QWidget*>(name);
        ASSERT_TRUE(row) << name.toStdString();
        // The click lands 40 px in, at mid height, inside the row.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    }
    static QString toastText() {
        QWidget* toast = ToastService::currentToast();
        // A toast's text is read from its accessible name; no toast gives an empty string.
        return toast ? toast->accessibleName() : QString();
    }
    QVariantMap profile(const QString& uid) {
        // Reads the stored profile with admin rights, so the check doesn't depend on who is signed
        // in.
        return backend().documentStore().get(docstore::AuthContext::admin(), u"users/"_s + uid).data;
    }
    kit::ScopedManualClock clock;
    // Declared after the clock, so it is destroyed before it; TearDown also resets it explicitly.
    std::unique_ptr<testsupport::RootView> root;
};

// The page behind changes while the picker stays open: the picker's frosted panel takes the new look
// a short while later.
TEST_F(PickerTaps, ThePanelFollowsAPageThatChangesBehindIt) {
    auto* page = new QWidget(root.get());
    page->setAutoFillBackground(true);
    const auto paintPage = [&](QColor c) {
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, c);
        page->setPalette(pal);
    };
    paintPage(Qt::red);
    page->setGeometry(root->rect());
    page->show();
    ASSERT_TRUE(open());
    // The panel's edge, clear of its content: 5 % of what lies behind shows through the light fill.
    const auto edge = [&] { return picker()->grab().toImage().pixelColor(6, picker()->height() / 2); };
    const QColor overRed = edge();
    paintPage(Qt::blue);
    spin(30);
    // The backdrop only refreshes once `kRefreshMs` has passed on the manual clock, so a real-time
    // spin alone must not change it.
    EXPECT_EQ(edge(), overRed) << "the old picture until the wait is over";
    clock.advance(kit::FrostedBackdrop::kRefreshMs);
    spin(30);
    const QColor overBlue = edge();
    // A margin of 6 per channel tolerates blending and rounding while still proving red gave way
    // to blue.
    EXPECT_GT(overRed.red() - overBlue.red(), 6);
    EXPECT_GT(overBlue.blue() - overRed.blue(), 6);
}

// The search field carries a search mark at its reading start; typed text begins after it.
TEST_F(PickerTaps, TheSearchFieldShowsASearchMarkBeforeTheText) {
    ASSERT_TRUE(open());
    auto* search = picker()->findChild<QLineEdit*>(u"PickerSearch"_s);
    ASSERT_TRUE(search);
    QTest::keyClicks(search, u"yo"_s);
    search->setCursorPosition(0);
    // With the cursor at the text start, its rectangle must begin at least 30 px in, past the
    // mark.
    EXPECT_GE(search->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 30) << "the text starts after the mark";
}

TEST_F(PickerTaps, AGuestsChoiceSwitchesTheLocaleOnlyAndClosesThePicker) {
    const QString uid = wait(AuthService::anonymousAuth()).user->uid;
    // The profile document appears asynchronously after sign-in, so its later equality check needs
    // a snapshot taken once it exists.
    ASSERT_TRUE(spinUntil([&] { return !profile(uid).isEmpty(); }));
    const QVariantMap before = profile(uid);
    ASSERT_TRUE(open());
    // The catalogue is fetched when the picker opens empty; until it is in, the built-ins are on show.
    const auto catalogue = globalLanguages().value();
    // The catalogue may or may not have arrived by now, so both counts are accepted.
    EXPECT_EQ(picker()->rowNames().size(), catalogue.isEmpty() ? 16 : catalogue.size());
    tapRow(u"available:fr"_s);
    ASSERT_TRUE(closes());
    EXPECT_EQ(appLocaleProvider().state().languageCode, u"fr"_s);
    EXPECT_EQ(toastText(), u"Language switched to French!"_s);
    // A guest's choice changes only the locale; the stored profile stays exactly as before.
    EXPECT_EQ(profile(uid), before);
}

TEST_F(PickerTaps, AnAccountsChoiceIsStoredWithItsActiveList) {
    wait(AuthService::signUp(u"ada@example.org"_s, u"Secret-123"_s, u"Ada"_s));
    const QString uid = AuthService::getUser()->uid;
    ASSERT_TRUE(spinUntil([&] { return !profile(uid).isEmpty(); }));
    ASSERT_TRUE(AuthService::getUser());
    ASSERT_FALSE(AuthService::getUser()->isAnonymous);
    ASSERT_TRUE(open());
    // Filtering on "swa" brings the Swahili row into view.
    picker()->searchField()->setText(u"swa"_s);  // brings the row into view
    tapRow(u"available:sw"_s);
    ASSERT_TRUE(closes());
    EXPECT_EQ(appLocaleProvider().state().languageCode, u"sw"_s);
    const QVariantMap stored = profile(uid);
    EXPECT_EQ(stored.value(u"language"_s), u"sw"_s);
    const QVariantList active = stored.value(u"availableLanguages"_s).toList();
    // The account's active list holds just the tapped language.
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active[0].toMap().value(u"name"_s), u"Swahili"_s);
}

// Every interface language the catalogue offers switches the text table.
TEST_F(PickerTaps, EachInterfaceLanguageOfTheCatalogueSwitchesTheTable) {
    QList<AppLocale> languages;  // one table per language; the regional English ones are not offered
    QList<LanguageModel> catalogue;
    for (const AppLocale& l : supportedLocales()) {
        // Regional entries carry a country code and are skipped, leaving one entry per text table.
        if (l.countryCode) continue;
        languages << l;
        // Name and code are both the locale string, so the row name and search query can be built
        // from it.
        catalogue << lang(l.toString(), u"XX"_s, l.toString());
    }
    globalLanguages().set(catalogue);
    ASSERT_EQ(catalogue.size(), 31);
    for (const AppLocale& l : languages) {
        ASSERT_TRUE(open()) << l.toString().toStdString();
        // The query is lower-cased while the row name keeps the original case, so the match must
        // not depend on case.
        picker()->searchField()->setText(l.toString().toLower());
        tapRow(u"available:"_s + l.toString());
        ASSERT_TRUE(closes()) << l.toString().toStdString();
        // `resolveLocale` maps the provider's state back to an `AppLocale`, which proves the tap
        // reached the matching table.
        EXPECT_EQ(resolveLocale(appLocaleProvider().state()), l) << l.toString().toStdString();
    }
}

}  // namespace
