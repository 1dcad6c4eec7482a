/*
 * Tests the preferences bridge, which keeps typed values in a settings file under the XDG config
 * folder. SetUp registers the host plugin and removes every stored key, so each test starts from
 * an empty store. Parameterised cases round-trip values and compare both value and type, including
 * texts that resemble the file's "type:" marks. Other tests read the file directly, check that
 * calls created without awaiting apply in the order asked, and check which keys and values are
 * refused with "invalid-argument".
 */
#include "plugin_test_fixture.h"
#include "plugins/preferences/client/preferences.h"
#include "plugins/preferences/host/preferences_plugin.h"
#include "plugins/preferences/protocol.h"

#include "engine/method_channel.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <limits>

using namespace Qt::StringLiterals;
using plugins::preferences::Preferences;
using vornix_test::run;

namespace {

class PreferencesTest : public vornix_test::PluginFixture {
protected:
    void SetUp() override {
        plugins::preferences::PreferencesPlugin::registerWithRegistrar(
            registrar(QString::fromLatin1(plugins::preferences::kRegistrarName)));
        // The store lives in a file that outlives each test. Removing every key returned by getAll
        // is what makes the empty-store checks below hold.
        for (const QString& key : run(Preferences::getAll()).keys()) run(Preferences::remove(key));
    }
};

struct RoundTrip {
    const char* name;
    QVariant value;
    friend void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }
};

class PreferencesRoundTrip : public PreferencesTest, public ::testing::WithParamInterface<RoundTrip> {};

// Both the type and the value must survive the round trip. Integers come back as qint64, which is
// why the integer cases are built as qint64.
TEST_P(PreferencesRoundTrip, KeepsValueAndType) {
    const QVariant value = GetParam().value;
    run(Preferences::set(u"k"_s, value));
    const QVariant back = run(Preferences::get(u"k"_s));
    EXPECT_EQ(back.metaType(), value.metaType()) << back.metaType().name();
    EXPECT_EQ(back, value);
}

// The qint64 limits and -2.5e-300 probe the edges of the number encoding. The "int:5" and
// "bool:true" texts must come back as texts, not be read as typed values.
INSTANTIATE_TEST_SUITE_P(
    Values, PreferencesRoundTrip,
    ::testing::Values(RoundTrip{"True", true}, RoundTrip{"False", false},
                      RoundTrip{"Int", QVariant::fromValue<qint64>(2)},
                      RoundTrip{"IntMax", QVariant::fromValue(std::numeric_limits<qint64>::max())},
                      RoundTrip{"IntMin", QVariant::fromValue(std::numeric_limits<qint64>::min())},
                      RoundTrip{"WholeDouble", 2.0}, RoundTrip{"TenthDouble", 0.1},
                      RoundTrip{"TinyDouble", -2.5e-300}, RoundTrip{"Text", u"dark"_s},
                      RoundTrip{"EmptyText", u""_s}, RoundTrip{"NonAscii", u"ünï 名前\nzweite Zeile"_s},
                      // Texts that look like the file's own type marks stay texts.
                      RoundTrip{"TextLikeInt", u"int:5"_s}, RoundTrip{"TextLikeBool", u"bool:true"_s},
                      RoundTrip{"TextWithColon", u"a:b"_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, AppKeysKeepTheirTypesInGetAllAndRemoveDeletes) {
    run(Preferences::set(u"session_id"_s, u"8d3f0c1e-1b7a-4c55-9d7e-2f3a4b5c6d7e"_s));
    // A plain int 2 is set here, yet getAll answers it as LongLong.
    run(Preferences::set(u"user_theme_mode"_s, 2));
    run(Preferences::set(u"onboarding_completed"_s, true));

    const QVariantMap all = run(Preferences::getAll());
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all.value(u"session_id"_s).metaType().id(), QMetaType::QString);
    EXPECT_EQ(all.value(u"user_theme_mode"_s).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(all.value(u"user_theme_mode"_s).toLongLong(), 2);
    EXPECT_EQ(all.value(u"onboarding_completed"_s).metaType().id(), QMetaType::Bool);

    run(Preferences::remove(u"session_id"_s));
    EXPECT_FALSE(run(Preferences::get(u"session_id"_s)).isValid());
    EXPECT_FALSE(run(Preferences::getAll()).contains(u"session_id"_s));
    run(Preferences::remove(u"session_id"_s));  // removing an absent key is fine
    EXPECT_EQ(run(Preferences::get(u"user_theme_mode"_s)).toLongLong(), 2);
}

TEST_F(PreferencesTest, AbsentKeyIsInvalid) { EXPECT_FALSE(run(Preferences::get(u"never_set"_s)).isValid()); }

TEST_F(PreferencesTest, WrittenToTheXdgConfigFolderAndSurvivesAReplacedValue) {
    run(Preferences::set(u"user_theme_mode"_s, 1));
    // Replacing an int with a double changes the stored type: the file line becomes
    // "user_theme_mode=double:1.5".
    run(Preferences::set(u"user_theme_mode"_s, 1.5));
    EXPECT_EQ(run(Preferences::get(u"user_theme_mode"_s)), QVariant(1.5));
    const QString file =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/vornix/vornix.conf"_s;
    QFile conf(file);
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly)) << file.toStdString();
    EXPECT_TRUE(conf.readAll().contains("user_theme_mode=double:1.5"));
}

