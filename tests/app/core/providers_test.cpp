/*
 * Tests the application's providers, with each fixture owning its own ProviderContainer and scope.
 * The locale cases check how profile codes are split and when the locale notifier reports a
 * change. The theme cases register the real preferences plugin in-process. They check that a
 * stored mode arrives after the first frame, that an earlier explicit choice wins and is stored,
 * and that values which are not a mode keep System. The profile cases swap in sources driven by
 * stream controllers and follow the profile through sign-in, sign-out, errors, bad documents and
 * invalidation.
 */
#include "app/providers/providers.h"
#include "plugin_test_fixture.h"
#include "plugins/preferences/client/preferences.h"
#include "plugins/preferences/host/preferences_plugin.h"
#include "plugins/preferences/protocol.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using plugins::preferences::Preferences;
using vornix_test::run;
using vornix_test::waitUntil;

// ---- locale ----

struct LocaleCase {
    QString code;
    QString language;
    std::optional<QString> country;
    friend void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.code.toStdString(); }
};
class ParseLocale : public ::testing::TestWithParam<LocaleCase> {};
TEST_P(ParseLocale, FromAProfileCode) {
    const AppLocale l = parseLocaleFromCode(GetParam().code);
    EXPECT_EQ(l.languageCode, GetParam().language);
    EXPECT_EQ(l.countryCode, GetParam().country);
}
// "jp" becomes "ja" only as a whole code; with a region, as in "jp-JP", the language is kept as
// written. Both "-" and "_" separate the parts, anything after the second part is dropped, and a
// trailing separator gives an empty country rather than none.
INSTANTIATE_TEST_SUITE_P(Codes, ParseLocale,
                         ::testing::Values(LocaleCase{"jp", "ja", std::nullopt}, LocaleCase{"ja", "ja", std::nullopt},
                                           LocaleCase{"en-US", "en", "US"}, LocaleCase{"en_US", "en", "US"},
                                           LocaleCase{"pt-BR", "pt", "BR"}, LocaleCase{"fr_CA_x", "fr", "CA"},
                                           LocaleCase{"en-", "en", ""}, LocaleCase{"fr", "fr", std::nullopt},
                                           LocaleCase{"jp-JP", "jp", "JP"}));

class StateTest : public ::testing::Test {
protected:
    kit::ProviderContainer container;
    // Each test gets its own container and scope; the tests rely on provider state starting fresh,
    // as the test of starting values checks.
    kit::ProviderScope scope{&container};
};

TEST_F(StateTest, SetLocaleFromCodeNotifiesOnlyForARealChange) {
    AppLocaleNotifier& locale = appLocaleProvider();
    EXPECT_EQ(locale.state(), AppLocale{});
    int notified = 0;
    QObject context;
    kit::watch(&context, appLocaleProvider, [&] { ++notified; });
    locale.setLocaleFromCode("fr");
    // Setting the same code again changes nothing, so the count stays at one.
    locale.setLocaleFromCode("fr");
    EXPECT_EQ(notified, 1);
    // An empty code is ignored, and the locale stays French.
    locale.setLocaleFromCode("");
    EXPECT_EQ(locale.state().languageCode, "fr");
    locale.setLocaleFromCode("fr-CA");  // the country counts
    EXPECT_EQ(notified, 2);
    // "fr_CA" parses to the same language and country as "fr-CA", so there is no new notification.
    locale.setLocaleFromCode("fr_CA");
    EXPECT_EQ(notified, 2);
}

TEST_F(StateTest, SettableStateStartsAsDocumented) {
    EXPECT_FALSE(sidebarCollapsedProvider().value());
    EXPECT_TRUE(globalLanguages().value().isEmpty());
    EXPECT_TRUE(globalCulturalFocus().value().isEmpty());
}

// ---- theme mode, against the real preference store in-process ----

class ThemeTest : public vornix_test::PluginFixture {
protected:
    kit::ProviderContainer container;
    kit::ProviderScope scope{&container};
    void SetUp() override {
        plugins::preferences::PreferencesPlugin::registerWithRegistrar(
            registrar(QString::fromLatin1(plugins::preferences::kRegistrarName)));
        // Each theme test starts with no stored mode; a test that needs one stores it itself.
        run(Preferences::remove(u"user_theme_mode"_s));
    }
};

