// Analytics through the real channels: events, login, sign-up and screen views as JSON lines in an
// owner-only log; bad names refused.
#include "backend/analytics/analytics_log.h"
#include "plugins/analytics/client/firebase_analytics.h"
#include "tests/backend/support/backend_fixture.h"

#include <QFile>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using plugins::analytics::FirebaseAnalytics;

namespace {

// BackendFixture supplies appMessenger, backend, clock, wait and errorOf. Each call goes through
// the messenger, and its effect is read back from the backend's analytics log.
class Analytics : public testing_support::BackendFixture {};

TEST_F(Analytics, EventsAreAppendedAsJsonLines) {
    FirebaseAnalytics analytics(appMessenger());
    wait(analytics.logEvent(u"settings_field_updated"_s, {{u"field"_s, u"nickname"_s}}));
    wait(analytics.logLogin(u"anonymous"_s));
    // setUserId writes no line of its own, so six calls leave five entries; it applies only to
    // later entries, so login has a null userId and sign_up carries "u42".
    wait(analytics.setUserId(u"u42"_s));
    wait(analytics.logSignUp(u"link_email_password"_s));
    wait(analytics.logScreenView(u"/app/settings"_s, u"SettingsShell"_s));
    wait(analytics.logEvent(u"sign_out"_s));
    const auto lines = backend().analytics().entries();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].value(u"name"_s).toString(), u"settings_field_updated"_s);
    EXPECT_EQ(lines[0].value(u"params"_s).toMap().value(u"field"_s).toString(), u"nickname"_s);
    EXPECT_EQ(lines[1].value(u"name"_s).toString(), u"login"_s);
    EXPECT_EQ(lines[1].value(u"params"_s).toMap().value(u"method"_s).toString(), u"anonymous"_s);
    EXPECT_TRUE(lines[1].value(u"userId"_s).isNull());
    EXPECT_EQ(lines[2].value(u"name"_s).toString(), u"sign_up"_s);
    EXPECT_EQ(lines[2].value(u"userId"_s).toString(), u"u42"_s);
    EXPECT_EQ(lines[3].value(u"name"_s).toString(), u"screen_view"_s);
    EXPECT_EQ(lines[3].value(u"params"_s).toMap().value(u"screen_name"_s).toString(), u"/app/settings"_s);
    // An event logged without parameters still has a params field, holding an empty map.
    EXPECT_EQ(lines[4].value(u"params"_s).toMap().size(), 0);
    // The time field is the fixture clock's current time, in ISO form with milliseconds.
    EXPECT_EQ(lines[4].value(u"time"_s).toString(), clock().now().toString(Qt::ISODateWithMs));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(backend().analytics().path()).constData(), &st), 0);
    // Masking st_mode with 0777 keeps only the permission bits, which must be 0600: read and write
    // for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The longest name, with every kind of character a name may hold after its first letter.
TEST_F(Analytics, ANameOfFortyLettersDigitsAndUnderscoresIsTaken) {
    // One capital letter, 36 'a's and "_9z" make 1 + 36 + 3 = 40 characters, so the name sits
    // exactly at the length limit.
    const QString name = u"Z"_s + QString(36, u'a') + u"_9z"_s;
    ASSERT_EQ(name.size(), 40);
    wait(FirebaseAnalytics(appMessenger()).logEvent(name, {{u"x_1"_s, 1}}));
    const auto lines = backend().analytics().entries();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(u"name"_s).toString(), name);
}

struct BadEvent {
    const char* name;
    QString event;
    QVariantMap params;
};
class AnalyticsRefusals : public Analytics, public ::testing::WithParamInterface<BadEvent> {};

TEST_P(AnalyticsRefusals, AreInvalidArguments) {
    // Each refused call fails with invalid-argument, and the log must stay empty, so nothing is
    // written before the check.
    EXPECT_EQ(errorOf(FirebaseAnalytics(appMessenger()).logEvent(GetParam().event, GetParam().params)), u"invalid-argument"_s);
    EXPECT_TRUE(backend().analytics().entries().isEmpty());
}

// Each case breaks one rule on the event name or its parameters; TooLong is 41 characters, one
// over the 40 that the test above accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyticsRefusals,
    ::testing::Values(BadEvent{"Empty", u""_s, {}},
                      BadEvent{"LeadingDigit", u"1event"_s, {}},
                      BadEvent{"TooLong", QString(41, u'a'), {}},
                      BadEvent{"ReservedPrefix", u"firebase_thing"_s, {}},
                      BadEvent{"Blank", u"sign out"_s, {}},
                      BadEvent{"LeadingUnderscore", u"_event"_s, {}},
                      BadEvent{"LetterOutsideAscii", u"\u00e9v\u00e9nement"_s, {}},
                      BadEvent{"TrailingNewline", u"sign_out\n"_s, {}},
                      BadEvent{"BadParamName", u"ok_event"_s, {{u"bad-name"_s, 1}}},
                      BadEvent{"ListParam", u"ok_event"_s, {{u"list"_s, QVariantList{1, 2}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