// Writes reach the file on a worker: calls made one after another without waiting still apply in
// order, a read sees every change asked before it, and a fresh read of the file agrees at the end.
TEST_F(PreferencesTest, ChangesApplyInTheOrderAskedAndReadsSeeThemAtOnce) {
    // Seven calls are created before any is awaited, then awaited in creation order. "seen" must
    // answer "two", the value from the second set. "all" must hold only other=true, because "mode"
    // was removed before it.
    auto first = Preferences::set(u"mode"_s, 1);
    auto second = Preferences::set(u"mode"_s, u"two"_s);
    auto seen = Preferences::get(u"mode"_s);
    auto other = Preferences::set(u"other"_s, true);
    auto gone = Preferences::remove(u"mode"_s);
    auto all = Preferences::getAll();
    auto last = Preferences::set(u"other"_s, 2.5);
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(run(std::move(seen)), QVariant(u"two"_s));
    run(std::move(other));
    run(std::move(gone));
    EXPECT_EQ(run(std::move(all)), (QVariantMap{{u"other"_s, true}}));
    run(std::move(last));

    const QString file =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/vornix/vornix.conf"_s;
    // The file is read with a separate QSettings, not through the bridge. Under the "preferences"
    // group only "other" may remain, stored as the text "double:2.5".
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(u"preferences"_s);
    EXPECT_EQ(settings.childKeys(), QStringList{u"other"_s});
    EXPECT_EQ(settings.value(u"other"_s).toString(), u"double:2.5"_s);
}

struct BadCall {
    const char* name;
    QString key;
    QVariant value;
    friend void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }
};

class PreferencesRefuses : public PreferencesTest, public ::testing::WithParamInterface<BadCall> {};

// A refused set throws "invalid-argument" with a non-empty message and leaves the store empty.
TEST_P(PreferencesRefuses, WithInvalidArgument) {
    try {
        run(Preferences::set(GetParam().key, GetParam().value));
        FAIL() << "accepted";
    } catch (const engine::PlatformException& e) {
        EXPECT_EQ(e.code, u"invalid-argument"_s);
        EXPECT_FALSE(e.message.isEmpty());
    }
    EXPECT_TRUE(run(Preferences::getAll()).isEmpty());
}

// Refused keys are empty ones and keys that could leave the group ("../" or a backslash). Refused
// values are null values, byte arrays and lists.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesRefuses,
    ::testing::Values(BadCall{"EmptyKey", u""_s, 1}, BadCall{"GroupEscape", u"../general/key"_s, 1},
                      BadCall{"Backslash", u"a\\b"_s, 1}, BadCall{"NullValue", u"k"_s, QVariant()},
                      BadCall{"Bytes", u"k"_s, QByteArray("x")},
                      BadCall{"List", u"k"_s, QVariantList{1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