TEST_F(ThemeTest, AStoredDarkModeArrivesAfterTheFirstFrame) {
    // In these tests 2 is stored for Dark and 1 for Light, as the assertions show.
    run(Preferences::set(u"user_theme_mode"_s, qint64(2)));
    ThemeNotifier& theme = themeProvider();
    // The notifier starts at System right away; the stored value is read asynchronously and
    // applied later, which waitUntil waits for.
    EXPECT_EQ(theme.state(), ThemeMode::System);  // what the first frame uses
    EXPECT_TRUE(waitUntil([&] { return theme.state() == ThemeMode::Dark; }));
}

TEST_F(ThemeTest, AModeSetBeforeTheStoredOneIsReadStaysInForceAndIsStored) {
    run(Preferences::set(u"user_theme_mode"_s, qint64(2)));
    ThemeNotifier& theme = themeProvider();
    bool done = false;
    // setTheme is called before the stored Dark has been read; when that read lands it must not
    // override Light.
    theme.setTheme(ThemeMode::Light).then([&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    // Extra event-loop rounds give a late read of the stored Dark the chance to arrive and wrongly
    // apply before the check.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(theme.state(), ThemeMode::Light);
    EXPECT_EQ(run(Preferences::get(u"user_theme_mode"_s)), QVariant::fromValue<qint64>(1));
}

struct StoredCase {
    const char* name;
    QVariant stored;
    friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
};
class ThemeStored : public ThemeTest, public ::testing::WithParamInterface<StoredCase> {};
TEST_P(ThemeStored, ValuesThatAreNotAModeLeaveSystem) {
    if (GetParam().stored.isValid()) run(Preferences::set(u"user_theme_mode"_s, GetParam().stored));
    ThemeNotifier& theme = themeProvider();
    // The spy counts changed signals: staying at System must emit none.
    QSignalSpy spy(&theme, &kit::ProviderNode::changed);
    bool read = false;
    // A read of our own after the notifier's: when it is back, the notifier's read is too.
    Preferences::get(u"user_theme_mode"_s).then([&](QVariant) { read = true; });
    EXPECT_TRUE(waitUntil([&] { return read; }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(theme.state(), ThemeMode::System);
    EXPECT_EQ(spy.count(), 0);
}
// Absent, 3, -1 and the text "2" each fall outside the accepted modes. The text case shows that a
// string is not converted even when it reads as a valid mode. The name generator labels each case
// in the output.
INSTANTIATE_TEST_SUITE_P(Values, ThemeStored,
                         ::testing::Values(StoredCase{"Absent", QVariant()}, StoredCase{"Three", qint64(3)},
                                           StoredCase{"Negative", qint64(-1)}, StoredCase{"Text", u"2"_s}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- sign-in state and profile stream, with sources a test drives ----

namespace {

class TestAuth : public AuthStateSource {
public:
    // Emits whatever the test adds to it, so the test decides when the sign-in state changes or
    // fails.
    kit::StreamController<std::optional<AuthUser>> events;
    kit::Stream<std::optional<AuthUser>> authStateChanges() override { return events.stream(); }
};

class TestDocs : public UserDocSource {
public:
    // operator[] creates a controller on first use, so a watch and a put for the same uid may come
    // in either order.
    std::map<QString, kit::StreamController<UserDocSnapshot>> docs;
    kit::Stream<UserDocSnapshot> watchUserDoc(const QString& uid) override { return docs[uid].stream(); }
    void put(const QString& uid, QVariantMap data) { docs[uid].add({uid, true, std::move(data)}); }
};

}  // namespace

class ProfileTest : public StateTest {
protected:
    TestAuth auth;
    TestDocs docs;
    void SetUp() override {
        setAuthStateSource(&auth);
        setUserDocSource(&docs);
        // Asking for the provider here subscribes it before any sign-in event, so no event added
        // by a test is missed.
        userDocStreamProvider();  // listening from the start, as the root does
    }
    void TearDown() override {
        // The sources are raw pointers to fixture members, so they are cleared before auth and
        // docs are destroyed.
        setAuthStateSource(nullptr);
        setUserDocSource(nullptr);
    }
    const kit::AsyncValue<std::optional<VornixUser>>& profile() { return userDocStreamProvider().value(); }
    void signIn(const QString& uid) { auth.events.add(AuthUser{uid, false, {}, {}}); }
};

TEST_F(ProfileTest, LoadsUntilTheSignInStateArrivesThenFollowsTheUsersDocument) {
    EXPECT_TRUE(profile().isLoading());
    signIn("u1");
    EXPECT_TRUE(profile().isLoading());
    // This document has no id of its own, so the profile takes the signed-in uid; a later document
    // that names an id keeps that id instead.
    docs.put("u1", {{"name", "Ada"}, {"language", "fr"}});  // no "id" key of its own
    ASSERT_TRUE(profile().isData());
    ASSERT_TRUE(profile().value().has_value());
    EXPECT_EQ(profile().value()->id, std::optional<QString>("u1"));
    EXPECT_EQ(profile().value()->name, std::optional<QString>("Ada"));
    docs.put("u1", {{"id", "kept"}, {"name", "Ada L."}});
    EXPECT_EQ(profile().value()->id, std::optional<QString>("kept"));
}

TEST_F(ProfileTest, AnAuthErrorReachesTheProfileInsteadOfLoadingForEver) {
    userDocStreamProvider();
    auth.events.addError({"network", "auth backend unreachable"});
    ASSERT_TRUE(authStateProvider().value().hasError());
    ASSERT_TRUE(waitUntil([&] { return !profile().isLoading(); }));
    EXPECT_TRUE(profile().hasError());
    EXPECT_EQ(profile().error().message, "auth backend unreachable");
}

TEST_F(ProfileTest, SigningOutGivesNoProfileAtOnceAndAnotherUserNeverMixes) {
    signIn("u1");
    docs.put("u1", {{"name", "Ada"}});
    // Signing out must give an empty profile at once and drop the subscription to u1's document.
    auth.events.add(std::nullopt);
    ASSERT_TRUE(profile().isData());
    EXPECT_FALSE(profile().value().has_value());
    EXPECT_FALSE(docs.docs["u1"].hasListener());

    signIn("u2");
    // This write goes to u1's controller after it lost its listener, so it cannot reach the
    // profile.
    docs.put("u1", {{"name", "late write for u1"}});  // the old user's stream is gone
    EXPECT_TRUE(profile().isLoading());
    docs.put("u2", {{"name", "Grace"}});
    EXPECT_EQ(profile().value()->name, std::optional<QString>("Grace"));
    EXPECT_EQ(profile().value()->id, std::optional<QString>("u2"));
}

TEST_F(ProfileTest, AMissingOrMistypedDocumentGivesNoProfileOrAnError) {
    signIn("u1");
    docs.docs["u1"].add({"u1", false, {}});
    ASSERT_TRUE(profile().isData());
    EXPECT_FALSE(profile().value().has_value());
    docs.put("u1", {{"language", "en"}});
    // The bad document turns the value into an error, while the last good profile stays readable.
    docs.put("u1", {{"tone", 3.5}});  // a decimal where a whole number belongs
    EXPECT_TRUE(profile().hasError());
    EXPECT_EQ(profile().value()->language, std::optional<QString>("en"));  // the last good one is kept
}

TEST_F(ProfileTest, InvalidateSubscribesTheSameUserAfresh) {
    signIn("u1");
    docs.put("u1", {{"name", "Ada"}});
    // Invalidating subscribes again to u1, leaving exactly one listener rather than a second one
    // added beside the first.
    userDocStreamProvider().invalidate();
    EXPECT_TRUE(profile().isLoading());
    EXPECT_EQ(docs.docs["u1"].listenerCount(), 1);
    docs.put("u1", {{"name", "Ada 2"}});
    EXPECT_EQ(profile().value()->name, std::optional<QString>("Ada 2"));
}

// No sources are set here, so both the sign-in state and the profile must end in an error instead
// of loading for ever.
TEST(ProfileWithoutClients, ReportsThatTheClientIsNotConnected) {
    kit::ProviderContainer container;
    kit::ProviderScope scope(&container);
    userDocStreamProvider();
    ASSERT_TRUE(waitUntil([&] { return !userDocStreamProvider().value().isLoading(); }));
    EXPECT_TRUE(authStateProvider().value().hasError());
    EXPECT_TRUE(userDocStreamProvider().value().hasError());
}
